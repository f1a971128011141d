/*
 * Answers agents' calls on the project board: each handler reads its JSON arguments, lists or
 * changes issues in the vault's notes, and returns JSON or the first error it meets. list_issues
 * and next_issue share one collector, which leaves out what lies outside the vault before anything
 * is filtered or picked. The handlers that change an existing issue find it by note, line and text
 * and check their arguments before a note is opened. add_issue has no such address, so it checks
 * the target folder and note itself before appending. Nothing is kept between calls; the root and
 * the clock come from the ToolEnv.
 */
#include "tools/project_tools.h"

#include <optional>
#include <string>

#include "agents/agent_log.h"
#include "tasks/issue_move.h"
#include "tasks/issues.h"
#include "platform/fs.h"
#include "tasks/projects.h"
#include "records/analysis_records.h"
#include "vault_store/vault_filters.h"
#include "base/unicode.h"
#include "vault_store/paths.h"
#include "agents/agent_names.h"

namespace tamsel::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Matches exactly, so "Doing" is refused. Empty text is refused too, which is why callers with an
// optional status test for empty before they call this.
Result<IssueStatus> parse_issue_status(std::string_view text) {
  if (text == "todo") return IssueStatus::Todo;
  if (text == "doing") return IssueStatus::Doing;
  if (text == "done") return IssueStatus::Done;
  if (text == "canceled") return IssueStatus::Canceled;
  return fail(AppError::invalid_input("status must be todo, doing, done or canceled"));
}

// "none" clears; otherwise one of the four names, exactly.
Result<std::optional<Priority>> parse_priority_arg(std::string_view text) {
  // Success with an empty optional means the priority is to be removed; an unknown word is a
  // failure instead, so callers have to keep the two apart.
  if (text == "none") return std::optional<Priority>();
  if (text == "urgent") return std::optional<Priority>(Priority::Urgent);
  if (text == "high") return std::optional<Priority>(Priority::High);
  if (text == "medium") return std::optional<Priority>(Priority::Medium);
  if (text == "low") return std::optional<Priority>(Priority::Low);
  return fail(AppError::invalid_input("priority must be urgent, high, medium, low or none"));
}

Result<std::uint64_t> required_line_arg(const json& args, std::string_view name) {
  if (auto line = line_arg(args, name)) return *line;
  return fail(AppError::invalid_input(std::string(name) + " is required"));
}

// A folder or note that add_issue writes to must not lead out of the vault through a link.
Result<void> check_note_inside(const fs::path& root, std::string_view rel) {
  // Just the verdict is wanted: the resolved path is dropped and the error is passed on as it
  // came.
  if (auto inside = vault_store::resolve_in_vault(root, rel); !inside) return fail(inside.error());
  return {};
}

// An issue as the edits address it: note, line and the task text the agent saw.
struct IssueAddress {
  // The line counts from 0 and is used directly as an index into the note's lines.
  std::string path;
  std::uint64_t line = 0;
  std::string text;
};

// The order of the checks decides which error an agent sees: with all three missing it is told
// about the path first.
Result<IssueAddress> issue_address(const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto line = required_line_arg(args, "line");
  if (!line) return fail(line.error());
  auto text = required_str_arg(args, "text");
  if (!text) return fail(text.error());
  return IssueAddress{std::move(*path), *line, std::move(*text)};
}

