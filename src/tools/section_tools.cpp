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
  // The edit of one text of the note: the edited text and the heading it addresses. A write
  // computes it again, under the write lock, from the text it replaces.
  struct Edit {
    std::string edited;
    OutlineHeading heading;
  };
  const auto edit_of = [&](std::string_view current, const std::vector<OutlineHeading>& headings) -> Result<Edit> {
    if (auto checked = vault_store::check_rev(path, current, expected); !checked) return fail(checked.error());

    auto heading = addressed_heading(headings, args);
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
    return Edit{edit_section_lines(current, *heading, *mode, *content), *heading};
  };

  if (true_arg(args, "dryRun")) {
    auto edit = edit_of(text, outline);
    if (!edit) return fail(edit.error());
    return json{{"diff", unified_diff(text, edit->edited)}, {"dryRun", true}, {"path", path}, {"rev", rev}};
  }
  std::optional<Edit> done;
  auto written = vault_store::vault_edit_note(
      env.root, path,
      [&](std::string_view current) -> Result<std::optional<std::string>> {
        auto edit = edit_of(current, current == text ? outline : parse_outline(current));
        if (!edit) return fail(edit.error());
        done = std::move(*edit);
        if (done->edited == current) return std::nullopt;  // nothing changes: nothing is written
        return done->edited;
      },
      tool_write_origin(env), env.clock);
  if (!written) return fail(written.error());
  return json{{"line", done->heading.line}, {"path", path}, {"rev", vault_store::note_rev(done->edited)}};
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
