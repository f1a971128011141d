#include "commands/project_commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "records/analysis_records.h"
#include "records/enums.h"
#include "tasks/issue_context.h"
#include "tasks/projects.h"
#include "vault_store/paths.h"
#include "vault_store/templates.h"

namespace tamsel::commands {

namespace {

// About the bytes an issue takes as compact JSON: its member names, marks and short values,
// then its texts.
std::size_t issue_json_size(const Issue& issue) {
  constexpr std::size_t kFixed = 176;
  const auto optional = [](const std::optional<std::string>& s) { return s ? s->size() : 0; };
  std::size_t size = kFixed + issue.rel.size() + issue.text.size() + issue.title.size() + optional(issue.due) +
                     optional(issue.agent) + optional(issue.doneBy) + optional(issue.created) + optional(issue.closed);
  for (const std::string& tag : issue.tags) size += tag.size() + 3;
  for (const std::string& note : issue.notes) size += note.size() + 3;
  return size;
}

// The issues as compact JSON, written into text reserved at about its size first: a long
// answer that grows as it is written copies itself at each step, into fresh memory that is
// slow to touch the first time.
Reply issues_reply(const Result<std::vector<Issue>>& issues) {
  if (!issues) return reply_error(issues.error());
  std::size_t size = 2;
  for (const Issue& issue : *issues) size += issue_json_size(issue);
  std::string text;
  text.reserve(size);
  text += '[';
  for (std::size_t i = 0; i < issues->size(); ++i) {
    if (i > 0) text += ',';
    text += json::to_compact((*issues)[i]);
  }
  text += ']';
  return text;
}

}  // namespace

Reply vault_issues(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return issues_reply(collect_vault_issues(*root));
}

Reply project_issues(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return issues_reply(collect_project_issues(*root, *rel));
}

Reply list_projects(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(find_projects(*root));
}

Reply issue_context(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto line = call.usize("line");
  if (!line) return reply_refusal(line.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(read_issue_context(*root, *rel, *line));
}

Reply set_project(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto on = call.arg<bool>("on");
  if (!on) return reply_refusal(on.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  if (auto marked = set_project_marker(*root, *rel, *on); !marked) return reply_error(marked.error());
  if (!*on) return reply_null();
  // The templates of a vault's first project follow the interface language of that moment;
  // once seeded they are never written again, whatever the language becomes.
  const bool chinese = call.app().services().settings.load_config().language == Language::ZhCN;
  return reply(templates::seed_project_templates(*root, chinese));
}

Reply add_issue(const Call& call) {
  auto project = call.arg<std::string>("project");
  if (!project) return reply_refusal(project.error());
  auto text = call.arg<std::string>("text");
  if (!text) return reply_refusal(text.error());
  auto status = call.arg<std::optional<IssueStatus>>("status");
  if (!status) return reply_refusal(status.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(append_issue_line(*root, *project, *text, status->value_or(IssueStatus::Todo),
                                 call.app().services().clock));
}

Reply create_issue_note(const Call& call) {
  auto project = call.arg<std::string>("project");
  if (!project) return reply_refusal(project.error());
  auto title = call.arg<std::string>("title");
  if (!title) return reply_refusal(title.error());
  auto body = call.arg<std::optional<std::string>>("body");
  if (!body) return reply_refusal(body.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(new_issue_note(*root, *project, *title, body->value_or(std::string()), call.app().services().clock));
}

Reply write_issue_context(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto start = call.usize("start");
  if (!start) return reply_refusal(start.error());
  auto end = call.usize("end");
  if (!end) return reply_refusal(end.error());
  auto rev = call.arg<std::string>("rev");
  if (!rev) return reply_refusal(rev.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  auto written = write_note_range(*root, *rel, *start, *end, *rev, *content, call.app().services().clock);
  if (!written) return reply_error(written.error());
  // The page wrote this note itself: the vault watcher is told not to report it back.
  auto path = vault_store::resolve_rel(*root, *rel);
  if (!path) return reply_error(path.error());
  call.own().record_self_write(*path);
  return reply_value(*written);
}

}  // namespace tamsel::commands