// Strips slashes at both ends and keeps inner ones: "/Work/" becomes "Work" and "/" becomes empty.
// The result is a view into the caller's text and must not outlive it.
std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The issues that list_issues and next_issue choose from: those of the `project` argument,
// or of every project. Projects and notes outside the vault are left out without an error.
Result<std::vector<Issue>> collect_tool_issues(const fs::path& root, const json& args) {
  // The trimmed view may point into a temporary, so it is copied to a string within the same
  // statement. A project of "/" ends up empty and so means every project.
  const std::string project(trim_slashes(optional_str_arg(args, "project")));
  std::vector<std::string> projects;
  if (!project.empty()) {
    projects.push_back(project);
  } else {
    auto found = find_projects(root);
    if (!found) return fail(found.error());
    // Dropped before collecting, so a project that is a link to elsewhere is never read for its
    // issues.
    retain_projects_inside_vault(root, *found);
    for (ProjectSummary& p : *found) projects.push_back(std::move(p.rel));
  }
  std::vector<Issue> issues;
  for (const std::string& rel : projects) {
    // A project named in the arguments did not pass through the filter above, so this is where it
    // is checked; one outside gives an empty list, whereas a missing one fails in the collecting
    // below.
    if (!vault_store::is_inside_vault(root, rel)) continue;
    auto more = collect_project_issues(root, rel);
    if (!more) return fail(more.error());
    issues.insert(issues.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
  }
  // A project inside the vault can still hold a note that is a link to the outside, so the issues
  // are filtered once more by their own note.
  retain_issues_inside_vault(root, issues);
  return issues;
}

// Decodes the first code point, not the first byte, so letters beyond ASCII count. The empty check
// has to come first because decoding needs something to read.
bool starts_with_letter(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  return unicode::is_alphabetic(unicode::decode_next(name, pos));
}

// The task text with the agent's claim in place of any earlier claim, done-by word and
// closing stamp; created stamps and every other word stay in order.
std::string claimed_text(std::string_view text, std::string_view agent) {
  // The words are joined again with single spaces, so runs of white space shrink. "Fix login +bob
  // !high" claimed by alice becomes "Fix login !high +alice".
  std::string out;
  for (std::string_view word : unicode::split_white_space(text)) {
    if (claim_token(word) || done_by_token(word)) continue;
    if (auto stamp = status_stamp(word); stamp && stamp->kind != StampKind::Created) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  // When every word was dropped, the text is now " +alice"; the trim at the end removes that
  // leading space.
  out += " +";
  out += agent;
  return std::string(unicode::trim(out));
}

// The project folder, and the task note a new issue would go to, must stay inside the
// vault. Only a folder that project_dir accepts is looked at here: its other refusals (the
// notes root, a bad or missing folder) are left to append_issue_line, in its order.
Result<void> check_issue_target_inside(const fs::path& root, std::string_view project) {
  auto dir = project_dir(root, project);
  // Success here means "nothing to object to", not that the folder is good: append_issue_line
  // still reports what is wrong with it.
  if (!dir) return {};
  if (auto inside = check_note_inside(root, project); !inside) return inside;
  // The folder passed, but the note in it may itself be a link, so its path is turned back into a
  // rel and checked as well.
  auto rel = vault_store::rel_of_path(root, project_task_note(*dir));
  if (!rel) return fail(rel.error());
  return check_note_inside(root, *rel);
}

}  // namespace

Result<json> list_projects(const ToolEnv& env, CliAccess, const json&) {
  auto projects = find_projects(env.root);
  if (!projects) return fail(projects.error());
  retain_projects_inside_vault(env.root, *projects);
  // Starts as an array so that a vault without projects answers [] and not null.
  json out = json::array();
  for (const ProjectSummary& p : *projects) out.push_back(project_summary_to_value(p));
  return out;
}

Result<json> list_issues(const ToolEnv& env, CliAccess, const json& args) {
  // Collecting comes before the status is parsed, so with both arguments wrong the agent hears
  // about the project.
  auto issues = collect_tool_issues(env.root, args);
  if (!issues) return fail(issues.error());
  const std::string status_text = optional_str_arg(args, "status");
  // An empty status means no filter, not an error.
  if (!status_text.empty()) {
    auto status = parse_issue_status(status_text);
    if (!status) return fail(status.error());
    std::erase_if(*issues, [&](const Issue& i) { return i.status != *status; });
  }
  json out = json::array();
  for (const Issue& issue : *issues) out.push_back(issue_to_json_value(issue));
  return out;
}

Result<json> next_issue(const ToolEnv& env, CliAccess, const json& args) {
  auto issues = collect_tool_issues(env.root, args);
  if (!issues) return fail(issues.error());
  const std::optional<Issue> next = pick_next_issue(*issues);
  // The answer is an object with "issue" in either case; null tells the agent that nothing is left
  // to pick.
  return json{{"issue", next ? issue_to_json_value(*next) : json(nullptr)}};
}

Result<json> claim_issue(const ToolEnv& env, CliAccess, const json& args) {
  std::string agent = optional_str_arg(args, "agent");
  if (agent.empty()) agent = "agent";
  auto address = issue_address(args);
  if (!address) return fail(address.error());
  const std::string name = normalize_agent_name(agent);
  // Checked on the normalized name, since that is what gets written: "!!!" and "2bot" are refused.
  // It comes before the edit, so a bad name is reported even when the note does not exist.
  if (!starts_with_letter(name)) return fail(AppError::invalid_input("agent name must start with a letter"));

  auto written = edit_note_lines(
      env.root, address->path,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        // Checked inside the edit, on the lines that will be written back, so a note changed since
        // the agent read it is refused. The index into `lines` below relies on this check having
        // passed.
        auto task = check_issue_line(lines, address->line, address->text);
        if (!task) return fail(task.error());

        // Refers into `lines`, so the new line is built separately and moved in after the last
        // look at the old one.
        const std::string& old_line = lines[address->line];
        // Keeps everything before the checkbox, so indent and bullet survive: "  * [x] Ship" keeps
        // "  * ".
        std::string new_line = old_line.substr(0, task->checkbox);
        new_line += checkbox_of(IssueStatus::Doing);
        new_line += ' ';
        new_line += claimed_text(task->text, name);
        // The text was rebuilt from words, so the carriage return of a CRLF note has to be put
        // back, or this one line would end differently from the rest.
        if (old_line.ends_with('\r')) new_line += '\r';
        lines[address->line] = std::move(new_line);
        return true;  // written even when the line was already this agent's claim
      },
      tool_write_origin(env), env.clock);
  if (!written) return fail(written.error());
  // Logged after the write has succeeded, so a refused claim leaves no event. The title comes from
  // the text the agent sent, which the edit has just matched against the note.
  agent_log::log_agent_claim(env.root, name, address->path, parse_issue_text(address->text).title, env.clock);
  return json{{"claimed", true}};
}

