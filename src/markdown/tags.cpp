/*
 * Collects tags from one text and, built on that, from the notes of a vault. extract_tags gathers
 * views of the tags as written, first from the front matter and then from the lines outside
 * fences, and TagList turns them into lower-cased strings without repeats; the views point into
 * the text, so this happens before it returns. tags_walk runs extract_tags on the scanned notes
 * and passes the lists to an action. count_tags and find_notes_with_tag are two such actions over
 * the "notes" folder, each filling a local container that is sorted at the end.
 */
#include "markdown/tags.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "records/orderings.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"
#include "vault_store/paths.h"
#include "vault_store/walk.h"

namespace tamsel {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_tag_char(char32_t cp) {
  // ASCII is decided here without a Unicode lookup.
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '-' ||
           cp == '/' || cp == '_';
  }
  return unicode::is_alphabetic(cp) || unicode::is_numeric(cp);
}

// The character that ends at byte `end` (> 0). Ill-formed bytes read as U+FFFD.
char32_t char_before(std::string_view text, std::size_t end) {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return last;
  // Steps back over continuation bytes (10xxxxxx), at most to four bytes before end, then decodes
  // forward. For "é" (C3 A9) it goes from A9 to C3 and the decoding stops exactly at end. For "a"
  // and then a stray A9 it starts at "a" and stops one byte short, which gives U+FFFD.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  const char32_t cp = unicode::decode_next(text, pos);
  return pos == end ? cp : U'\uFFFD';
}

// Calls fn(line) for each line: cut at '\n', without "\n" or "\r\n".
template <class Fn>
void for_each_line(std::string_view text, Fn fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == npos) {
      fn(text.substr(start));
      return;
    }
    std::size_t line_end = end;
    // The first test matters when the text begins with a newline: line_end is 0 there, and
    // line_end - 1 would wrap around.
    if (line_end > start && text[line_end - 1] == '\r') --line_end;
    fn(text.substr(start, line_end - start));
    start = end + 1;
  }
}

// Removes runs of either quote character at both ends, paired or not; an item of quotes alone
// becomes empty and its callers drop it.
std::string_view strip_quotes(std::string_view item) {
  const std::size_t first = item.find_first_not_of("\"'");
  if (first == npos) return {};
  return item.substr(first, item.find_last_not_of("\"'") + 1 - first);
}

// The tags of the front matter, as written (not lower-cased yet).
void front_matter_tags(std::string_view text, std::vector<std::string_view>& out) {
  if (unicode::trim_end(text.substr(0, text.find('\n'))) != "---") return;
  bool first = true;
  bool ended = false;
  bool list_mode = false;
  for_each_line(text, [&](std::string_view raw) {
    // The opening "---" must be skipped, or it would be taken for the closing one below.
    if (first || ended) {
      first = false;
      return;
    }
    const std::string_view line = unicode::trim(raw);
    if (line == "---") {
      ended = true;
    } else if (line.starts_with("tags:")) {
      std::string_view rest = unicode::trim(line.substr(5));
      // Nothing after the colon means that the items follow on their own lines; a value on the
      // same line ends an earlier list.
      list_mode = rest.empty();
      if (list_mode) return;
      // Brackets are optional, so "tags: a, b" and "tags: [a, b]" give the same items.
      const std::size_t open = rest.find_first_not_of('[');
      rest = open == npos ? std::string_view{} : rest.substr(open);
      const std::size_t close = rest.find_last_not_of(']');
      rest = close == npos ? std::string_view{} : rest.substr(0, close + 1);
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = rest.find(',', start);
        // For the last item comma is npos, and substr cuts the oversized count down to the rest.
        // An item may contain spaces: a, "b c" gives a and b c.
        const std::string_view item = strip_quotes(unicode::trim(rest.substr(start, comma - start)));
        if (!item.empty()) out.push_back(item);
        if (comma == npos) break;
        start = comma + 1;
      }
    } else if (list_mode) {
      if (line.starts_with("- ")) {
        const std::string_view item = strip_quotes(unicode::trim(line.substr(2)));
        if (!item.empty()) out.push_back(item);
      } else if (!line.empty()) {
        // Another key ends the list, so "- " items under it are not taken as tags; blank lines
        // between items do not end it.
        list_mode = false;
      }
    }
  });
}

