// Fuzzes the two line scanners of note texts, the task-line parser (parse_issues) and the
// outline parser (parse_outline), with arbitrary bytes, together with the section
// functions that work on the outline's headings.
//
// Besides crashes and sanitizer reports, it aborts when a result breaks what the parsers
// promise:
// - issues come in strictly increasing line order, each on a line of the text that is a
//   task line with the issue's text, and nested no deeper than the issues before it;
// - headings come in strictly increasing line order with a level from 1 to 6, and each
//   section lies inside the text, ends at a heading of the same or higher rank (or the
//   end) and holds its subsections;
// - find_heading by line gives that heading back, and a section edited with blank content
//   in replace mode keeps every line before the heading.
// The harness itself stays linear in the input: it checks every issue and heading against
// its own line, and runs the per-heading functions on a few headings only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/issues.h"
#include "markdown/sections.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "markdown_parse_fuzz: %s\n", what);
  std::abort();
}

// Lines cut at every "\n", a final "\n" leaving an empty last line (the task parser's cut).
std::vector<std::string_view> all_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

void check_issues(std::string_view text) {
  const std::vector<std::string_view> lines = all_lines(text);
  const std::vector<tamsel::Issue> issues = tamsel::parse_issues("fuzz.md", text);
  std::uint64_t next_line = 0;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const tamsel::Issue& issue = issues[i];
    if (issue.line < next_line || issue.line >= lines.size()) fault("issue line out of order or outside the text");
    next_line = issue.line + 1;
    const auto task = tamsel::parse_task_line(lines[issue.line]);
    if (!task) fault("issue on a line that is no task line");
    if (task->text != issue.text || task->status != issue.status) fault("issue differs from its line");
    if (issue.depth > i) fault("issue nested deeper than the issues before it");
    if (issue.rel != "fuzz.md") fault("issue carries another rel");
  }
}

void check_outline(std::string_view text) {
  const std::vector<std::string_view> lines = tamsel::split_note_lines(text);
  const std::vector<tamsel::OutlineHeading> outline = tamsel::parse_outline(text);
  // The level of the heading on each line, 0 for other lines.
  std::vector<std::uint8_t> level_at(lines.size() + 1, 0);
  for (const tamsel::OutlineHeading& h : outline) {
    if (h.line < lines.size()) level_at[h.line] = h.level;
  }
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const tamsel::OutlineHeading& h = outline[i];
    if (h.level < 1 || h.level > 6) fault("heading level outside 1..6");
    if (i > 0 && h.line <= outline[i - 1].line) fault("headings out of order");
    if (h.lines < 1 || h.line + h.lines > lines.size()) fault("section outside the text");
    const std::uint64_t end = h.line + h.lines;
    // It ends at the end of the note or at a heading of the same or a higher rank ...
    if (end < lines.size() && (level_at[end] == 0 || level_at[end] > h.level)) {
      fault("section does not end at a heading of its rank");
    }
    if (i + 1 < outline.size()) {
      const tamsel::OutlineHeading& next = outline[i + 1];
      // ... which is the next heading when that one has such a rank, and otherwise its
      // subsections lie inside it.
      if (next.level <= h.level && end != next.line) fault("section runs past the next heading of its rank");
      if (next.level > h.level && end < next.line + next.lines) fault("subsection runs past its section");
    } else if (end != lines.size()) {
      fault("last section does not reach the end");
    }
  }

  const std::size_t picks[] = {0, outline.size() / 2, outline.size() - 1};
  for (std::size_t pick : picks) {
    if (pick >= outline.size()) continue;
    const tamsel::OutlineHeading& h = outline[pick];
    const auto by_line = tamsel::find_heading(outline, std::nullopt, h.line);
    if (!by_line || *by_line != h) fault("find_heading by line missed its heading");
    (void)tamsel::find_heading(outline, h.title, std::nullopt);

    const std::string section = tamsel::section_text(text, h);
    if (text.find(section) == std::string_view::npos) fault("section text is not part of the note");

    const std::string edited = tamsel::edit_section_lines(text, h, tamsel::EditMode::Replace, "");
    const std::vector<std::string_view> edited_lines = tamsel::split_note_lines(edited);
    if (edited_lines.size() <= h.line) fault("edit lost the lines before the heading");
    for (std::size_t k = 0; k <= h.line; ++k) {
      if (edited_lines[k] != lines[k]) fault("edit changed a line before the section");
    }
    (void)tamsel::edit_section_lines(text, h, tamsel::EditMode::Append, "- a\n| b |");
    (void)tamsel::edit_section_lines(text, h, tamsel::EditMode::Prepend, "\n\n1. x\n\n");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_issues(text);
  check_outline(text);
  return 0;
}
