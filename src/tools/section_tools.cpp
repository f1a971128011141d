#include "tools/section_tools.h"

#include <optional>
#include <string>

#include "diff/line_diff.h"
#include "records/analysis_records.h"
#include "markdown/sections.h"
#include "vault_store/notes.h"
#include "vault_store/rev.h"

namespace tamsel::cli {
namespace {

using nlohmann::json;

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

// The edit of edit_section, on the note the tool has read.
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

// What every section tool starts from: the note `path` names, as the caller sent it, with
// its text, rev and outline.
struct SectionNote {
  std::string path;
  std::string text;
  std::string rev;
  std::vector<OutlineHeading> outline;
};

Result<SectionNote> read_section_note(const ToolEnv& env, const json& args) {
  auto path = required_str_arg(args, "path");
  if (!path) return fail(path.error());
  auto text = vault_store::vault_read_note(env.root, *path);
  if (!text) return fail(text.error());
  const std::string rev = vault_store::note_rev(*text);
  std::vector<OutlineHeading> outline = parse_outline(*text);
  return SectionNote{std::move(*path), std::move(*text), rev, std::move(outline)};
}

}  // namespace

Result<json> get_outline(const ToolEnv& env, CliAccess, const json& args) {
  auto note = read_section_note(env, args);
  if (!note) return fail(note.error());
  json headings = json::array();
  for (const OutlineHeading& h : note->outline) headings.push_back(outline_heading_to_value(h));
  return json{{"headings", std::move(headings)}, {"path", note->path}, {"rev", note->rev}};
}

Result<json> read_section(const ToolEnv& env, CliAccess, const json& args) {
  auto note = read_section_note(env, args);
  if (!note) return fail(note.error());
  auto heading = addressed_heading(note->outline, args);
  if (!heading) return fail(heading.error());
  return json{{"content", section_text(note->text, *heading)},
              {"level", heading->level},
              {"line", heading->line},
              {"path", note->path},
              {"rev", note->rev}};
}

Result<json> edit_section(const ToolEnv& env, CliAccess, const json& args) {
  auto note = read_section_note(env, args);
  if (!note) return fail(note.error());
  return edit_section(env, note->path, note->text, note->rev, note->outline, args);
}

}  // namespace tamsel::cli
