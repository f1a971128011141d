// Unlinked mentions: places where other notes name a note in plain text without linking to
// it, and turning one of them into a Markdown link.
//
// A mention is the note's name written in a line, letters compared by their lower-case
// mappings, as a whole word where the name begins or ends with an ASCII letter or digit, and
// outside wiki links, Markdown links, code spans and web addresses. Front matter and fenced
// code are never searched. Listing reads every note afresh; nothing is cached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "links/backlinks.h"
#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"

namespace tamsel {

// A title made ready to be searched for in many lines. Searching is linear in the line's
// length (a string search over the title's lower-case mappings, marked spans found once).
// Not for use on several threads at once: it remembers the lower-case mappings of the
// characters it met; copy it for each thread.
class MentionFinder {
 public:
  explicit MentionFinder(std::string_view title);

  // The byte range of the first mention of the title in the line, or none. An empty title
  // has no mentions.
  std::optional<ByteRange> find(std::string_view line);

  // False when no line of the text can hold a mention: the title, bound as find binds it,
  // occurs nowhere in the text, marked spans included.
  bool may_occur_in(std::string_view text);

 private:
  template <class OnMatch>
  bool for_each_match(std::string_view text, OnMatch on_match);
  char32_t key_of(char32_t cp);

  std::vector<char32_t> keys_;         // the title's characters, each by its lower-case mapping
  std::vector<std::size_t> fallback_;  // for each prefix of keys_, its longest proper border
  bool bound_start_ = false;           // the title begins with an ASCII letter or digit
  bool bound_end_ = false;             // the title ends with one
  std::vector<std::size_t> starts_;    // byte starts of the last characters searched, a ring
  std::array<bool, 256> may_begin_{};  // bytes at which a match may begin
  std::unordered_map<char32_t, char32_t> lowered_;  // keys of the non-ASCII characters met
};

// find_mention with a finder made for the one call.
std::optional<ByteRange> find_mention(std::string_view line, std::string_view title);

// The mentioning lines of one note's text.
struct MentionLines {
  std::vector<MentionLine> lines;  // the first `keep` of them: index and snippet
  std::uint64_t count = 0;         // all of them
};

// Goes through the text's lines (cut at '\n', trailing '\r's removed, a final '\n' giving a
// last empty line), skipping front matter (when the first line reads "---", up to a line
// reading "---" or "...", or to the end) and fenced code ("```" or "~~~" after leading white
// space flips a fence), and gives the lines the finder finds the title in.
MentionLines mention_line_filter(std::string_view text, MentionFinder& finder, std::size_t keep);

// The notes that mention `rel`'s note name (when it has at least two characters), the note
// itself and notes with its key left out, ordered by title case-insensitively, equal titles
// in walk order. Each note is read once; notes that are not UTF-8 count as empty.
Result<std::vector<UnlinkedMention>> find_unlinked_mentions(const std::filesystem::path& root, std::string_view rel);

// Turns the first mention of `target_rel`'s note name in line `line` of the note `rel` into
// "[mention](href)". The line must still be one the listing examines, with the snippet
// `text`; otherwise InvalidInput "the mention has changed since it was listed". An href that
// is blank or holds a line break is InvalidInput "invalid link target". The note is written
// through vault_write_note (keep off); on any error it is not changed.
Result<void> convert_mention_to_link(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                     std::string_view text, std::string_view target_rel, std::string_view href,
                                     const platform::Clock& clock);

}  // namespace tamsel
