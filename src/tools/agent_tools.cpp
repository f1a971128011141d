/*
 * Carries out note operations named by an action word. A request passes through a fixed row of
 * refusals (resource, path arguments, unknown action, permission) before one handler reads the
 * remaining arguments, calls the layer below and shapes the answer as JSON. The handlers do not
 * look at the permission mode themselves, so they have to be reached through run_notes_action.
 * Errors from below are passed on as they are. Reads and writes answer a revision, which a later
 * update can send back as "expectedRev".
 */
#include "tools/agent_tools.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "tools/tool_def.h"
#include "diff/line_diff.h"
#include "records/analysis_records.h"
#include "records/json_codec.h"
#include "vault_store/vault_filters.h"
#include "records/vault_records.h"
#include "search/search.h"
#include "links/entry_moves.h"
#include "vault_store/layout.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/rev.h"

namespace tamsel::agent_tools {

namespace {

using nlohmann::json;
using cli::arg_member;
using cli::required_str_arg;
using cli::string_arg;
using cli::true_arg;

constexpr std::uint64_t kDefaultLimit = 20;
constexpr std::uint64_t kMaxLimit = 100;

// Any text, blank included; the empty text (the notes root) when absent or not a string.
std::string directory_arg(const json& args) { return string_arg(args, "directory").value_or(""); }

// Gives a usable limit for whatever was sent: 500 becomes 100 and 0 stays 0, while -1, 2.5 and "5"
// fall back to 20. A bad limit is therefore never an error.
std::uint64_t limit_arg(const json& args) {
  const json* v = arg_member(args, "limit");
  if (v == nullptr) return kDefaultLimit;
  if (v->is_number_unsigned()) return std::min(v->get<std::uint64_t>(), kMaxLimit);
  // A JSON value built from a signed C++ integer is stored as signed even when it is not negative,
  // so it needs its own branch. The sign is tested before the cast, since -1 would otherwise wrap
  // to a huge number and be cut to 100.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    return std::min(static_cast<std::uint64_t>(v->get<std::int64_t>()), kMaxLimit);
  }
  return kDefaultLimit;
}

// What an action demands of the permission mode: nothing, at least ReadWrite, or Full.
enum class Gate : std::uint8_t { None, Write, Full };

bool gate_allows(Gate gate, PermissionMode mode) {
  switch (gate) {
    case Gate::None: return true;
    case Gate::Write: return mode == PermissionMode::ReadWrite || mode == PermissionMode::Full;
    case Gate::Full: return mode == PermissionMode::Full;
  }
  // Reached only by a value outside the enum, which is refused.
  return false;
}

// Matches the word exactly, so "Read" has no gate and is reported as unknown. Actions that add or
// change content need Write; those that rename, move or remove an entry need Full.
std::optional<Gate> gate_of(std::string_view action) {
  if (action == "list" || action == "read" || action == "search") return Gate::None;
  if (action == "create" || action == "update" || action == "createFolder") return Gate::Write;
  if (action == "rename" || action == "move" || action == "delete") return Gate::Full;
  return std::nullopt;
}

Result<json> list_action(const std::filesystem::path& root) {
  auto tree = vault_store::list_note_tree(root);
  if (!tree) return fail(tree.error());
  // Filters the tree in place, so it has to run before the conversion to JSON.
  retain_nodes_inside_vault(root, *tree);
  return tamsel::json::to_value(*tree);
}

Result<json> read_action(const std::filesystem::path& root, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto text = vault_store::vault_read_note(root, *path);
  if (!text) return fail(text.error());
  // The revision is computed from the very text being answered, so the two belong together even if
  // the note changes right after the read.
  return json{{"content", *text}, {"rev", vault_store::note_rev(*text)}};
}

Result<json> search_action(const std::filesystem::path& root, const json& args) {
  auto query = required_str_arg(args, "query");
  if (!query) return fail(query.error());
  // The limit applies to the search itself and the filter runs afterwards, so the answer can hold
  // fewer hits than the limit although more matches exist.
  auto hits = run_text_search(root, *query, limit_arg(args));
  if (!hits) return fail(hits.error());
  retain_search_hits_inside_vault(root, *hits);
  json out = json::array();
  for (const SearchHit& hit : *hits) out.push_back(search_hit_to_value(hit));
  return out;
}

// Without "directory" the note goes to the notes root, and without "content" it is created empty.
// The revision comes from the content passed in, with no second read.
Result<json> create_action(const std::filesystem::path& root, const platform::Clock& /*clock*/,
                           const vault_store::WriteOrigin& origin, const json& args) {
  const std::string directory = directory_arg(args);
  auto title = required_str_arg(args, "title");
  if (!title) return fail(title.error());
  const std::string content = string_arg(args, "content").value_or("");
  // The note appears with its content whole, or not at all.
  auto rel = vault_store::vault_create_note(root, directory, *title, content, origin);
  if (!rel) return fail(rel.error());
  return json{{"path", *rel}, {"rev", vault_store::note_rev(content)}};
}

Result<json> update_action(const std::filesystem::path& root, const platform::Clock& clock,
                           const vault_store::WriteOrigin& origin, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto content = required_str_arg(args, "content");
  if (!content) return fail(content.error());
  const std::optional<std::string> expected = string_arg(args, "expectedRev");
  const bool dry_run = true_arg(args, "dryRun");

  // A dry run makes the same revision check as a real update but writes nothing. Its "rev" is that
  // of the current text, which stays in place, whereas a real update answers the revision of the
  // new content.
  if (dry_run) {
    auto current = vault_store::vault_read_note(root, *path);
    if (!current) return fail(current.error());
    if (auto ok = vault_store::check_rev(*path, *current, expected); !ok) return fail(ok.error());
    return json{{"diff", unified_diff(*current, *content)},
                {"dryRun", true},
                {"path", *path},
                {"rev", vault_store::note_rev(*current)}};
  }
  // The revision is checked on the text the write replaces, under the write lock.
  auto w = vault_store::vault_edit_note(
      root, *path,
      [&](std::string_view current) -> Result<std::optional<std::string>> {
        if (auto ok = vault_store::check_rev(*path, current, expected); !ok) return fail(ok.error());
        // The new content replaces the whole note; the current text serves only for the check and
        // is not merged in.
        return *content;
      },
      origin, clock);
  if (!w) return fail(w.error());
  return json{{"path", *path}, {"rev", vault_store::note_rev(*content)}};
}

Result<json> create_folder_action(const std::filesystem::path& root, const json& args) {
  const std::string directory = directory_arg(args);
  auto name = required_str_arg(args, "name");
  if (!name) return fail(name.error());
  auto rel = vault_store::vault_create_folder(root, directory, *name);
  if (!rel) return fail(rel.error());
  // Answers the rel given by the store rather than one put together from the arguments.
  return json{{"path", *rel}};
}

// Renaming and moving go through the links module instead of the vault store, and take no write
// origin.
Result<json> rename_action(const std::filesystem::path& root, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto title = required_str_arg(args, "title");
  if (!title) return fail(title.error());
  auto moved = links::vault_rename_entry(root, *path, *title);
  if (!moved) return fail(moved.error());
  return json{{"path", tamsel::json::to_value(*moved)}};
}

Result<json> move_action(const std::filesystem::path& root, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  // "directory" is optional here too, so {"path": "f/a.md"} alone asks for a move to the notes
  // root.
  const std::string directory = directory_arg(args);
  auto moved = links::vault_move_entry(root, *path, directory);
  if (!moved) return fail(moved.error());
  return json{{"path", tamsel::json::to_value(*moved)}};
}

Result<json> delete_action(const std::filesystem::path& root, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  if (auto r = vault_store::vault_trash_entry(root, *path); !r) return fail(r.error());
  return json{{"deleted", true}};
}

}  // namespace

