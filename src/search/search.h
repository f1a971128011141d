// The quick note search: the notes whose titles or texts hold every word of a query, title
// matches ranked first, each with a short snippet of its text.
//
// There is no index: every call walks the notes folder and reads every note (in parallel),
// or, given the texts kept between searches (note_texts.h), every note changed since, or
// goes through the kept list of the vault while nothing under the notes folder changed. Only
// the hits that can still be among the first `limit` get their snippet made, so the work
// and the memory of a search do not grow with the number of hits beyond the limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"

namespace tamsel {

class NoteTexts;

// The distinct lower-cased words of a query (split at white space), in the order of their
// first appearance. 'Plan  plan PLAN' gives {"plan"}.
std::vector<std::string> search_terms(std::string_view query);

// The hits for `query`, best first (rank, then lower-cased title, then walk order), at
// most `limit` of them. A blank query gives an empty list.
Result<std::vector<SearchHit>> run_text_search(const std::filesystem::path& root, std::string_view query,
                                               std::uint64_t limit);
// The same, reading through the kept texts.
Result<std::vector<SearchHit>> run_text_search(const std::filesystem::path& root, std::string_view query,
                                               std::uint64_t limit, NoteTexts& texts);

// Appends, in walk order, the hit (with its rank) of every note in `folder` (inside the
// vault's notes folder) and below that matches all `terms` (as search_terms gives them).
// Fails only when the folder's path cannot be made a rel.
Result<void> search_walk_notes(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const std::vector<std::string>& terms, std::vector<SearchHit>& hits);

// The snippet of `text` around the first case-insensitive occurrence of `term`: up to 60
// characters either side, line breaks shown as spaces, trimmed, "…" where text was cut;
// the first 120 characters of the text, unchanged, when the term is empty or absent.
std::string match_note_text(std::string_view text, std::string_view term);

}  // namespace tamsel
