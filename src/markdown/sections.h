// Outlines and heading sections of a note's text.
//
// parse_outline finds the "#" headings (front matter and fenced code skipped), each with
// the size of the section it opens: its own line up to the next heading of the same or a
// higher rank. find_heading picks one heading by its text or its line; section_text gives a
// section's text; edit_section_lines rewrites one section (replace its body, add to its end,
// or add right under its heading) and gives the whole new text. All pure functions: reading
// the note, checking its rev and writing it back are the callers' work, and the heading
// passed in must come from parse_outline of the same text.
//
// Lines here: one final "\n" is removed, the rest is cut at every "\n", "\r" staying on its
// line; so "a\nb\n" and "a\nb" both have two lines and the empty text has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"

namespace tamsel {

enum class EditMode : std::uint8_t { Replace, Append, Prepend };

// The note's lines: the text without one final "\n", cut by text::split_at_newlines
// (base/text.h), so "\r" stays on its line and the empty text is one empty line. The views
// point into `text`.
std::vector<std::string_view> split_note_lines(std::string_view text);

// The index of the line that closes the front matter: the first line is "---" and a later
// one "---" or "..." (each with trailing white space removed). None without front matter.
std::optional<std::size_t> front_matter_end(const std::vector<std::string_view>& lines);

std::vector<OutlineHeading> parse_outline(std::string_view text);

// By line when one is given (whatever the text says), else by the text compared without
// leading "#", surrounding white space and case. NotFound or InvalidInput, with messages
// that point the agent to get_outline.
Result<OutlineHeading> find_heading(const std::vector<OutlineHeading>& outline, std::optional<std::string_view> text,
                                    std::optional<std::uint64_t> line);

// The section's lines joined with "\n", without a final "\n".
std::string section_text(std::string_view text, const OutlineHeading& heading);

std::string edit_section_lines(std::string_view text, const OutlineHeading& heading, EditMode mode,
                               std::string_view content);

// After leading white space: "- ", "* ", "+ ", or digits and then ". ".
bool is_list_item(std::string_view line);

}  // namespace tamsel
