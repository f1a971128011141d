#include "search/search.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"
#include "search/note_texts.h"
#include "search/vault_search_support.h"
#include "vault_store/note_scan.h"
#include "vault_store/paths.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;
namespace ss = search_support;
constexpr std::size_t npos = std::string_view::npos;

constexpr std::size_t kContextChars = 60;
constexpr std::size_t kHeadChars = 120;
constexpr std::size_t kInOrderMinChars = 3;

struct Term {
  std::string text;
  bool plain = false;               // ASCII and caseless characters only
  std::string core;                 // when not plain: its longest run of plain characters
  bool may_match_in_order = false;  // at least 3 ASCII letters and digits
};

// A note's text lower-cased for finding terms. When the text holds no character that
// lower-cases to ASCII, lowering A-Z alone finds a plain term (ASCII and caseless
// characters) exactly where the full mapping would, every byte keeping its offset; a term
// that is not plain is absent when its plain core is absent there. Only when that does not
// settle it is the full mapping made, once.
class LoweredText {
 public:
  explicit LoweredText(std::string_view text) : text_(text), ascii_usable_(!ss::has_ascii_producing_char(text, true)) {
    if (ascii_usable_) text::ascii_lower_into(ascii_, text);
  }

  bool contains(const Term& term) const {
    if (ascii_usable_) {
      const std::string_view probe = term.plain ? term.text : term.core;
      if (!probe.empty() && ss::find_bytes(ascii_, probe) == npos) return false;
      if (term.plain) return true;
    }
    return ss::find_bytes(full(), term.text) != npos;
  }

  // The snippet around the first occurrence of `term` (lower-cased, not empty).
  std::string snippet(std::string_view term, bool plain) const;

 private:
  const std::string& full() const {
    if (!full_) full_ = unicode::to_lower(text_);
    return *full_;
  }
  // The byte range of the text's characters whose lower-cased forms cover full()[at,
  // at + size).
  std::pair<std::size_t, std::size_t> covering_chars(std::size_t at, std::size_t size) const;

  std::string_view text_;
  bool ascii_usable_;
  std::string ascii_;
  mutable std::optional<std::string> full_;
};

std::string head_of(std::string_view text) {
  std::size_t moved = 0;
  return std::string(text.substr(0, ss::chars_forward(text, 0, kHeadChars, moved)));
}

// Bytes of the full lower-case form of one character: that of its folded form, but for
// U+0130 ("i\u0307"). Final sigma has the length of sigma.
std::size_t lowered_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp == 0x130) return 3;
  return ss::utf8_length(ss::fold_char(cp));
}

std::pair<std::size_t, std::size_t> LoweredText::covering_chars(std::size_t at, std::size_t size) const {
  std::size_t pos = 0;
  std::size_t lowered_pos = 0;
  std::size_t first = 0;
  while (pos < text_.size()) {
    const std::size_t start = pos;
    const std::size_t length = lowered_length(unicode::decode_next(text_, pos));
    if (lowered_pos + length > at) {
      first = start;
      pos = start;
      break;
    }
    lowered_pos += length;
  }
  while (pos < text_.size() && lowered_pos < at + size) lowered_pos += lowered_length(unicode::decode_next(text_, pos));
  return {first, pos};
}

std::string LoweredText::snippet(std::string_view term, bool plain) const {
  const bool same_offsets = ascii_usable_ && plain;
  const std::size_t at = ss::find_bytes(same_offsets ? ascii_ : full(), term);
  if (at == npos) return head_of(text_);
  const auto [first, last] =
      same_offsets ? std::pair<std::size_t, std::size_t>{at, at + term.size()} : covering_chars(at, term.size());
  std::size_t moved = 0;
  const std::size_t start = ss::chars_back(text_, first, kContextChars, moved);
  const std::size_t end = ss::chars_forward(text_, last, kContextChars, moved);
  std::string cut(text_.substr(start, end - start));
  std::ranges::replace(cut, '\n', ' ');
  std::string out;
  if (start > 0) out += "\u2026";
  out += unicode::trim(cut);
  if (end < text_.size()) out += "\u2026";
  return out;
}

std::vector<Term> prepare_terms(const std::vector<std::string>& terms) {
  std::vector<Term> out;
  for (const std::string& text : terms) {
    const bool alnum = std::ranges::all_of(text, text::is_ascii_alnum);
    const bool plain = ss::is_plain_term(text);
    out.push_back(
        {text, plain, plain ? std::string() : ss::plain_core(text), alnum && text.size() >= kInOrderMinChars});
  }
  return out;
}

// The term's characters appear in the title in order, each after the previous one.
bool matches_in_order(std::string_view term, std::string_view lowered_title) {
  std::size_t pos = 0;
  for (const char c : term) {
    pos = lowered_title.find(c, pos);
    if (pos == npos) return false;
    ++pos;
  }
  return true;
}

// What the terms found in one note; none when it is no hit.
struct Verdict {
  std::uint8_t rank = 3;
  bool title_match = false;
  std::size_t snippet_term = 0;
};

class NoteMatcher {
 public:
  explicit NoteMatcher(const std::vector<std::string>& terms) : terms_(prepare_terms(terms)) {}

