#include "tools/tools.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "agents/agent_log.h"
#include "tools/agent_tools.h"
#include "links/backlinks.h"
#include "tools/app_api.h"
#include "tools/project_tools.h"
#include "tools/section_tools.h"
#include "links/deep_link.h"
#include "diff/line_diff.h"
#include "tasks/open_tasks.h"
#include "records/analysis_records.h"
#include "records/json_codec.h"
#include "records/json_writer.h"
#include "vault_store/vault_filters.h"
#include "vault_store/templates.h"
#include "base/unicode.h"
#include "vault_store/layout.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/rev.h"

namespace tamsel::cli {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxStatusChars = 140;

// --- The catalogue -----------------------------------------------------------------------------

json property(std::string_view type) { return json{{"type", type}}; }
json property(std::string_view type, std::string_view description) {
  return json{{"description", description}, {"type", type}};
}

ToolDef base_tool(std::string name, CliAccess level, const json& properties, const std::vector<std::string>& required,
                  std::string description) {
  return ToolDef{std::move(name), std::move(description), tool_input_schema(properties, required), level};
}

std::vector<ToolDef> base_tools() {
  const json path = property("string", "Note path relative to the vault's notes folder, e.g. projects/app.md");
  const json content = property("string", "Markdown text");
  const json date = property("string", "YYYY-MM-DD; defaults to today");
  const json expected_rev = property(
      "string",
      "The rev read_note returned. The write is refused with a conflict if the note changed since; read it again "
      "and redo the edit.");
  const json dry_run = property("boolean", "Only return the diff the write would make");
  const json none = json::object();
  const auto RO = CliAccess::ReadOnly;
  const auto RW = CliAccess::ReadWrite;
  const auto FULL = CliAccess::Full;

  std::vector<ToolDef> tools;
  tools.push_back(base_tool("vault_info", RO, none, {},
                            "Describe the vault: folder, note count, and what this connection may do."));
  tools.push_back(base_tool("list_notes", RO, {{"folder", property("string", "Folder path prefix, e.g. projects")}}, {},
                            "List notes (path, title, modified time), optionally under one folder."));
  tools.push_back(base_tool(
      "read_note", RO, {{"path", path}}, {"path"},
      "Read a note's full Markdown, including any frontmatter, and its rev. Pass the rev back as expectedRev when "
      "you write, so you never overwrite a change you have not seen (the user may be editing the note)."));
  tools.push_back(base_tool("search_notes", RO,
                            {{"query", property("string")}, {"limit", property("integer", "Default 20, max 100")}},
                            {"query"},
                            "Search titles and content. Title matches rank first; titles also match from shorthand."));
  tools.push_back(base_tool(
      "open_in_app", RO, {{"path", path}, {"line", property("integer")}}, {"path"},
      "Show the user a note in Tamsel, scrolled to a line (zero-based, as get_outline and list_tasks give it). Use "
      "it after an edit so they can see it; it changes nothing."));
  tools.push_back(base_tool(
      "set_status", RO, {{"text", property("string")}}, {"text"},
      "Tell the user what you are working on, in one short present-tense line (e.g. \"Tidying this week's meeting "
      "notes\"). Tamsel shows it in its status bar while you work and in its activity log. Call it when you start "
      "and whenever your focus changes; an empty text clears it."));
  tools.push_back(base_tool("get_backlinks", RO, {{"path", path}}, {"path"},
                            "Notes that link to a note, with the linking lines."));
  tools.push_back(base_tool("list_tasks", RO, none, {},
                            "Every open `- [ ]` task across the vault, with note path and line."));
  tools.push_back(base_tool("get_daily_note", RO, {{"date", date}}, {},
                            "Read a day's note (journal/YYYY-MM-DD.md). Reports exists:false when there is none."));
  tools.push_back(base_tool(
      "create_note", RW,
      {{"title", property("string")},
       {"directory", property("string", "Folder path; default is the notes root")},
       {"content", content}},
      {"title"}, "Create a note, optionally with Markdown content."));
  tools.push_back(base_tool(
      "update_note", RW, {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}},
      {"path", "content"},
      "Replace a note's whole content. The previous text is kept in the note's history. Pass expectedRev from "
      "read_note."));
  tools.push_back(base_tool("append_to_note", RW,
                            {{"path", path}, {"content", content}, {"expectedRev", expected_rev}, {"dryRun", dry_run}},
                            {"path", "content"}, "Append Markdown to the end of a note."));
  tools.push_back(base_tool("add_to_daily_note", RW, {{"text", content}, {"date", date}}, {"text"},
                            "Append Markdown to a day's note, creating it from the daily template if needed."));
  tools.push_back(base_tool(
      "complete_task", RW, {{"path", path}, {"line", property("integer")}, {"text", property("string")}},
      {"path", "line", "text"},
      "Tick an open task. Pass the path, line, and text from list_tasks; refused if the line changed."));
  tools.push_back(base_tool("create_folder", RW, {{"name", property("string")}, {"directory", property("string")}},
                            {"name"}, "Create a folder."));
  tools.push_back(base_tool("rename_note", FULL, {{"path", path}, {"title", property("string", "New name")}},
                            {"path", "title"}, "Rename a note or folder. Links that point to it are rewritten."));
  tools.push_back(base_tool(
      "move_note", FULL,
      {{"path", path}, {"directory", property("string", "Target folder; empty for the notes root")}}, {"path"},
      "Move a note or folder into another folder. Links that point to it are rewritten."));
  tools.push_back(base_tool("delete_note", FULL, {{"path", path}}, {"path"},
                            "Move a note or folder to the system Trash."));
  return tools;
}

