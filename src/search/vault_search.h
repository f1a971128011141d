// The vault search of the search panel: the notes of the vault, or of one folder of it,
// that hold every term of a query and pass its tag and "$" filters (vault_search_query.h),
// with a window of each matching line around its first match, the matches marked.
//
// Texts are compared folded character by character (fold_chars), so a position in a folded
// text is the same position in the text. Title matches come first, then notes with more
// matching lines; at most 200 notes come back with the totals over all of them. There is no
// index: every call reads every note under the start folder, in parallel (or, given the
// texts kept between searches, every note changed since); only the notes that can still be
// among the first 200 get their lines cut, so memory stays bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"
#include "search/vault_search_query.h"

namespace tamsel {

class NoteTexts;

// The notes returned at most, and the matching lines shown per note.
inline constexpr std::size_t kVaultSearchMaxNotes = 200;
inline constexpr std::size_t kVaultSearchMaxLines = 30;

// Searches the vault's notes folder, or `folder` (a rel; "/" trimmed at both ends, empty
// meaning none) when given, for `query`, keeping notes tagged `tag` ("#" and case do not
// matter) when given. With no terms, tag, folder or filter the result is empty; a folder
// that resolve_rel refuses fails with its InvalidPath error. `clock` gives the start time
// of the $updated tests.
Result<VaultSearchResult> run_vault_search(const std::filesystem::path& root, std::string_view query,
                                           std::optional<std::string_view> folder, std::optional<std::string_view> tag,
                                           const platform::Clock& clock);
// The same, reading through the kept texts (note_texts.h).
Result<VaultSearchResult> run_vault_search(const std::filesystem::path& root, std::string_view query,
                                           std::optional<std::string_view> folder, std::optional<std::string_view> tag,
                                           const platform::Clock& clock, NoteTexts& texts);
Result<VaultSearchResult> run_vault_search(const std::filesystem::path& root, std::string_view query,
                                           std::optional<std::string_view> folder, std::optional<std::string_view> tag);

// The terms of a query's text: every word outside double quotes, and every quoted part
// trimmed, each folded (UTF-8), without empty ones and repeats.
std::vector<std::string> vault_search_terms(std::string_view text);

// Appends, in walk order, every note in `folder` (inside the vault's notes folder) and below
// that passes the query's filters, carries `tag` (already lower-cased, without "#"; empty
// for none) and holds all `terms` (as vault_search_terms gives them), with its first 30
// matching lines; a note's matching-line count is lines.size() + more. `start_ms` is the
// start time of the $updated tests. Fails only when the folder's path cannot be made a rel.
Result<void> vault_search_walk(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const VaultQuery& query, std::int64_t start_ms, std::string_view tag,
                               const std::vector<std::string>& terms, std::vector<VaultSearchNote>& notes);

// The characters of `text`, each replaced by its lower-case form when that form is one
// character (U+0130 stays).
std::u32string fold_chars(std::string_view text);
// The same folding, as UTF-8.
std::string fold_text(std::string_view text);

// One line without its list, task, quote, numbering and heading markers, trimmed.
std::string strip_line_markers(std::string_view line);

// The plain text of a line by which the editor finds it: markers stripped, images dropped,
// links reduced to their text, "*", "`" and "~" dropped, trimmed.
std::string reveal_text(std::string_view line);

}  // namespace tamsel
