#include "tools/tools.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "agents/agent_log.h"
#include "tools/agent_tools.h"
#include "links/backlinks.h"
#include "tools/app_api.h"
#include "links/deep_link.h"
#include "platform/parallel.h"
#include "diff/line_diff.h"
#include "tasks/open_tasks.h"
#include "records/analysis_records.h"
#include "records/json_codec.h"
#include "records/json_writer.h"
#include "vault_store/note_scan.h"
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

// --- Argument helpers ----------------------------------------------------------------------------

// The first `max` Unicode scalar values of a text.
std::string_view first_chars(std::string_view text, std::size_t max) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max && pos < text.size(); ++n) unicode::decode_next(text, pos);
  return text.substr(0, pos);
}

std::string day_note_rel(std::string_view date) { return "journal/" + std::string(date) + ".md"; }

// The level word of a refusal: the level a tool needs.
std::string_view needed_level_word(CliAccess level) { return level == CliAccess::Full ? "full" : access_word(level); }

// The note tools hand their arguments on to the note operations.
Result<json> notes_action(const ToolEnv& env, CliAccess access, std::string_view action, json args) {
  return agent_tools::call_notes_action(env.root, env.clock, tool_write_origin(env), access, action, std::move(args));
}

}  // namespace

// --- The base tools -----------------------------------------------------------------------------

Result<json> vault_info(const ToolEnv& env, CliAccess access, const json&) {
  const std::size_t notes = vault_store::list_note_files(env.root).size();
  return json{{"access", access_word(access)}, {"notes", notes}, {"root", env.root.string()}};
}

Result<json> list_notes(const ToolEnv& env, CliAccess, const json& args) {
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

Result<json> open_in_app(const ToolEnv& env, CliAccess, const json& args) {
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

Result<json> set_status(const ToolEnv& env, CliAccess, const json& args) {
  const std::string given = string_arg(args, "text").value_or("");
  const std::string_view text = first_chars(unicode::trim(given), kMaxStatusChars);
  if (env.agent) agent_log::log_agent_status(env.root, env.agent->agent(), text, env.clock);
  return json{{"ok", true}};
}

Result<json> get_backlinks(const ToolEnv& env, CliAccess, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  // Outside notes are left out on the walk, as retain_backlinks_inside_vault would drop them.
  auto links = collect_backlinks_inside_vault(env.root, *path);
  if (!links) return fail(links.error());
  json out = json::array();
  for (const Backlink& b : *links) out.push_back(backlink_to_value(b));
  return out;
}

Result<json> list_tasks(const ToolEnv& env, CliAccess, const json&) {
  // The tasks of the notes inside the vault on disk, as retain_tasks_inside_vault would
  // leave them, but checked per link rather than per task.
  auto tasks = open_tasks::list_open_tasks_inside_vault(env.root);
  if (!tasks) return fail(tasks.error());
  json out = json::array();
  for (const TaskItem& t : *tasks) out.push_back(task_item_to_value(t));
  return out;
}

Result<json> get_daily_note(const ToolEnv& env, CliAccess, const json& args) {
  auto date = daily_note_date(args, env.clock);
  if (!date) return fail(date.error());
  const std::string rel = day_note_rel(*date);
  if (auto inside = vault_store::resolve_in_vault(env.root, rel); !inside) return fail(inside.error());
  auto text = vault_store::vault_read_note(env.root, rel);
  if (!text) return json{{"exists", false}, {"path", rel}};
  return json{{"content", *text}, {"exists", true}, {"path", rel}};
}

Result<json> append_to_note(const ToolEnv& env, CliAccess, const json& args) {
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

Result<json> add_to_daily_note(const ToolEnv& env, CliAccess, const json& args) {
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

Result<json> complete_task(const ToolEnv& env, CliAccess, const json& args) {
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

// read_note passes its path alone.
Result<json> read_note(const ToolEnv& env, CliAccess access, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  return notes_action(env, access, "read", json{{"path", *path}});
}
Result<json> search_notes(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "search", args);
}
Result<json> create_note(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "create", args);
}
Result<json> update_note(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "update", args);
}
Result<json> create_folder(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "createFolder", args);
}
Result<json> rename_note(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "rename", args);
}
Result<json> move_note(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "move", args);
}
Result<json> delete_note(const ToolEnv& env, CliAccess access, const json& args) {
  return notes_action(env, access, "delete", args);
}

// --- The door -----------------------------------------------------------------------------------

std::vector<ToolDef> tool_catalogue() {
  std::vector<ToolDef> tools;
  for (const ToolEntry& t : tool_registry()) {
    tools.push_back(ToolDef{std::string(t.name), std::string(t.description), t.schema(), t.level});
  }
  return tools;
}

