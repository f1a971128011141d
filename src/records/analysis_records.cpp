/*
 * Turns the analysis and search records into JSON in two forms: compact text, whose members keep
 * the order of the record's field list, and nlohmann values, whose objects sort members by name.
 * Both forms go through the generic codec, so a change to a record's traits changes them together.
 * SaveOutcome differs in that its members depend on its kind, which a fixed field list can't
 * express, so its writer is spelled out at the end.
 */
#include "records/analysis_records.h"

namespace tamsel {

std::string issues_to_json(const std::vector<Issue>& issues) { return json::to_compact(issues); }
std::string serialize_project_summary(const ProjectSummary& summary) { return json::to_compact(summary); }
std::string search_hits_to_json(const std::vector<SearchHit>& hits) { return json::to_compact(hits); }
std::string vault_search_result_to_json(const VaultSearchResult& result) { return json::to_compact(result); }
std::string issue_context_to_json(const IssueContext& context) { return json::to_compact(context); }
std::string link_graph_to_json(const LinkGraph& graph) { return json::to_compact(graph); }
// Has no field list to follow; the text comes from Codec<SaveOutcome>::write below.
std::string save_outcome_to_json(const SaveOutcome& outcome) { return json::to_compact(outcome); }
std::string serialize_backlink(const Backlink& backlink) { return json::to_compact(backlink); }
std::string serialize_tag_count(const TagCount& count) { return json::to_compact(count); }
std::string serialize_unlinked_mention(const UnlinkedMention& mention) { return json::to_compact(mention); }
std::string serialize_mention_line(const MentionLine& line) { return json::to_compact(line); }

// Building a std::string first gives a JSON string that owns its characters; Doing becomes
// "doing".
nlohmann::json issue_status_to_value(IssueStatus status) { return std::string(json::to_string(status)); }
nlohmann::json priority_to_value(Priority priority) { return std::string(json::to_string(priority)); }

// The status and priority go through the same enumeration strings as above; an absent
// priority is null.
nlohmann::json issue_to_json_value(const Issue& issue) { return json::to_value(issue); }
nlohmann::json project_summary_to_value(const ProjectSummary& summary) { return json::to_value(summary); }
nlohmann::json search_hit_to_value(const SearchHit& hit) { return json::to_value(hit); }
nlohmann::json backlink_to_value(const Backlink& backlink) { return json::to_value(backlink); }
nlohmann::json task_item_to_value(const TaskItem& item) { return json::to_value(item); }
nlohmann::json outline_heading_to_value(const OutlineHeading& heading) { return json::to_value(heading); }

}  // namespace tamsel

namespace tamsel::json {

void Codec<SaveOutcome>::write(Writer& w, const SaveOutcome& outcome) {
  w.begin_object();
  w.key("kind");
  // Each case must write the value of "kind" itself, since the key is already out: a new Kind
  // without a case would leave a key with no value.
  switch (outcome.kind) {
    case SaveOutcome::Kind::Saved:
      w.string("saved");
      break;
    case SaveOutcome::Kind::Merged:
      w.string("merged");
      w.key("text");
      w.string(outcome.text);
      w.key("by");
      // An empty optional is written as null, so "by" stays present for this kind.
      Codec<std::optional<std::string>>::write(w, outcome.by);
      break;
    // The text member is not written here, even if it is set.
    case SaveOutcome::Kind::Kept:
      w.string("kept");
      w.key("by");
      Codec<std::optional<std::string>>::write(w, outcome.by);
      break;
  }
  w.end_object();
}

}  // namespace tamsel::json
