#include "tools/section_tools.h"

#include <optional>
#include <string>

#include "diff/line_diff.h"
#include "records/analysis_records.h"
#include "markdown/sections.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/rev.h"

namespace tamsel::cli {
namespace {

using nlohmann::json;

constexpr std::string_view kGetOutline = "get_outline";
constexpr std::string_view kReadSection = "read_section";
constexpr std::string_view kEditSection = "edit_section";

Result<EditMode> parse_edit_mode(std::string_view mode) {
  if (mode.empty() || mode == "replace") return EditMode::Replace;
  if (mode == "append") return EditMode::Append;
  if (mode == "prepend") return EditMode::Prepend;
  return fail(AppError::invalid_input("mode must be replace, append or prepend"));
}

// The heading the call addresses: a usable `line` first, else the `heading` text.
Result<OutlineHeading> addressed_heading(const std::vector<OutlineHeading>& outline, const json& args) {
  const std::string heading = optional_str_arg(args, "heading");
  return find_heading(outline, heading, line_arg(args, "line"));
}

Result<json> edit_section(const ToolEnv& env, const std::string& path, const std::string& text,
                          const std::string& rev, const std::vector<OutlineHeading>& outline, const json& args) {
  const std::optional<std::string> expected = string_arg(args, "expectedRev");
  if (auto checked = vault_store::check_rev(path, text, expected); !checked) return fail(checked.error());

  auto heading = addressed_heading(outline, args);
  if (!heading) return fail(heading.error());
  auto mode = parse_edit_mode(optional_str_arg(args, "mode"));
  if (!mode) return fail(mode.error());

  // Replacing with nothing would wipe the section, so a replace has to say so with an
  // explicit (possibly empty) text; adding nothing is harmless and changes nothing.
  std::optional<std::string> content = string_arg(args, "content");
  if (!content) {
    if (*mode == EditMode::Replace) return fail(AppError::invalid_input("content is required"));
    content.emplace();
  }

  const std::string edited = edit_section_lines(text, *heading, *mode, *content);
  if (true_arg(args, "dryRun")) {
    return json{{"diff", unified_diff(text, edited)}, {"dryRun", true}, {"path", path}, {"rev", rev}};
  }
  if (edited != text) {
    if (auto written = vault_store::vault_write_note(env.root, path, edited, tool_write_origin(env), env.clock); !written) {
      return fail(written.error());
    }
  }
  return json{{"line", heading->line}, {"path", path}, {"rev", vault_store::note_rev(edited)}};
}

Result<json> run_section_tool(const ToolEnv& env, std::string_view name, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  // The dispatcher checks `path` too; checking here keeps the handler safe on its own.
  if (auto inside = vault_store::resolve_in_vault(env.root, *path); !inside) return fail(inside.error());
  auto text = vault_store::vault_read_note(env.root, *path);
  if (!text) return fail(text.error());
  const std::string rev = vault_store::note_rev(*text);
  const std::vector<OutlineHeading> outline = parse_outline(*text);

  if (name == kGetOutline) {
    json headings = json::array();
    for (const OutlineHeading& h : outline) headings.push_back(outline_heading_to_value(h));
    return json{{"headings", std::move(headings)}, {"path", *path}, {"rev", rev}};
  }
  if (name == kReadSection) {
    auto heading = addressed_heading(outline, args);
    if (!heading) return fail(heading.error());
    return json{{"content", section_text(*text, *heading)},
                {"level", heading->level},
                {"line", heading->line},
                {"path", *path},
                {"rev", rev}};
  }
  return edit_section(env, *path, *text, rev, outline, args);
}

}  // namespace

std::vector<ToolDef> section_tool_descriptors() {
  const json path = {{"type", "string"},
                     {"description", "Note path relative to the vault's notes folder, e.g. projects/app.md"}};
  const json heading = {{"type", "string"}, {"description", "The heading's text, without the #s (any case)"}};
  const json line = {
      {"type", "integer"},
      {"description", "The heading's line from get_outline; picks one when several headings share a name"}};

  const json outline_props = {{"path", path}};
  const json read_props = {{"path", path}, {"heading", heading}, {"line", line}};
  json edit_props = read_props;
  edit_props["content"] = {{"type", "string"}, {"description", "Markdown, without the heading"}};
  edit_props["mode"] = {{"type", "string"}, {"enum", json::array({"replace", "append", "prepend"})}};
  edit_props["expectedRev"] = {{"type", "string"},
                               {"description", "The rev you read; refused with a conflict if the note changed since"}};
  edit_props["dryRun"] = {{"type", "boolean"}, {"description", "Only return the diff the edit would make"}};

  std::vector<ToolDef> out;
  out.push_back(ToolDef{
      std::string(kGetOutline),
      "A note's headings with their level, line and size in lines, and the note's rev. Read this first for a long "
      "note, then read only the sections you need.",
      tool_input_schema(outline_props, {"path"}), CliAccess::ReadOnly});
  out.push_back(ToolDef{
      std::string(kReadSection),
      "Read one section of a note: the heading and everything under it up to the next heading of the same or a "
      "higher level (its subsections included). Returns the note's rev.",
      tool_input_schema(read_props, {"path"}), CliAccess::ReadOnly});
  out.push_back(ToolDef{
      std::string(kEditSection),
      "Edit one section of a note. mode replace (default) puts content under the kept heading in place of what was "
      "there; append adds it at the end of the section, after its subsections; prepend adds it right under the "
      "heading. Pass expectedRev from read_section or get_outline; dryRun returns the diff without writing.",
      tool_input_schema(edit_props, {"path", "content"}), CliAccess::ReadWrite});
  return out;
}

ToolAnswer handle_section_tool(const ToolEnv& env, std::string_view name, const nlohmann::json& args) {
  if (name != kGetOutline && name != kReadSection && name != kEditSection) return std::nullopt;
  return run_section_tool(env, name, args);
}

}  // namespace tamsel::cli