const std::vector<ToolDef>& shared_tool_catalogue() {
  static const std::vector<ToolDef> tools = tool_catalogue();
  return tools;
}

namespace {

// The refusals of call_tool that come before any tool runs; the tool's entry when none.
Result<const ToolEntry*> check_tool_call(const ToolEnv& env, CliAccess access, std::string_view name,
                                         const json& args) {
  const ToolEntry* tool = find_tool(name);
  if (tool == nullptr) return fail(AppError::invalid_input("unknown tool: " + std::string(name)));
  if (access == CliAccess::Off) {
    return fail(AppError::invalid_input("agent access to this vault is off — turn it on in Tamsel Settings"));
  }
  if (access < tool->level) {
    return fail(AppError::invalid_input(std::string(name) + " needs " + std::string(needed_level_word(tool->level)) +
                                        " access, but this vault allows " + std::string(access_word(access)) +
                                        " — change it in Tamsel Settings"));
  }
  if (auto inside = check_path_args(env.root, args, tool->paths); !inside) return fail(inside.error());
  return tool;
}

// --- The long listings as text ----------------------------------------------------------------
//
// The same bytes as value_to_pretty of the listing's value, an array of flat objects whose
// members come in name order: "[]" when empty; otherwise each object on a line of its own
// at two spaces, its members at four as `"name": value`. The text goes to the sink in pieces
// of a bounded size as it is made: a listing of a large vault is tens of megabytes, and
// memory that size, fresh from the system, costs more than writing the text.
class PrettyItemText {
 public:
  // Appends to `out`; `first` says whether the first item written is the listing's first.
  PrettyItemText(std::string& out, bool first) : out_(out), items_(first ? 0 : 1) {}

  void begin_item() {
    out_ += items_ == 0 ? "\n  {" : ",\n  {";
    ++items_;
    members_ = 0;
  }
  void member(std::string_view name) {
    out_ += members_++ == 0 ? "\n    " : ",\n    ";
    tamsel::json::append_string(out_, name);
    out_ += ": ";
  }
  void string(std::string_view value) { tamsel::json::append_string(out_, value); }
  template <class Int>
  void integer(Int value) {
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  void end_item() { out_ += "\n  }"; }
  // The listing's end: `any` says whether it had items.
  static std::string_view end(bool any) { return any ? "\n]" : "]"; }

 private:
  std::string& out_;
  std::size_t items_;
  std::size_t members_ = 0;
};

// A listing made on one thread, handed to the sink in pieces of a bounded size.
class PrettyItems {
 public:
  explicit PrettyItems(const TextSink& sink) : sink_(sink) {
    out_.reserve(kPieceBytes + kPieceBytes / 4);
    out_ += '[';
  }

  PrettyItemText& item() { return text_; }
  void end_item() {
    text_.end_item();
    any_ = true;
    if (out_.size() >= kPieceBytes) {
      sink_(out_);
      out_.clear();
    }
  }
  void finish() {
    out_ += PrettyItemText::end(any_);
    sink_(out_);
  }