// The tags written with '#' in one line, as written.
void line_tags(std::string_view line, std::vector<std::string_view>& out) {
  std::size_t pos = 0;
  while ((pos = line.find('#', pos)) != npos) {
    const std::size_t hash = pos++;
    // A '#' inside a word opens no tag: "a#b" has none, and "#a#b" has only a.
    if (hash > 0 && is_tag_char(char_before(line, hash))) continue;
    std::size_t end = pos;
    while (end < line.size()) {
      std::size_t next = end;
      const auto byte = static_cast<unsigned char>(line[end]);
      // ASCII bytes skip the decoder and advance by one; end moves only after the character is
      // accepted.
      const char32_t cp = byte < 0x80 ? (++next, byte) : unicode::decode_next(line, next);
      if (!is_tag_char(cp)) break;
      end = next;
    }
    // No tag character follows, as in "# Title". In "##x" the first '#' ends here and the second
    // one opens x.
    if (end == pos) continue;
    std::string_view tag = line.substr(pos, end - pos);
    // Trailing joiners are cut: "#work/-" gives work, and "#---" gives nothing.
    const std::size_t last = tag.find_last_not_of("-/_");
    tag = last == npos ? std::string_view{} : tag.substr(0, last + 1);
    if (!tag.empty()) out.push_back(tag);
    // Goes on after the full run, including the joiners just cut.
    pos = end;
  }
}

// A note's list, the tags lower-cased and each kept once, in first-seen order.
class TagList {
 public:
  void add(std::string_view written) {
    std::string tag = unicode::to_lower(written);
    if (tag.empty()) return;
    // Notes carry few tags; a set takes over for the rare text with very many.
    constexpr std::size_t kLinearLimit = 16;
    if (tags_.size() < kLinearLimit) {
      if (std::find(tags_.begin(), tags_.end(), tag) != tags_.end()) return;
    } else {
      // Runs once, when the 17th different tag may arrive: the set is empty only then, and it
      // takes over the 16 tags already kept. From there on both containers grow together.
      if (seen_.empty()) seen_.insert(tags_.begin(), tags_.end());
      if (!seen_.insert(tag).second) return;
    }
    tags_.push_back(std::move(tag));
  }
  // Moves the list out, so it is the last call on the object.
  std::vector<std::string> take() { return std::move(tags_); }

 private:
  std::vector<std::string> tags_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> extract_tags(std::string_view text) {
  std::vector<std::string_view> written;
  front_matter_tags(text, written);
  bool fence = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view lead = unicode::trim_start(line);
    if (lead.starts_with("```") || lead.starts_with("~~~")) {
      // The fence line itself is not searched for tags either.
      fence = !fence;
    } else if (!fence) {
      line_tags(line, written);
    }
  });
  TagList list;
  // Lower-casing before the comparison merges "Work" from the front matter and "#work" from the
  // text into one entry, at the place of the first.
  for (const std::string_view tag : written) list.add(tag);
  return list.take();
}

Result<void> tags_walk(const std::filesystem::path& root, const std::filesystem::path& folder, const TagAction& action) {
  // The folder is checked before any note is read, so on this error the action is not called.
  const Result<std::string> folder_rel = vault_store::rel_of_path(root, folder);
  if (!folder_rel) return std::unexpected(folder_rel.error());
  const std::vector<std::pair<std::string, std::vector<std::string>>> lists =
      vault_store::scan_walk<std::pair<std::string, std::vector<std::string>>>(
          vault_store::ScanFrom::folder_of(folder, *folder_rel),
          [](const vault_store::NoteText& note) -> std::optional<std::pair<std::string, std::vector<std::string>>> {
            // An empty list rather than no value, so the action still hears of the note.
            if (!note.valid_utf8) return std::pair(note.file.rel, std::vector<std::string>{});
            return std::pair(note.file.rel, extract_tags(note.text));
          });
  // The scan has finished by now, so the action runs for one note at a time and may change its
  // captured state without a lock; the lists of all scanned notes are in memory until then.
  for (const auto& [rel, tags] : lists) action(rel, tags);
  return {};
}

Result<std::vector<TagCount>> count_tags(const std::filesystem::path& root) {
  std::unordered_map<std::string, std::uint64_t> counts;
  Result<void> walked = tags_walk(root, root / "notes", [&](const std::string&, const std::vector<std::string>& tags) {
    // A note lists a tag once, so this counts notes, not mentions: "#a #a" in one note adds 1.
    for (const std::string& tag : tags) ++counts[tag];
  });
  if (!walked) return std::unexpected(walked.error());
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, count] : counts) out.push_back(TagCount{tag, count});
  // The hash map yields its entries in no fixed order; the sort makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
    return records::tag_count_less(a.tag, a.count, b.tag, b.count);
  });
  return out;
}

Result<std::vector<std::string>> find_notes_with_tag(const std::filesystem::path& root, std::string_view tag) {
  const std::string wanted = unicode::to_lower(tag);
  std::vector<std::string> rels;
  Result<void> walked = tags_walk(root, root / "notes", [&](const std::string& rel, const std::vector<std::string>& tags) {
    // Whole tags are compared, so "work" does not find a note that has only "work/plan". An empty
    // tag finds nothing, as the lists hold no empty entries.
    if (std::find(tags.begin(), tags.end(), wanted) != tags.end()) rels.push_back(rel);
  });
  if (!walked) return std::unexpected(walked.error());
  std::stable_sort(rels.begin(), rels.end(), [](const std::string& a, const std::string& b) { return records::text_less(a, b); });
  return rels;
}

}  // namespace tamsel