// --- Argument helpers ----------------------------------------------------------------------------

json copy_of(const json& args) { return args; }

// The first `max` Unicode scalar values of a text.
std::string_view first_chars(std::string_view text, std::size_t max) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max && pos < text.size(); ++n) unicode::decode_next(text, pos);
  return text.substr(0, pos);
}

std::string day_note_rel(std::string_view date) { return "journal/" + std::string(date) + ".md"; }

// The level word of a refusal: the level a tool needs.
std::string_view needed_level_word(CliAccess level) { return level == CliAccess::Full ? "full" : access_word(level); }

// --- The base tools -----------------------------------------------------------------------------

Result<json> vault_info(const ToolEnv& env, CliAccess access) {
  const std::size_t notes = vault_store::list_note_files(env.root).size();
  return json{{"access", access_word(access)}, {"notes", notes}, {"root", env.root.string()}};
}

Result<json> list_notes(const ToolEnv& env, const json& args) {
  // The tree without what lies outside the vault on disk, as retain_nodes_inside_vault
  // would leave it, but checked per link rather than per note.
  auto tree = vault_store::list_note_tree_inside_vault(env.root);
  if (!tree) return fail(tree.error());
  const std::string folder_text = optional_str_arg(args, "folder");
  std::string_view folder = folder_text;
  while (folder.starts_with('/')) folder.remove_prefix(1);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  json out = json::array();
  list_notes_walk(*tree, folder, out);
  return out;
}

Result<json> open_in_app(const ToolEnv& env, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  if (auto text = vault_store::vault_read_note(env.root, *path); !text) return fail(text.error());
  std::optional<std::uint64_t> line = line_arg(args, "line");
  if (line && *line < std::numeric_limits<std::uint64_t>::max()) *line += 1;
  const std::string url = deep_link::build_open_link(*path, line);
  if (auto opened = deep_link::open_url_with_shell(url, env.run_program); !opened) {
    return fail(open_in_app_error(opened.error()));
  }
  return json{{"url", url}};
}

Result<json> set_status(const ToolEnv& env, const json& args) {
  const std::string given = string_arg(args, "text").value_or("");
  const std::string_view text = first_chars(unicode::trim(given), kMaxStatusChars);
  if (env.agent) agent_log::log_agent_status(env.root, env.agent->agent(), text, env.clock);
  return json{{"ok", true}};
}

Result<json> get_backlinks(const ToolEnv& env, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto links = collect_backlinks(env.root, *path);
  if (!links) return fail(links.error());
  retain_backlinks_inside_vault(env.root, *links);
  json out = json::array();
  for (const Backlink& b : *links) out.push_back(backlink_to_value(b));
  return out;
}

Result<json> list_tasks(const ToolEnv& env) {
  // The tasks of the notes inside the vault on disk, as retain_tasks_inside_vault would
  // leave them, but checked per link rather than per task.
  auto tasks = open_tasks::list_open_tasks_inside_vault(env.root);
  if (!tasks) return fail(tasks.error());
  json out = json::array();
  for (const TaskItem& t : *tasks) out.push_back(task_item_to_value(t));
  return out;
}

Result<json> get_daily_note(const ToolEnv& env, const json& args) {
  auto date = daily_note_date(args, env.clock);
  if (!date) return fail(date.error());
  const std::string rel = day_note_rel(*date);
  if (auto inside = vault_store::resolve_in_vault(env.root, rel); !inside) return fail(inside.error());
  auto text = vault_store::vault_read_note(env.root, rel);
  if (!text) return json{{"exists", false}, {"path", rel}};
  return json{{"content", *text}, {"exists", true}, {"path", rel}};
}