 private:
  static constexpr std::size_t kPieceBytes = 64 * 1024;
  const TextSink& sink_;
  std::string out_;
  PrettyItemText text_{out_, true};
  bool any_ = false;
};

// The notes of the tree under `folder` ("" for all), depth first in tree order, as
// list_notes_walk takes them.
template <class Fn>
void for_each_listed_note(const std::vector<TreeNode>& nodes, std::string_view folder, const std::string& prefix,
                          Fn&& fn) {
  for (const TreeNode& node : nodes) {
    if (node.children) {
      for_each_listed_note(*node.children, folder, prefix, fn);
    } else if (folder.empty() || node.rel.starts_with(prefix)) {
      fn(node);
    }
  }
}

Result<void> write_list_notes_text(const ToolEnv& env, const json& args, const TextSink& sink) {
  auto tree = vault_store::list_note_tree_inside_vault(env.root);
  if (!tree) return fail(tree.error());
  const std::string folder_text = optional_str_arg(args, "folder");
  std::string_view folder = folder_text;
  while (folder.starts_with('/')) folder.remove_prefix(1);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const std::string prefix = std::string(folder) + "/";

  PrettyItems out(sink);
  PrettyItemText& item = out.item();
  for_each_listed_note(*tree, folder, prefix, [&](const TreeNode& node) {
    item.begin_item();
    item.member("modifiedMs");
    item.integer(node.modifiedMs);
    item.member("path");
    item.string(node.rel);
    item.member("title");
    item.string(node.name);
    out.end_item();
  });
  out.finish();
  return {};
}

// Tasks of a listing per piece of its text, and pieces made ahead of their writing per
// thread, at most: a large vault's listing is tens of megabytes, made on several threads,
// and only a few pieces of it are in memory at once, however the tasks lie in the notes.
constexpr std::size_t kTasksPerPiece = 256;
constexpr std::size_t kTaskPiecesAhead = 2;

Result<void> write_list_tasks_text(const ToolEnv& env, const TextSink& sink) {
  // The tasks come once every note is read, so a failure comes before any piece.
  auto listed = open_tasks::open_task_list_inside_vault(env.root);
  if (!listed) return fail(listed.error());
  const open_tasks::OpenTaskList& list = *listed;
  const std::size_t pieces = (list.tasks() + kTasksPerPiece - 1) / kTasksPerPiece;
  const std::size_t threads = vault_store::scan_threads(list.tasks());
  platform::make_in_order(
      pieces, threads, threads * kTaskPiecesAhead,
      [&](std::size_t piece, std::string& out) {
        if (piece == 0) out += '[';
        PrettyItemText item(out, piece == 0);
        const std::size_t from = piece * kTasksPerPiece;
        list.for_each(from, from + kTasksPerPiece, [&](const open_tasks::OpenTask& t) {
          item.begin_item();
          item.member("line");
          item.integer(t.line);
          item.member("rel");
          item.string(t.rel);
          item.member("text");
          item.string(t.text);
          item.member("title");
          item.string(t.title);
          item.end_item();
        });
      },
      sink);
  sink(pieces == 0 ? "[]" : PrettyItemText::end(true));
  return {};
}

// The backlinks as get_backlinks answers them, written straight from their records: a note
// that many notes link to has thousands, and a JSON value of them, built and then torn
// down, took longer than finding them.
constexpr std::size_t kBacklinksPieceBytes = 64 * 1024;

Result<void> write_backlinks_text(const ToolEnv& env, const json& args, const TextSink& sink) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto links = collect_backlinks_inside_vault(env.root, *path);
  if (!links) return fail(links.error());
  tamsel::json::Writer out(tamsel::json::Writer::Layout::Pretty);
  out.begin_array();
  for (const Backlink& b : *links) {
    out.begin_object();
    out.key("count");
    out.uint(b.count);
    out.key("rel");
    out.string(b.rel);
    out.key("snippets");
    out.begin_array();
    for (const std::string& snippet : b.snippets) out.string(snippet);
    out.end_array();
    out.key("title");
    out.string(b.title);
    out.end_object();
    if (out.text().size() >= kBacklinksPieceBytes) {
      sink(out.text());
      out.clear_text();
    }
  }
  out.end_array();
  sink(out.text());
  return {};
}

}  // namespace

Result<json> call_tool(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  Result<const ToolEntry*> tool = check_tool_call(env, access, name, args);
  if (!tool) return fail(tool.error());
  return (*tool)->handler(env, access, args);
}

Result<void> write_tool_text(const ToolEnv& env, CliAccess access, std::string_view name, const json& args,
                             const TextSink& sink) {
  Result<const ToolEntry*> tool = check_tool_call(env, access, name, args);
  if (!tool) return fail(tool.error());
  if ((*tool)->handler == &list_notes) return write_list_notes_text(env, args, sink);
  if ((*tool)->handler == &list_tasks) return write_list_tasks_text(env, sink);
  if ((*tool)->handler == &get_backlinks) return write_backlinks_text(env, args, sink);
  Result<json> value = (*tool)->handler(env, access, args);
  if (!value) return fail(value.error());
  sink(tamsel::json::value_to_pretty(*value));
  return {};
}

Result<std::string> call_tool_text(const ToolEnv& env, CliAccess access, std::string_view name, const json& args) {
  // The pieces are joined once their size is known: a text of megabytes grown piece by
  // piece would take several times its size in fresh memory.
  std::vector<std::string> pieces;
  std::size_t size = 0;
  if (auto written = write_tool_text(env, access, name, args,
                                     [&](std::string_view piece) {
                                       pieces.emplace_back(piece);
                                       size += piece.size();
                                     });
      !written) {
    return fail(written.error());
  }
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string text;
  text.reserve(size);
  for (std::string& piece : pieces) {
    text += piece;
    std::string().swap(piece);
  }
  return text;
}

Result<std::string> append_to_note_text(const ToolEnv& env, std::string_view rel, std::string_view text,
                                        std::optional<std::string_view> expected_rev) {
  if (auto inside = vault_store::resolve_in_vault(env.root, rel); !inside) return fail(inside.error());
  // Joined to the text the note holds under the write lock, so no other append is lost.
  std::string next;
  auto w = vault_store::vault_edit_note(
      env.root, rel,
      [&](std::string_view current) -> Result<std::optional<std::string>> {
        if (auto ok = vault_store::check_rev(rel, current, expected_rev); !ok) return fail(ok.error());
        next = join_appended_text(current, text);
        return next;
      },
      tool_write_origin(env), env.clock);
  if (!w) return fail(w.error());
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
