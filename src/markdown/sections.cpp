/*
 * Treats a note as a vector of line views and a heading as a position in it: line is the 0-based
 * index of the heading, and lines is how many entries its section takes. parse_outline produces
 * these positions, find_heading chooses one, and section_text and edit_section_lines split the
 * text again and use them as direct indices without a bounds check. A heading is therefore tied to
 * the exact text it was parsed from, and after an edit the outline has to be parsed again before
 * the next one. The splitting drops a final newline, which edit_section_lines puts back.
 */
#include "markdown/sections.h"

#include <array>

#include "base/text.h"
#include "base/unicode.h"

namespace tamsel {
namespace {

bool is_table_row(std::string_view line) { return unicode::trim_start(line).starts_with('|'); }

// Whether an empty line goes between two lines that new content joins: not between two
// list items, nor between two table rows.
bool needs_separator(std::string_view a, std::string_view b) {
  // "- b" followed by "- c" stays one tight list, while "- b" followed by "Text", or by a table
  // row, gets the empty line.
  if (is_list_item(a) && is_list_item(b)) return false;
  if (is_table_row(a) && is_table_row(b)) return false;
  return true;
}

// "#" run of a heading line: its level 1..6, and the rest after it; none when the line
// (already without up to three spaces) is no heading.
struct HeadingStart {
  std::uint8_t level;
  std::string_view rest;
};
std::optional<HeadingStart> heading_start(std::string_view s) {
  // Counting goes on to seven so that a run that is too long can be told from a valid run of six.
  std::size_t n = 0;
  while (n < s.size() && n < 7 && s[n] == '#') ++n;
  if (n < 1 || n > 6) return std::nullopt;
  // Marks that end the line still count, so a bare "#" is a heading with an empty title; "#tag" is
  // not one.
  if (n < s.size() && s[n] != ' ' && s[n] != '\t') return std::nullopt;
  return HeadingStart{static_cast<std::uint8_t>(n), s.substr(n)};
}

// Closing marks go even when no space stands before them: " Plan ##" becomes "Plan" and " Step 3#"
// becomes "Step 3".
std::string heading_title(std::string_view rest) {
  std::string_view t = unicode::trim(rest);
  while (!t.empty() && t.back() == '#') t.remove_suffix(1);
  return std::string(unicode::trim_end(t));
}

// The fence character a line opens or closes ('`' or '~'), or 0.
char fence_char(std::string_view line) {
  const std::string_view rest = unicode::trim_start(line);
  // The size difference is the number of bytes trimmed from the front; with four or more the line
  // is not a fence.
  if (line.size() - rest.size() > 3) return 0;
  if (rest.starts_with("```")) return '`';
  if (rest.starts_with("~~~")) return '~';
  return 0;
}

// Applied to both the wanted text and the titles, so "## plan" and "Plan" meet as "plan". The
// second trim removes the space that the marks leave behind.
std::string normalize_heading_text(std::string_view text) {
  std::string_view t = unicode::trim(text);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  return unicode::to_lower(unicode::trim(t));
}

}  // namespace

std::vector<std::string_view> split_note_lines(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text::split_at_newlines(text);
}

std::optional<std::size_t> front_matter_end(const std::vector<std::string_view>& lines) {
  if (lines.size() < 2 || unicode::trim_end(lines[0]) != "---") return std::nullopt;
  // Starts at 1 so that the opening line cannot close itself.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view t = unicode::trim_end(lines[i]);
    if (t == "---" || t == "...") return i;
  }
  return std::nullopt;
}

