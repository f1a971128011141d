// The text around an issue, for editing from the board: a window of the section that holds
// the issue's line (at most 80 lines before it and 160 after), and the write that puts an
// edited window back over the same lines, refused when the note changed since it was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"

namespace tamsel {

// Any line of the note gives a window; a line past the end is clamped for the window and
// returned unchanged in `line`.
Result<IssueContext> read_issue_context(const std::filesystem::path& root, std::string_view rel,
                                        std::uint64_t line);

// Replaces lines [start, end) by the content's lines (cut at every "\n"; start == end
// inserts before `start`) when the note's rev still equals `expected_rev` (a blank or absent
// one skips the check). Gives the rev of the text written. InvalidInput "the range is outside
// the note" for a bad range; Conflict for a changed note; nothing is written on failure.
Result<std::string> write_note_range(const std::filesystem::path& root, std::string_view rel, std::uint64_t start,
                                     std::uint64_t end, std::optional<std::string_view> expected_rev,
                                     std::string_view content, const platform::Clock& clock);

}  // namespace tamsel
