// The records the Markdown analysis and search answer with: issues and project counts,
// search hits, the vault search result, an issue's context, the link graph, the outcome of
// a save, backlinks, tag counts, unlinked mentions, open task items and outline headings.
//
// Each record lists its members in the order they are written as compact text (command
// answers); the JSON-value builders give the form agents receive, whose objects hold their
// members in name order. No optional member here is ever left out: an absent one is null.
// Generic reading and writing also come from json_codec.h (json::to_compact, json::to_value).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/enums.h"
#include "records/json_codec.h"

namespace tamsel {

// One task line of a note.
struct Issue {
  std::string rel;
  std::uint64_t line = 0;
  std::string text;   // the task text of the line, as it stands there (trimmed)
  std::string title;  // the title words
  IssueStatus status = IssueStatus::Todo;
  std::optional<Priority> priority;
  std::optional<std::string> due;
  std::vector<std::string> tags;
  std::optional<std::string> agent;
  std::optional<std::string> doneBy;
  std::optional<std::string> created;
  std::optional<std::string> closed;
  std::vector<std::string> notes;  // plain list items written under the issue
  std::uint64_t depth = 0;         // how many issues enclose it
  friend bool operator==(const Issue&, const Issue&) = default;
};

// One project with its issues counted by status.
struct ProjectSummary {
  std::string rel;
  std::string name;
  std::uint64_t todo = 0;
  std::uint64_t doing = 0;
  std::uint64_t done = 0;
  std::uint64_t canceled = 0;
  friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

// One note found by the quick search. `rank` orders the hits and is never written.
struct SearchHit {
  std::string rel;
  std::string title;
  std::string snippet;
  bool titleMatch = false;
  std::string term;
  std::uint8_t rank = 0;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// A piece of a matching line's plain text; `hit` marks a match.
struct LinePart {
  std::string text;
  bool hit = false;
  friend bool operator==(const LinePart&, const LinePart&) = default;
};

struct VaultSearchLine {
  std::uint64_t line = 0;
  std::vector<LinePart> parts;
  std::string reveal;  // a text by which the editor finds the line
  friend bool operator==(const VaultSearchLine&, const VaultSearchLine&) = default;
};

struct VaultSearchNote {
  std::string rel;
  std::string title;
  bool titleMatch = false;
  std::vector<VaultSearchLine> lines;
  std::uint64_t more = 0;  // further matching lines not shown
  friend bool operator==(const VaultSearchNote&, const VaultSearchNote&) = default;
};

struct VaultSearchResult {
  std::vector<VaultSearchNote> notes;
  std::uint64_t totalLines = 0;
  std::uint64_t totalNotes = 0;
  friend bool operator==(const VaultSearchResult&, const VaultSearchResult&) = default;
};

// A window of a note's lines around an issue; `end` is exclusive.
struct IssueContext {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t line = 0;
  std::optional<std::string> heading;
  std::string text;
  std::string rev;
  friend bool operator==(const IssueContext&, const IssueContext&) = default;
};

struct GraphNode {
  std::string rel;
  std::string title;
  friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphEdge {
  std::string from;
  std::string to;
  friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

struct LinkGraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  friend bool operator==(const LinkGraph&, const LinkGraph&) = default;
};

// The answer of a save: a union tagged by `kind`.
struct SaveOutcome {
  enum class Kind : std::uint8_t { Saved, Merged, Kept };
  Kind kind = Kind::Saved;
  std::string text;               // Merged: the text now in the file
  std::optional<std::string> by;  // Merged, Kept: the agent named
  friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

// One note that links to the note asked about.
struct Backlink {
  std::string rel;
  std::string title;
  std::vector<std::string> snippets;
  std::uint64_t count = 0;
  friend bool operator==(const Backlink&, const Backlink&) = default;
};

struct TagCount {
  std::string tag;
  std::uint64_t count = 0;
  friend bool operator==(const TagCount&, const TagCount&) = default;
};

struct MentionLine {
  std::uint64_t line = 0;
  std::string text;
  friend bool operator==(const MentionLine&, const MentionLine&) = default;
};

struct UnlinkedMention {
  std::string rel;
  std::string title;
  std::vector<MentionLine> lines;
  std::uint64_t count = 0;
  friend bool operator==(const UnlinkedMention&, const UnlinkedMention&) = default;
};

// One open task line, for agents.
struct TaskItem {
  std::string rel;
  std::string title;  // the note's title
  std::uint64_t line = 0;
  std::string text;
  friend bool operator==(const TaskItem&, const TaskItem&) = default;
};

// One heading of a note's outline; `lines` is the size of its section, heading included.
struct OutlineHeading {
  std::uint8_t level = 1;
  std::string title;
  std::uint64_t line = 0;
  std::uint64_t lines = 0;
  friend bool operator==(const OutlineHeading&, const OutlineHeading&) = default;
};

// --- Writers: compact text for the web interface ----------------------------------------

std::string issues_to_json(const std::vector<Issue>& issues);
std::string serialize_project_summary(const ProjectSummary& summary);
std::string search_hits_to_json(const std::vector<SearchHit>& hits);
std::string vault_search_result_to_json(const VaultSearchResult& result);
std::string issue_context_to_json(const IssueContext& context);
std::string link_graph_to_json(const LinkGraph& graph);
std::string save_outcome_to_json(const SaveOutcome& outcome);
std::string serialize_backlink(const Backlink& backlink);
std::string serialize_tag_count(const TagCount& count);
std::string serialize_unlinked_mention(const UnlinkedMention& mention);
std::string serialize_mention_line(const MentionLine& line);

// --- Builders: JSON values for agents -----------------------------------------------------

nlohmann::json issue_status_to_value(IssueStatus status);
nlohmann::json priority_to_value(Priority priority);
nlohmann::json issue_to_json_value(const Issue& issue);
nlohmann::json project_summary_to_value(const ProjectSummary& summary);
nlohmann::json search_hit_to_value(const SearchHit& hit);
nlohmann::json backlink_to_value(const Backlink& backlink);
nlohmann::json task_item_to_value(const TaskItem& item);
nlohmann::json outline_heading_to_value(const OutlineHeading& heading);

}  // namespace tamsel

namespace tamsel::json {

template <>
struct RecordTraits<Issue> {
  static constexpr std::string_view name = "Issue";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{
      field("rel", &Issue::rel),         field("line", &Issue::line),       field("text", &Issue::text),
      field("title", &Issue::title),     field("status", &Issue::status),   field("priority", &Issue::priority),
      field("due", &Issue::due),         field("tags", &Issue::tags),       field("agent", &Issue::agent),
      field("doneBy", &Issue::doneBy),   field("created", &Issue::created), field("closed", &Issue::closed),
      field("notes", &Issue::notes),     field("depth", &Issue::depth)};
};
template <>
struct RecordTraits<ProjectSummary> {
  static constexpr std::string_view name = "ProjectSummary";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("rel", &ProjectSummary::rel),     field("name", &ProjectSummary::name),
                 field("todo", &ProjectSummary::todo),   field("doing", &ProjectSummary::doing),
                 field("done", &ProjectSummary::done),   field("canceled", &ProjectSummary::canceled)};
};
template <>
struct RecordTraits<SearchHit> {
  static constexpr std::string_view name = "SearchHit";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("rel", &SearchHit::rel), field("title", &SearchHit::title),
                 field("snippet", &SearchHit::snippet), field("titleMatch", &SearchHit::titleMatch),
                 field("term", &SearchHit::term)};
};
template <>
struct RecordTraits<LinePart> {
  static constexpr std::string_view name = "LinePart";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("text", &LinePart::text), field("hit", &LinePart::hit)};
};
template <>
struct RecordTraits<VaultSearchLine> {
  static constexpr std::string_view name = "VaultSearchLine";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("line", &VaultSearchLine::line),
                                            field("parts", &VaultSearchLine::parts),
                                            field("reveal", &VaultSearchLine::reveal)};
};
template <>
struct RecordTraits<VaultSearchNote> {
  static constexpr std::string_view name = "VaultSearchNote";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("rel", &VaultSearchNote::rel), field("title", &VaultSearchNote::title),
                 field("titleMatch", &VaultSearchNote::titleMatch), field("lines", &VaultSearchNote::lines),
                 field("more", &VaultSearchNote::more)};
};
template <>
struct RecordTraits<VaultSearchResult> {
  static constexpr std::string_view name = "VaultSearchResult";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("notes", &VaultSearchResult::notes),
                                            field("totalLines", &VaultSearchResult::totalLines),
                                            field("totalNotes", &VaultSearchResult::totalNotes)};
};
template <>
struct RecordTraits<IssueContext> {
  static constexpr std::string_view name = "IssueContext";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("start", &IssueContext::start),     field("end", &IssueContext::end),
                 field("line", &IssueContext::line),       field("heading", &IssueContext::heading),
                 field("text", &IssueContext::text),       field("rev", &IssueContext::rev)};
};
template <>
struct RecordTraits<GraphNode> {
  static constexpr std::string_view name = "GraphNode";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &GraphNode::rel), field("title", &GraphNode::title)};
};
template <>
struct RecordTraits<GraphEdge> {
  static constexpr std::string_view name = "GraphEdge";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("from", &GraphEdge::from), field("to", &GraphEdge::to)};
};
template <>
struct RecordTraits<LinkGraph> {
  static constexpr std::string_view name = "LinkGraph";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("nodes", &LinkGraph::nodes), field("edges", &LinkGraph::edges)};
};
template <>
struct RecordTraits<Backlink> {
  static constexpr std::string_view name = "Backlink";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &Backlink::rel), field("title", &Backlink::title),
                                            field("snippets", &Backlink::snippets),
                                            field("count", &Backlink::count)};
};
template <>
struct RecordTraits<TagCount> {
  static constexpr std::string_view name = "TagCount";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("tag", &TagCount::tag), field("count", &TagCount::count)};
};
template <>
struct RecordTraits<MentionLine> {
  static constexpr std::string_view name = "MentionLine";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("line", &MentionLine::line), field("text", &MentionLine::text)};
};
template <>
struct RecordTraits<UnlinkedMention> {
  static constexpr std::string_view name = "UnlinkedMention";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("rel", &UnlinkedMention::rel), field("title", &UnlinkedMention::title),
                 field("lines", &UnlinkedMention::lines), field("count", &UnlinkedMention::count)};
};
template <>
struct RecordTraits<TaskItem> {
  static constexpr std::string_view name = "TaskItem";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &TaskItem::rel), field("title", &TaskItem::title),
                                            field("line", &TaskItem::line), field("text", &TaskItem::text)};
};
template <>
struct RecordTraits<OutlineHeading> {
  static constexpr std::string_view name = "OutlineHeading";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("level", &OutlineHeading::level), field("title", &OutlineHeading::title),
                 field("line", &OutlineHeading::line), field("lines", &OutlineHeading::lines)};
};

// SaveOutcome is a union: `kind` first, then the members of its variant.
template <>
struct Codec<SaveOutcome> {
  static void write(Writer& w, const SaveOutcome& outcome);
};

}  // namespace tamsel::json