Result<json> append_to_note(const ToolEnv& env, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  const std::optional<std::string> expected = string_arg(args, "expectedRev");
  if (true_arg(args, "dryRun")) {
    auto current = vault_store::vault_read_note(env.root, *path);
    if (!current) return fail(current.error());
    if (auto ok = vault_store::check_rev(*path, *current, expected); !ok) return fail(ok.error());
    auto content = required_str_arg(args, "content");
    if (!content) return fail(content.error());
    const std::string next = join_appended_text(*current, *content);
    return json{{"diff", unified_diff(*current, next)},
                {"dryRun", true},
                {"path", *path},
                {"rev", vault_store::note_rev(*current)}};
  }
  auto content = required_str_arg(args, "content");
  if (!content) return fail(content.error());
  auto rev = append_to_note_text(env, *path, *content, expected);
  if (!rev) return fail(rev.error());
  return json{{"path", *path}, {"rev", *rev}};
}

Result<json> add_to_daily_note(const ToolEnv& env, const json& args) {
  auto date = daily_note_date(args, env.clock);
  if (!date) return fail(date.error());
  if (auto inside = vault_store::resolve_in_vault(env.root, day_note_rel(*date)); !inside) {
    return fail(inside.error());
  }
  // The text is checked before the day's note is made, so a refused call leaves no trace.
  auto text = required_str_arg(args, "text");
  if (!text) return fail(text.error());
  const std::string template_text = templates::read_template_file(env.root, "daily").value_or("");
  auto rel = daily_note(env.root, *date, template_text, tool_write_origin(env), env.clock);
  if (!rel) return fail(rel.error());
  auto rev = append_to_note_text(env, *rel, *text, std::nullopt);
  if (!rev) return fail(rev.error());
  return json{{"path", *rel}, {"rev", *rev}};
}

Result<json> complete_task(const ToolEnv& env, const json& args) {
  const std::optional<std::uint64_t> line = line_arg(args, "line");
  if (!line) return fail(AppError::invalid_input("line is required"));
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto text = required_str_arg(args, "text");
  if (!text) return fail(text.error());
  if (auto done = open_tasks::complete_task_line(env.root, *path, *line, *text, env.clock); !done) {
    return fail(done.error());
  }
  return json{{"completed", true}};
}

Result<json> notes_action(const ToolEnv& env, CliAccess access, std::string_view action, json args) {
  return agent_tools::call_notes_action(env.root, env.clock, tool_write_origin(env), access, action, std::move(args));
}

Result<json> run_base_tool(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  if (name == "vault_info") return vault_info(env, access);
  if (name == "list_notes") return list_notes(env, args);
  if (name == "read_note") {
    auto path = required_str_arg(args, "path");
    if (!path) return fail(path.error());
    return notes_action(env, access, "read", json{{"path", *path}});
  }
  if (name == "search_notes") return notes_action(env, access, "search", copy_of(args));
  if (name == "open_in_app") return open_in_app(env, args);
  if (name == "set_status") return set_status(env, args);
  if (name == "get_backlinks") return get_backlinks(env, args);
  if (name == "list_tasks") return list_tasks(env);
  if (name == "get_daily_note") return get_daily_note(env, args);
  if (name == "create_note") return notes_action(env, access, "create", copy_of(args));
  if (name == "update_note") return notes_action(env, access, "update", copy_of(args));
  if (name == "append_to_note") return append_to_note(env, args);
  if (name == "add_to_daily_note") return add_to_daily_note(env, args);
  if (name == "complete_task") return complete_task(env, args);
  if (name == "create_folder") return notes_action(env, access, "createFolder", copy_of(args));
  if (name == "rename_note") return notes_action(env, access, "rename", copy_of(args));
  if (name == "move_note") return notes_action(env, access, "move", copy_of(args));
  if (name == "delete_note") return notes_action(env, access, "delete", copy_of(args));
  return fail(AppError::invalid_input("unknown tool: " + std::string(name)));
}

}  // namespace

std::vector<ToolDef> tool_catalogue() {
  std::vector<ToolDef> tools = base_tools();
  for (ToolDef& t : section_tool_descriptors()) tools.push_back(std::move(t));
  for (ToolDef& t : project_tool_descriptors()) tools.push_back(std::move(t));
  return tools;
}

const std::vector<ToolDef>& shared_tool_catalogue() {
  static const std::vector<ToolDef> tools = tool_catalogue();
  return tools;
}