bool is_list_item(std::string_view line) {
  const std::string_view t = unicode::trim_start(line);
  if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ")) return true;
  // The first ". " must have only digits before it. In "1.5. x" it is found at index 3, and the
  // dot at index 1 then fails the digit test.
  const std::size_t dot = t.find(". ");
  if (dot == std::string_view::npos || dot == 0) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

std::vector<OutlineHeading> parse_outline(std::string_view text) {
  const std::vector<std::string_view> lines = split_note_lines(text);
  std::vector<OutlineHeading> out;
  std::size_t first = 0;
  // Skipping by index rather than cutting the text keeps the heading positions relative to the
  // whole note.
  if (auto end = front_matter_end(lines)) first = *end + 1;

  char fence = 0;
  for (std::size_t n = first; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (const char f = fence_char(line)) {
      // Only the character that opened the fence closes it: a "~~~" line inside a "```" block
      // leaves the state as it is, and headings after it stay hidden.
      if (fence == 0) {
        fence = f;
      } else if (fence == f) {
        fence = 0;
      }
      continue;
    }
    if (fence != 0) continue;
    std::string_view s = line;
    // A fourth space would stay in front, and heading_start then finds no mark.
    for (int i = 0; i < 3 && s.starts_with(' '); ++i) s.remove_prefix(1);
    if (s.empty()) continue;
    auto start = heading_start(s);
    if (!start) continue;
    // The size is 0 until the walk below fills it in.
    out.push_back(OutlineHeading{start->level, heading_title(start->rest), n, 0});
  }

  // Walk back: next_end[L] is the line of the nearest later heading of level L or less.
  std::array<std::uint64_t, 7> next_end;
  // A heading with no later one of its rank or higher runs to the end of the note. Slot 0 is
  // unused.
  next_end.fill(lines.size());
  for (std::size_t i = out.size(); i-- > 0;) {
    OutlineHeading& h = out[i];
    // The size must be read before the slots are overwritten. For "# A", "## B", "x", "# C": C
    // gets 4 - 3 = 1 and sets slots 1 to 6 to 3; B gets 3 - 1 = 2 and sets slots 2 to 6 to 1; A
    // still reads 3 in slot 1 and gets 3.
    h.lines = next_end[h.level] - h.line;
    for (std::size_t level = h.level; level <= 6; ++level) next_end[level] = h.line;
  }
  return out;
}

Result<OutlineHeading> find_heading(const std::vector<OutlineHeading>& outline, std::optional<std::string_view> text,
                                    std::optional<std::uint64_t> line) {
  if (line) {
    for (const OutlineHeading& h : outline) {
      if (h.line == *line) return h;
    }
    return fail(AppError::not_found("no heading at line " + std::to_string(*line) +
                                    "; call get_outline for the headings"));
  }
  const std::string_view wanted = text ? unicode::trim(*text) : std::string_view();
  // Only blank text is refused. A lone "#" passes, and its empty key matches headings without a
  // title.
  if (wanted.empty()) return fail(AppError::invalid_input("heading or line is required"));

  const std::string key = normalize_heading_text(wanted);
  std::vector<const OutlineHeading*> matches;
  for (const OutlineHeading& h : outline) {
    if (normalize_heading_text(h.title) == key) matches.push_back(&h);
  }
  if (matches.empty()) {
    return fail(AppError::not_found("no heading \"" + std::string(wanted) + "\"; call get_outline for the headings"));
  }
  // An ambiguous text is refused rather than resolved to the first match; the numbers listed can
  // be passed back as line.
  if (matches.size() > 1) {
    std::string numbers;
    for (const OutlineHeading* h : matches) {
      if (!numbers.empty()) numbers += ", ";
      numbers += std::to_string(h->line);
    }
    return fail(AppError::invalid_input("more than one heading \"" + std::string(wanted) + "\" (lines " + numbers +
                                        "); pass line to pick one"));
  }
  return *matches.front();
}

std::string section_text(std::string_view text, const OutlineHeading& heading) {
  const std::vector<std::string_view> lines = split_note_lines(text);
  const std::size_t end = heading.line + heading.lines;
  return text::join_lines({lines.begin() + static_cast<std::ptrdiff_t>(heading.line),
                     lines.begin() + static_cast<std::ptrdiff_t>(end)});
}

std::string edit_section_lines(std::string_view text, const OutlineHeading& heading, EditMode mode,
                               std::string_view content) {
  const bool final_newline = text.ends_with('\n');
  const std::vector<std::string_view> lines = split_note_lines(text);
  const std::size_t head = heading.line;
  const std::size_t end = heading.line + heading.lines;

  std::vector<std::string_view> added;
  // Blank content leaves added empty: Replace then clears the body, and the other modes copy the
  // lines unchanged unless the body is blank too.
  if (!unicode::is_blank(content)) {
    // Outer newlines go because the spacing is decided below; spaces at the edges are content and
    // stay.
    std::string_view c = content;
    while (c.starts_with('\n')) c.remove_prefix(1);
    while (c.ends_with('\n')) c.remove_suffix(1);
    added = text::split_at_newlines(c);
  }

  // The body's first and last non-blank lines; none when it is empty or blank.
  std::size_t first_text = end;
  std::size_t last_text = end;
  for (std::size_t i = head + 1; i < end; ++i) {
    if (unicode::is_blank(lines[i])) continue;
    if (first_text == end) first_text = i;
    last_text = i;
  }
  // With no text to join, the new content is spaced like a replaced body. This also ensures that
  // first_text and last_text are valid indices in the other two cases.
  if (first_text == end) mode = EditMode::Replace;

  std::vector<std::string_view> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head + 1));
  auto copy = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) out.push_back(lines[i]);
  };
  auto add_new = [&] { out.insert(out.end(), added.begin(), added.end()); };

  switch (mode) {
    case EditMode::Replace:
      if (!added.empty()) {
        out.push_back("");
        add_new();
      }
      // Keeps the next heading apart even when the body was emptied; at the end of the note no
      // blank line is added.
      if (end < lines.size()) out.push_back("");
      break;
    case EditMode::Prepend:
      copy(head + 1, first_text);
      add_new();
      if (!added.empty() && needs_separator(added.back(), lines[first_text])) out.push_back("");
      copy(first_text, end);
      break;
    case EditMode::Append:
      // New lines go right after the last text, which may lie in a subsection, and the blank lines
      // that ended the section stay behind them.
      copy(head + 1, last_text + 1);
      if (!added.empty() && needs_separator(lines[last_text], added.front())) out.push_back("");
      add_new();
      copy(last_text + 1, end);
      break;
  }
  copy(end, lines.size());

  std::string result = text::join_lines(out);
  if (final_newline) result += '\n';
  return result;
}

}  // namespace tamsel
