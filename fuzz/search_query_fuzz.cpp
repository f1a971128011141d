// Fuzzes the vault search's query parser, its terms and the line helpers with arbitrary
// bytes.
//
// Besides crashes and sanitizer reports, it aborts when a promise breaks:
// - parsing the text a query gives back yields that text again and no filter (every filter
//   was taken out, every word and phrase stays what it was);
// - a word range comes from its token, a period is a whole number of days;
// - the terms are not empty, distinct, hold no double quote, and for valid UTF-8 each term
//   folds to itself and is valid UTF-8;
// - folding keeps the number of characters; the word count is at most that number;
// - stripped markers leave a piece of the line; the reveal text holds no "*", "`" or "~".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "search/vault_search.h"
#include "search/vault_search_query.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "search_query_fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fault(what);
}

std::size_t decoded_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) tamsel::unicode::decode_next(text, pos);
  return count;
}

void fuzz_query(std::string_view input) {
  const bool valid = tamsel::unicode::is_valid_utf8(input);
  const tamsel::VaultQuery query = tamsel::parse_vault_query(input);

  const tamsel::VaultQuery again = tamsel::parse_vault_query(query.text);
  check(again.text == query.text, "the query's text does not parse to itself");
  check(!again.words && !again.updated && !again.task, "the query's text still holds a filter");
  if (query.updated) {
    check(query.updated->seconds % 86'400 == 0, "a period that is not a whole number of days");
    check(query.updated->kind != tamsel::UpdatedFilter::Kind::Today || query.updated->seconds == 0,
          "today with a period");
  }
  if (query.words && query.words->max != UINT64_MAX) {
    check(input.find("..") != std::string_view::npos || input.find('<') != std::string_view::npos,
          "a bounded word range without '..' or '<'");
  }

  const std::vector<std::string> terms = tamsel::vault_search_terms(query.text);
  for (std::size_t i = 0; i < terms.size(); ++i) {
    check(!terms[i].empty(), "an empty term");
    check(terms[i].find('"') == std::string::npos, "a term with a double quote");
    for (std::size_t j = 0; j < i; ++j) check(terms[i] != terms[j], "a repeated term");
    if (valid) {
      check(tamsel::unicode::is_valid_utf8(terms[i]), "a term that is not UTF-8");
      check(tamsel::fold_text(terms[i]) == terms[i], "a term that is not folded");
    }
  }

  const std::size_t chars = decoded_chars(input);
  check(tamsel::fold_chars(input).size() == chars, "folding changed the number of characters");
  if (valid) check(decoded_chars(tamsel::fold_text(input)) == chars, "folded UTF-8 has other characters");
  check(tamsel::count_words(input) <= chars, "more words than characters");

  const std::string stripped = tamsel::strip_line_markers(input);
  check(input.find(stripped) != std::string_view::npos, "stripping made text that was not in the line");
  const std::string reveal = tamsel::reveal_text(input);
  check(reveal.find_first_of("*`~") == std::string::npos, "emphasis left in the reveal text");
  if (valid) check(tamsel::unicode::is_valid_utf8(reveal), "the reveal text is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_query(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