namespace {

// The refusals of call_tool that come before any tool runs.
Result<void> check_tool_call(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  const std::vector<ToolDef>& catalogue = shared_tool_catalogue();
  const auto tool = std::find_if(catalogue.begin(), catalogue.end(), [&](const ToolDef& t) { return t.name == name; });
  if (tool == catalogue.end()) return fail(AppError::invalid_input("unknown tool: " + std::string(name)));
  if (access == CliAccess::Off) {
    return fail(AppError::invalid_input("agent access to this vault is off — turn it on in Tamsel Settings"));
  }
  if (access < tool->level) {
    return fail(AppError::invalid_input(std::string(name) + " needs " + std::string(needed_level_word(tool->level)) +
                                        " access, but this vault allows " + std::string(access_word(access)) +
                                        " — change it in Tamsel Settings"));
  }
  if (const std::optional<std::string> path = string_arg(args, "path")) {
    if (auto inside = vault_store::resolve_in_vault(env.root, *path); !inside) return fail(inside.error());
  }
  return {};
}

Result<json> run_checked_tool(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  if (ToolAnswer answer = handle_section_tool(env, name, args)) return std::move(*answer);
  if (ToolAnswer answer = handle_project_tool(env, name, args)) return std::move(*answer);
  return run_base_tool(env, access, name, args);
}

// --- The long listings as text ----------------------------------------------------------------
//
// The same bytes as value_to_pretty of the listing's value: the same writer, called in the
// order that value's members (sorted by name) and items would call it.

void write_notes_text(tamsel::json::Writer& w, const std::vector<TreeNode>& nodes, std::string_view folder) {
  const std::string prefix = std::string(folder) + "/";
  for (const TreeNode& node : nodes) {
    if (node.children) {
      write_notes_text(w, *node.children, folder);
      continue;
    }
    if (folder.empty() || node.rel.starts_with(prefix)) {
      w.begin_object();
      w.key("modifiedMs");
      w.sint(node.modifiedMs);
      w.key("path");
      w.string(node.rel);
      w.key("title");
      w.string(node.name);
      w.end_object();
    }
  }
}

Result<std::string> list_notes_text(const ToolEnv& env, const json& args) {
  auto tree = vault_store::list_note_tree_inside_vault(env.root);
  if (!tree) return fail(tree.error());
  const std::string folder_text = optional_str_arg(args, "folder");
  std::string_view folder = folder_text;
  while (folder.starts_with('/')) folder.remove_prefix(1);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  tamsel::json::Writer w(tamsel::json::Writer::Layout::Pretty);
  w.begin_array();
  write_notes_text(w, *tree, folder);
  w.end_array();
  return w.take();
}

Result<std::string> list_tasks_text(const ToolEnv& env) {
  auto tasks = open_tasks::list_open_tasks_inside_vault(env.root);
  if (!tasks) return fail(tasks.error());
  tamsel::json::Writer w(tamsel::json::Writer::Layout::Pretty);
  w.begin_array();
  for (const TaskItem& t : *tasks) {
    w.begin_object();
    w.key("line");
    w.uint(t.line);
    w.key("rel");
    w.string(t.rel);
    w.key("text");
    w.string(t.text);
    w.key("title");
    w.string(t.title);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace

Result<json> call_tool(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  if (Result<void> checked = check_tool_call(env, access, name, args); !checked) return fail(checked.error());
  return run_checked_tool(env, access, name, args);
}

Result<std::string> call_tool_text(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  if (Result<void> checked = check_tool_call(env, access, name, args); !checked) return fail(checked.error());
  if (name == "list_notes") return list_notes_text(env, args);
  if (name == "list_tasks") return list_tasks_text(env);
  Result<json> value = run_checked_tool(env, access, name, args);
  if (!value) return fail(value.error());
  return tamsel::json::value_to_pretty(*value);
}

Result<std::string> append_to_note_text(const ToolEnv& env, std::string_view rel, std::string_view text,
                                        std::optional<std::string_view> expected_rev) {
  if (auto inside = vault_store::resolve_in_vault(env.root, rel); !inside) return fail(inside.error());
  auto current = vault_store::vault_read_note(env.root, rel);
  if (!current) return fail(current.error());
  if (auto ok = vault_store::check_rev(rel, *current, expected_rev); !ok) return fail(ok.error());
  const std::string next = join_appended_text(*current, text);
  if (auto w = vault_store::vault_write_note(env.root, rel, next, tool_write_origin(env), env.clock); !w) return fail(w.error());
  return vault_store::note_rev(next);
}

std::string join_appended_text(std::string_view current, std::string_view appended) {
  while (current.ends_with('\n')) current.remove_suffix(1);
  appended = unicode::trim_end(appended);
  std::string out;
  if (!current.empty()) {
    out.append(current);
    out += '\n';
  }
  out.append(appended);
  out += '\n';
  return out;
}

void list_notes_walk(const std::vector<TreeNode>& nodes, std::string_view folder, json& out) {
  const std::string prefix = std::string(folder) + "/";
  for (const TreeNode& node : nodes) {
    if (node.children) {
      list_notes_walk(*node.children, folder, out);
      continue;
    }
    if (folder.empty() || node.rel.starts_with(prefix)) {
      out.push_back(json{{"modifiedMs", node.modifiedMs}, {"path", node.rel}, {"title", node.name}});
    }
  }
}

AppError open_in_app_error(const AppError& failure) {
  return AppError::other(failure.payload() + " — is Tamsel installed?");
}

}  // namespace tamsel::cli