// The order of the checks decides which error a caller sees: a path leading outside the vault is
// reported before an unknown action or a blocked one. A "path" that is not a string passes the
// path check and is refused later by the handler as missing.
Result<json> run_notes_action(const std::filesystem::path& root, const platform::Clock& clock,
                              const vault_store::WriteOrigin& origin, PermissionMode mode, NotesRequest request) {
  if (request.resource != "notes") return fail(AppError::invalid_input("unknown resource"));
  // Refers into the by-value request, which lives until the handler has returned.
  const json& args = request.args;
  if (auto inside = cli::check_path_args(root, args, kNotesPathArgs); !inside) return fail(inside.error());
  const std::string& action = request.action;
  const std::optional<Gate> gate = gate_of(action);
  if (!gate) return fail(AppError::invalid_input("unknown notes action: " + action));
  if (!gate_allows(*gate, mode)) return fail(AppError::invalid_input(action + " is blocked in the selected permission mode"));

  if (action == "list") return list_action(root);
  if (action == "read") return read_action(root, args);
  if (action == "search") return search_action(root, args);
  if (action == "create") return create_action(root, clock, origin, args);
  if (action == "update") return update_action(root, clock, origin, args);
  if (action == "createFolder") return create_folder_action(root, args);
  if (action == "rename") return rename_action(root, args);
  if (action == "move") return move_action(root, args);
  // Whatever gate_of accepts and no branch above takes ends up here, so an action added to gate_of
  // needs its own branch before this line or it would run as a delete.
  return delete_action(root, args);
}

Result<json> call_notes_action(const std::filesystem::path& root, const platform::Clock& clock,
                               const vault_store::WriteOrigin& origin, CliAccess access, std::string_view action,
                               json args) {
  NotesRequest request{"notes", std::string(action), std::move(args)};
  // PermissionMode has no value for "off", so this case is refused before a mode is chosen,
  // without looking at the paths or at whether the action exists.
  if (access == CliAccess::Off) {
    return fail(AppError::invalid_input(request.action + " is blocked in the selected permission mode"));
  }
  // Any level other than Full and ReadWrite falls to ReadOnly, the narrowest mode.
  const PermissionMode mode = access == CliAccess::Full        ? PermissionMode::Full
                              : access == CliAccess::ReadWrite ? PermissionMode::ReadWrite
                                                               : PermissionMode::ReadOnly;
  return run_notes_action(root, clock, origin, mode, std::move(request));
}

}  // namespace tamsel::agent_tools
