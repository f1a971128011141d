#include "diff/merge3.h"

#include <algorithm>

#include "agents/agent_log.h"
#include "base/text.h"
#include "diff/line_diff.h"
#include "platform/file_io.h"
#include "records/orderings.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"

namespace tamsel {

std::optional<std::vector<LineHunk>> line_lcs_diff(std::span<const std::string_view> base,
                                                   std::span<const std::string_view> side) {
  const CommonEnds ends = common_ends(base, side);
  const std::span<const std::string_view> a = base.subspan(ends.prefix, base.size() - ends.prefix - ends.suffix);
  const std::span<const std::string_view> b = side.subspan(ends.prefix, side.size() - ends.prefix - ends.suffix);
  const std::optional<LcsTable> table = LcsTable::build(a, b);
  if (!table) return std::nullopt;

  std::vector<LineHunk> hunks;
  std::optional<LineHunk> open;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && table->same(i, j)) {
      if (open) hunks.push_back(std::move(*open));
      open.reset();
      ++i;
      ++j;
      continue;
    }
    if (!open) open = LineHunk{ends.prefix + i, ends.prefix + i, {}};
    // On a tie the side's line is taken first (the unified diff deletes first instead);
    // that choice decides which of equally long alignments the hunks follow.
    const bool take_base_line =
        j == b.size() || (i < a.size() && table->at(i, j + 1) < table->at(i + 1, j));
    if (take_base_line) {
      ++open->end;
      ++i;
    } else {
      open->lines.push_back(b[j++]);
    }
  }
  if (open) hunks.push_back(std::move(*open));
  return hunks;
}

namespace {

bool overlap(const LineHunk& a, const LineHunk& b) { return a.start <= b.end && b.start <= a.end; }

// The hunks of both sides that go into the merge, in base order; none when a change of one
// side meets a different change of the other.
std::optional<std::vector<const LineHunk*>> accepted_hunks(const std::vector<LineHunk>& own,
                                                           const std::vector<LineHunk>& disk) {
  std::vector<const LineHunk*> accepted;
  for (const LineHunk& a : own) {
    for (const LineHunk& b : disk) {
      if (b.start > a.end) break;  // the disk hunks are in base order: none further can meet a
      if (!overlap(a, b)) continue;
      if (b != a) return std::nullopt;
      break;
    }
    accepted.push_back(&a);
  }
  for (const LineHunk& b : disk) {
    const bool same_as_own = std::ranges::any_of(own, [&b](const LineHunk& a) { return a == b; });
    if (!same_as_own) accepted.push_back(&b);
  }
  std::ranges::stable_sort(accepted, [](const LineHunk* x, const LineHunk* y) {
    return records::line_hunk_less(x->start, x->end, y->start, y->end);
  });
  return accepted;
}

}  // namespace

std::optional<std::string> merge_three_way(std::string_view base, std::string_view own, std::string_view disk) {
  if (disk == own || disk == base) return std::string(own);
  if (own == base) return std::string(disk);

  const std::vector<std::string_view> base_lines = text::split_at_newlines(base);
  const std::vector<std::string_view> own_lines = text::split_at_newlines(own);
  const std::vector<std::string_view> disk_lines = text::split_at_newlines(disk);
  const std::optional<std::vector<LineHunk>> own_hunks = line_lcs_diff(base_lines, own_lines);
  if (!own_hunks) return std::nullopt;
  const std::optional<std::vector<LineHunk>> disk_hunks = line_lcs_diff(base_lines, disk_lines);
  if (!disk_hunks) return std::nullopt;
  const std::optional<std::vector<const LineHunk*>> hunks = accepted_hunks(*own_hunks, *disk_hunks);
  if (!hunks) return std::nullopt;

  std::vector<std::string_view> merged;
  merged.reserve(own_lines.size() + disk_lines.size());
  std::size_t at = 0;
  for (const LineHunk* hunk : *hunks) {
    merged.insert(merged.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(at),
                  base_lines.begin() + static_cast<std::ptrdiff_t>(hunk->start));
    merged.insert(merged.end(), hunk->lines.begin(), hunk->lines.end());
    at = hunk->end;
  }
  merged.insert(merged.end(), base_lines.begin() + static_cast<std::ptrdiff_t>(at), base_lines.end());
  return text::join_lines(merged);
}

Result<SaveOutcome> save_note_merged(const std::filesystem::path& root, std::string_view rel, std::string_view own,
                                     std::optional<std::string_view> base, const platform::Clock& clock) {
  const Result<std::filesystem::path> path = vault_store::resolve_rel(root, rel);
  if (!path) return fail(path.error());

  // Whether the disk changed is decided on the text the write replaces: the disk is read,
  // merged and written under one hold of the write lock.
  auto lock = vault_store::VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  const auto write = [&](std::string_view text, bool keep) {
    return vault_store::vault_replace_note(
        *lock, root, rel,
        [text](std::optional<std::string_view>) -> Result<std::optional<std::string>> { return std::string(text); },
        vault_store::WriteOrigin{.keep = keep}, clock);
  };

  // A file that cannot be read (gone, not UTF-8, no access) is simply overwritten: the
  // write below then succeeds or fails by its own rules. Bytes that are not UTF-8 were put
  // there by another program and never shown in the editor: they are kept as a distinct
  // snapshot, which the next save's rolling snapshot cannot overwrite.
  const Result<std::string> disk = platform::read_text_file(*path);
  if (!disk || !base || *disk == *base || *disk == own) {
    const bool foreign_bytes = !disk && disk.error().io_error() != nullptr &&
                               *disk.error().io_error() == IoError::invalid_utf8();
    if (Result<void> written = write(own, foreign_bytes); !written) return fail(written.error());
    return SaveOutcome{SaveOutcome::Kind::Saved, {}, std::nullopt};
  }

  // The disk changed under the editor: whatever is written now, the replaced text is kept
  // as a distinct snapshot, so it can be found in the history however the merge goes.
  std::optional<std::string> by = agent_log::recent_agent_writer(root, rel, kRecentWriterWindowMs, clock);
  std::optional<std::string> merged = merge_three_way(*base, own, *disk);
  const std::string_view text = merged ? std::string_view(*merged) : own;
  if (Result<void> written = write(text, true); !written) return fail(written.error());
  if (merged) return SaveOutcome{SaveOutcome::Kind::Merged, std::move(*merged), std::move(by)};
  return SaveOutcome{SaveOutcome::Kind::Kept, {}, std::move(by)};
}

}  // namespace tamsel
