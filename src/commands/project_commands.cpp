#include "commands/project_commands.h"

#include <optional>
#include <string>

#include "records/enums.h"
#include "tasks/issue_context.h"
#include "tasks/projects.h"
#include "vault_store/paths.h"
#include "vault_store/templates.h"

namespace tamsel::commands {

Reply vault_issues(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(collect_vault_issues(*root));
}

Reply project_issues(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(collect_project_issues(*root, *rel));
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
