#include "agents/agent_activity.h"

#include <utility>
#include <vector>

#include "agents/agent_log.h"
#include "vault_store/history.h"
#include "records/json_codec.h"
#include "records/vault_records.h"
#include "vault_store/paths.h"
#include "agents/agent_names.h"

namespace tamsel::agent_activity {
namespace fs = std::filesystem;

namespace {

using Texts = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Whether `rel` names a note at all. Rels come from the agent log, which any agent process
// writes, so they pass the agents' path rules, links on disk included, before a history or
// a note is read: one that climbs out, leads outside the notes folder through a link, or
// names the notes folder itself must not get that far.
bool names_a_note(const fs::path& root, std::string_view rel) {
  return !vault_store::split_rel(rel).empty() && vault_store::is_inside_vault(root, rel);
}

// agent_write_texts for a rel that names a note; otherwise the texts of a snapshot and a
// note that cannot be read.
Texts write_texts(const fs::path& root, std::string_view rel, std::optional<std::int64_t> before, std::int64_t at) {
  if (!names_a_note(root, rel)) return {before ? std::nullopt : std::optional<std::string>(""), ""};
  return agent_log::agent_write_texts(root, rel, before, at);
}

}  // namespace

std::string agent_activity(const fs::path& root, std::uint64_t limit) {
  return json::to_compact(agent_log::recent_agent_events(root, limit));
}

std::string agent_activity_tail(const fs::path& root, std::uint64_t offset) {
  return events_page_to_json(agent_log::read_agent_log_tail(root, offset));
}

std::string agent_writes_since(const fs::path& root, std::int64_t since) {
  return json::to_compact(agent_log::collect_agent_writes_since(root, since));
}

std::string agent_write_change(const fs::path& root, std::string_view rel, std::optional<std::int64_t> before,
                               std::int64_t at) {
  auto [before_text, after_text] = write_texts(root, rel, before, at);
  return json::to_compact(std::vector<std::optional<std::string>>{std::move(before_text), std::move(after_text)});
}

std::string task_changes(const fs::path& root, std::string_view agent, std::string_view rel, std::string_view title,
                         std::int64_t closed_ms) {
  auto writes = agent_log::collect_task_writes(root, normalize_agent_name(agent), rel, title, closed_ms);
  std::optional<std::vector<TaskChange>> changes;
  if (writes) {
    changes.emplace();
    for (const agent_log::TaskWrites& w : *writes) {
      if (!names_a_note(root, w.rel)) continue;
      auto [before, after] = agent_log::agent_write_texts(root, w.rel, w.before, w.at);
      changes->push_back(TaskChange{w.rel, std::move(before), std::move(after)});
    }
  }
  return json::to_compact(changes);
}

std::string recent_agent_write(const fs::path& root, std::string_view rel, const platform::Clock& clock) {
  return json::to_compact(agent_log::recent_agent_writer(root, rel, kRecentWriteWindowMs, clock));
}

std::string note_history(const fs::path& root, std::string_view rel) {
  std::vector<HistoryEntry> entries;
  if (names_a_note(root, rel)) {
    entries = agent_log::attribute_history_to_agents(root, rel, history::list_note_history(root, rel));
  }
  return json::to_compact(entries);
}

}  // namespace tamsel::agent_activity