  std::optional<Verdict> judge(std::string_view lowered_title, const LoweredText& text) const {
    std::size_t in_title = 0;
    bool in_order = false;
    std::optional<std::size_t> snippet_term;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      const Term& term = terms_[i];
      const bool title = lowered_title.find(term.text) != npos;
      // Once a snippet term is known, the text only matters for a term the title lacks.
      const bool body = (snippet_term && title) ? false : text.contains(term);
      if (title) ++in_title;
      if (body && !snippet_term) snippet_term = i;
      if (!title && !body) {
        if (!term.may_match_in_order || !matches_in_order(term.text, lowered_title)) return std::nullopt;
        in_order = true;
      }
    }
    Verdict verdict;
    verdict.rank = in_title == terms_.size() ? 0 : in_title > 0 ? 1 : in_order ? 2 : 3;
    verdict.title_match = in_title > 0 || in_order;
    verdict.snippet_term = snippet_term.value_or(0);
    return verdict;
  }

  // A note that matches, with its hit still lacking the snippet; none when it is no hit.
  struct Candidate {
    SearchHit hit;
    LoweredText lowered;
    std::size_t snippet_term = 0;
  };

  std::optional<Candidate> examine(const vault_store::NoteText& note) const {
    const std::string_view text = note.readable && note.valid_utf8 ? note.text : std::string_view();
    std::string title = ss::hit_title(note.file.rel);
    const std::string lowered_title = unicode::to_lower(title);
    LoweredText lowered(text);
    const std::optional<Verdict> verdict = judge(lowered_title, lowered);
    if (!verdict) return std::nullopt;
    SearchHit hit;
    hit.rel = note.file.rel;
    hit.title = std::move(title);
    hit.titleMatch = verdict->title_match;
    hit.term = terms_.front().text;
    hit.rank = verdict->rank;
    return Candidate{std::move(hit), std::move(lowered), verdict->snippet_term};
  }

  // Snippets are made only for the hits that are kept.
  SearchHit finish(Candidate& candidate) const {
    const Term& term = terms_[candidate.snippet_term];
    candidate.hit.snippet = candidate.lowered.snippet(term.text, term.plain);
    return std::move(candidate.hit);
  }

 private:
  std::vector<Term> terms_;
};

// Orders hits as search_hit_less does, and equal ones by walk order, so that keeping the best
// few gives exactly the head of the stable sort.
struct HitKey {
  std::uint8_t rank = 0;
  records::LowerKey title;
  vault_store::WalkOrder order;
};

bool hit_key_less(const HitKey& a, const HitKey& b) {
  if (records::search_hit_less(a.rank, a.title, b.rank, b.title)) return true;
  if (records::search_hit_less(b.rank, b.title, a.rank, a.title)) return false;
  return a.order < b.order;
}

std::uint64_t hit_key_coarse(const HitKey& key) { return key.rank; }

}  // namespace

std::vector<std::string> search_terms(std::string_view query) {
  std::vector<std::string> terms;
  for (const std::string_view word : unicode::split_white_space(query)) {
    std::string lowered = unicode::to_lower(word);
    if (lowered.empty() || std::ranges::find(terms, lowered) != terms.end()) continue;
    terms.push_back(std::move(lowered));
  }
  return terms;
}

Result<std::vector<SearchHit>> run_text_search(const fs::path& root, std::string_view query, std::uint64_t limit) {
  NoteTexts none(0);
  return run_text_search(root, query, limit, none);
}

Result<std::vector<SearchHit>> run_text_search(const fs::path& root, std::string_view query, std::uint64_t limit,
                                               NoteTexts& texts) {
  const std::vector<std::string> terms = search_terms(query);
  if (terms.empty() || limit == 0) return std::vector<SearchHit>{};

  const NoteMatcher matcher(terms);
  // The kept hits grow as they come: a limit beyond the vault's notes is never reached.
  search_support::BestOf<HitKey, SearchHit, decltype(&hit_key_less), decltype(&hit_key_coarse)> best(
      static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max())), &hit_key_less,
      &hit_key_coarse);
  // The results live in `best`; the scan itself gives back nothing.
  scan_kept<bool>(texts, vault_store::ScanFrom::vault(root), true, [&](const vault_store::NoteText& note) -> std::optional<bool> {
    std::optional<NoteMatcher::Candidate> candidate = matcher.examine(note);
    if (!candidate) return std::nullopt;
    HitKey key{candidate->hit.rank, records::LowerKey(candidate->hit.title), *note.order};
    if (best.admits(key)) best.offer(std::move(key), matcher.finish(*candidate));
    return std::nullopt;
  });
  return best.take_sorted();
}

Result<void> search_walk_notes(const fs::path& root, const fs::path& folder, const std::vector<std::string>& terms,
                               std::vector<SearchHit>& hits) {
  if (terms.empty()) return {};
  Result<std::string> folder_rel = vault_store::rel_of_path(root, folder);
  if (!folder_rel) return fail(folder_rel.error());
  const NoteMatcher matcher(terms);
  std::vector<SearchHit> found = vault_store::scan_walk<SearchHit>(
      vault_store::ScanFrom::folder_of(folder, *folder_rel), [&](const vault_store::NoteText& note) -> std::optional<SearchHit> {
        std::optional<NoteMatcher::Candidate> candidate = matcher.examine(note);
        if (!candidate) return std::nullopt;
        return matcher.finish(*candidate);
      });
  hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return {};
}

std::string match_note_text(std::string_view text, std::string_view term) {
  const std::string lowered_term = unicode::to_lower(term);
  if (lowered_term.empty()) return head_of(text);
  return LoweredText(text).snippet(lowered_term, ss::is_plain_term(lowered_term));
}

}  // namespace tamsel
