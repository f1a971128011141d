// Links between notes, and the notes that link to a given note.
//
// The first half gives the pieces every link feature shares: how a note is named for
// linking (its note key, note name and name key), the targets of wiki links ("[[target]]",
// "![[embed]]"), the destinations of Markdown links ("[text](dest)"), the note key a
// destination points at, and the percent-encoding of link paths. The link features read a
// note's text line by line as text::for_each_line (base/text.h) cuts it. They keep no state and never fail; each is one pass over the text it is handed and
// returns slices of it or new strings.
// Link paths are relative to the vault's notes folder, never to the linking note's folder.
//
// The second half finds the backlinks of a note: every other note with a line that links to
// it, read afresh from the vault on each call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"

namespace tamsel {

// --- Naming notes for links ------------------------------------------------------------------

// The text without a final ".md" in any ASCII case ("Plan.MD" -> "Plan", ".md" -> ""); any
// other text unchanged.
std::string_view strip_md_suffix(std::string_view text);

// A note's key: its rel without ".md", lower-cased (full Unicode mapping). Two texts name the
// same note when their keys are equal.
std::string note_key_of(std::string_view rel);

// A note's name: the part of its rel after the last '/', without ".md", case kept
// ("Projects/Alpha/Plan.md" -> "Plan").
std::string_view note_link_name(std::string_view rel);

// The note name lower-cased.
std::string name_key_of(std::string_view rel);

// Lower-casing shrinks a text at most fourfold (a character of up to four bytes becomes at
// least one), so a text more than this many times longer than a key never lower-cases to it
// and need not be lower-cased to tell: that keeps the wiki targets of "[[[[...x]]" linear.
inline constexpr std::size_t kLowerShrink = 4;

// --- Wiki links --------------------------------------------------------------------------

// The target of the wiki link whose "[[" stands at byte `open` of `text`: everything up to
// the first "]]" after it, cut at its first '|' (the alias), untrimmed. None without a "]]".
std::optional<std::string_view> wiki_link_target(std::string_view text, std::size_t open);

// One wiki link as the scan finds it: its "[[" at `open`, its target ending at `target_end`
// (the first '|' before the "]]", or the "]]"), and its "]]" at `close`.
struct WikiLinkSpan {
  std::size_t open = 0;
  std::size_t target_end = 0;
  std::size_t close = 0;
  friend bool operator==(const WikiLinkSpan&, const WikiLinkSpan&) = default;
};

// Every "[[" of the text from left to right, each search resuming right after the previous
// "[[" (so "[[a [[b]]" gives "a [[b" and "b", both closed by the same "]]"); the scan ends at
// the first "[[" without a "]]" after it. Linear in the text's length. Backlinks, the graph
// and link rewriting all read wiki links this way, so they agree on which lines link.
std::vector<WikiLinkSpan> wiki_link_spans(std::string_view text);
// The same spans handed to fn one by one, left to right, until fn returns true (then true).
// A line of a million openings makes no list of a million spans this way.
bool for_each_wiki_link_span(std::string_view text, const std::function<bool(const WikiLinkSpan& span)>& fn);

// The targets of those links, as wiki_link_target gives them.
std::vector<std::string_view> wiki_link_targets(std::string_view text);

// The same targets, each trimmed of white space. Openings that share a "]]" share the white
// space before it, which is measured once, so this stays linear too.
std::vector<std::string_view> trimmed_wiki_link_targets(std::string_view text);
// The same trimmed targets handed to fn one by one, until fn returns true (then true).
bool for_each_trimmed_wiki_link_target(std::string_view text, const std::function<bool(std::string_view target)>& fn);

// --- Markdown links ----------------------------------------------------------------------

// A byte range [start, end) of a text.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The raw destinations of the Markdown links of the text, in order: for every ']' directly
// followed by '(', the bytes after the '(' up to the ')' that balances it. The scan ends at a
// '(' that is never balanced. Code spans and fences are not recognised.
std::vector<ByteRange> markdown_destination_ranges(std::string_view text);

// The same destinations as texts, trimmed of white space.
std::vector<std::string_view> markdown_link_destinations(std::string_view text);

// The note path a destination points at: its first word without '<' and '>' at the ends,
// cut at '?' or '#', percent-decoded, with leading "./" and '/' removed; case and ".md" kept.
// None for an anchor ("#goals"), a destination with a scheme ("https:", "mailto:", "C:") or
// one that leaves nothing.
std::optional<std::string> note_link_path(std::string_view destination);

// The note key a destination points at: note_link_path without ".md", lower-cased.
std::optional<std::string> note_link_key(std::string_view destination);

// --- Percent coding and previews -------------------------------------------------------------

// The path with every byte of each '/'-separated piece percent-encoded except ASCII letters,
// digits and ! ' ( ) * - . _ ~ ("Project notes/Plan #1.md" -> "Project%20notes/Plan%20%231.md").
std::string encode_note_link_path(std::string_view path);

// A line as link lists preview it: trimmed, without leading heading, list and quote marks,
// at most 1000 characters followed by "…" when it had more.
std::string link_snippet(std::string_view line);

// --- Backlinks ---------------------------------------------------------------------------

// Whether the text lower-cased is `key` (a lower-cased text), as unicode::to_lower(text) ==
// key, without lower-casing: a text far longer than the key is refused at once and an ASCII
// one is compared byte by byte.
bool lowers_to_key(std::string_view text, std::string_view key);

// Whether the line links to the note whose note key is `full_key` (`name_key` being the
// part of it after its last '/'): a Markdown destination whose note key is the full key, or
// a wiki target that, trimmed, without ".md" and lower-cased, is the full key or the name
// key. Wiki targets are compared whole: "[[Plan#Goals]]" does not link to Plan.
bool line_links_to_note(std::string_view line, std::string_view full_key, std::string_view name_key);

// One Backlink for every note with a line that links to the note keyed `full_key`, in walk
// order; the note whose own key is `full_key` is skipped. Each note is read once (notes that
// are not UTF-8 count as empty); lines end at '\n', one '\r' before it dropped.
Result<std::vector<Backlink>> backlinks_walk(const std::filesystem::path& root, std::string_view full_key,
                                             std::string_view name_key);

// The notes that link to `rel` (used as text only: it need not exist), ordered by title
// case-insensitively, notes with equal titles in walk order. A Backlink's title is the
// linking note's file name before its last '.', its snippets those of its first three
// linking lines, its count the number of its linking lines.
Result<std::vector<Backlink>> collect_backlinks(const std::filesystem::path& root, std::string_view rel);
// collect_backlinks from the notes that resolve_in_vault accepts only, as agents are given
// them: judged as the walk goes, one look on disk per link met rather than per linking note.
Result<std::vector<Backlink>> collect_backlinks_inside_vault(const std::filesystem::path& root, std::string_view rel);

}  // namespace tamsel