// The status is checked ahead of the address, so a bad status is reported even when the line is
// out of date.
Result<json> set_issue_status(const ToolEnv& env, CliAccess, const json& args) {
  auto status_text = required_str_arg(args, "status");
  if (!status_text) return fail(status_text.error());
  auto status = parse_issue_status(*status_text);
  if (!status) return fail(status.error());
  auto address = issue_address(args);
  if (!address) return fail(address.error());
  if (auto r = update_issue_status(env.root, address->path, address->line, address->text, *status, tool_write_origin(env), env.clock);
      !r) {
    return fail(r.error());
  }
  return json{{"updated", true}};
}

Result<json> set_issue_priority(const ToolEnv& env, CliAccess, const json& args) {
  auto priority_text = required_str_arg(args, "priority");
  if (!priority_text) return fail(priority_text.error());
  // "none" yields an empty optional, which is passed on below to remove the priority; leaving the
  // argument out is an error.
  auto priority = parse_priority_arg(*priority_text);
  if (!priority) return fail(priority.error());
  auto address = issue_address(args);
  if (!address) return fail(address.error());
  if (auto r = update_issue_priority(env.root, address->path, address->line, address->text, *priority, tool_write_origin(env),
                                     env.clock);
      !r) {
    return fail(r.error());
  }
  return json{{"updated", true}};
}

Result<json> move_issue(const ToolEnv& env, CliAccess, const json& args) {
  auto target_line = required_line_arg(args, "target_line");
  if (!target_line) return fail(target_line.error());
  const std::string position = optional_str_arg(args, "position");
  // An empty position is let through and means after.
  if (!position.empty() && position != "before" && position != "after") {
    return fail(AppError::invalid_input("position must be before or after"));
  }
  auto address = issue_address(args);
  if (!address) return fail(address.error());
  auto target_text = required_str_arg(args, "target_text");
  if (!target_text) return fail(target_text.error());
  if (auto r = move_issue_block(env.root, address->path, address->line, address->text, *target_line, *target_text,
                                position != "before", tool_write_origin(env), env.clock);
      !r) {
    return fail(r.error());
  }
  return json{{"moved", true}};
}

Result<json> add_decision(const ToolEnv& env, CliAccess, const json& args) {
  auto address = issue_address(args);
  if (!address) return fail(address.error());
  // Presence is all that is asked for here; a decision with a line break gets past this handler's
  // own checks and is refused in the call below.
  auto decision = required_str_arg(args, "decision");
  if (!decision) return fail(decision.error());
  if (auto r = add_issue_decision(env.root, address->path, address->line, address->text, *decision, tool_write_origin(env), env.clock); !r) {
    return fail(r.error());
  }
  return json{{"added", true}};
}

Result<json> add_issue(const ToolEnv& env, CliAccess, const json& args) {
  IssueStatus status = IssueStatus::Todo;
  if (const std::string text = optional_str_arg(args, "status"); !text.empty()) {
    auto parsed = parse_issue_status(text);
    if (!parsed) return fail(parsed.error());
    status = *parsed;
  }
  auto project = required_str_arg(args, "project");
  if (!project) return fail(project.error());
  auto text = required_str_arg(args, "text");
  if (!text) return fail(text.error());
  // Has to come before the append, which would otherwise follow a linked folder or note and write
  // outside the vault.
  if (auto inside = check_issue_target_inside(env.root, *project); !inside) return fail(inside.error());
  auto rel = append_issue_line(env.root, *project, *text, status, env.clock);
  if (!rel) return fail(rel.error());
  // The rel tells the agent which note took the issue, since that depends on the project: it may
  // be Tasks.md or Backlog.md.
  return json{{"path", *rel}};
}

}  // namespace tamsel::cli
