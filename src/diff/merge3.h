// Saving from the editor when the file may have changed on disk since the editor loaded it
// (most often an agent wrote it): the editor's changes and the disk's changes are merged
// line by line against the text the editor started from. Neither text is ever lost: when
// the two cannot be merged the editor's text is written and the disk's survives as the
// history snapshot that the write keeps of the text it replaces.
//
// Lines are cut by text::split_at_newlines (base/text.h), so LF and CRLF line ends and a final line
// break come through a merge unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"

namespace tamsel {

// How far back an agent's write of the note counts for naming it in the outcome.
inline constexpr std::int64_t kRecentWriterWindowMs = 1'800'000;

// One change of a side against the base: base lines [start, end) give way to `lines`
// (start == end for a pure insertion, `lines` empty for a pure deletion). The lines view
// the side's text.
struct LineHunk {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::string_view> lines;
  friend bool operator==(const LineHunk&, const LineHunk&) = default;
};

// The hunks that turn `base` into `side`, in base order and separated by at least one equal
// line; where the longest common subsequence leaves a choice, insertions come first. None
// when the changed middles (after the common first and last lines) exceed
// LcsTable::kMaxCells, which is too large to compare.
std::optional<std::vector<LineHunk>> line_lcs_diff(std::span<const std::string_view> base,
                                                   std::span<const std::string_view> side);

// The merge of own's and disk's changes to base, or none when they cannot be merged: a
// change of one side that touches or overlaps a different change of the other (changes on
// adjacent lines and insertions at the same place count), or a comparison too large to
// make. A change made the same way on both sides is applied once. When only one side
// changed, the result is that side.
std::optional<std::string> merge_three_way(std::string_view base, std::string_view own, std::string_view disk);

// Writes the editor's text `own` to the note `rel`, merging it with the file's text when
// that changed since `base` (the text the editor started from, if it has one):
//   saved  - own written as it is (no base, or the disk still holds base or already own, or
//            the file cannot be read); the ordinary snapshot rule applies;
//   merged - the merge written (the disk's text when the editor changed nothing);
//   kept   - the sides did not merge and own was written all the same.
// The two last keep the replaced disk text as a distinct snapshot and name the agent that
// wrote the note in the last kRecentWriterWindowMs, if any. A refused rel writes nothing;
// a failing write gives its error (NotFound when the file is gone).
Result<SaveOutcome> save_note_merged(const std::filesystem::path& root, std::string_view rel, std::string_view own,
                                     std::optional<std::string_view> base, const platform::Clock& clock);

}  // namespace tamsel
