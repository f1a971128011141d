// The crash-recovery list: the keys of the notes the page is in the middle of opening, kept
// in "opening.json" in the per-user folder. A run that dies while a note opens leaves the
// file behind, and the next run takes the list once so that it does not reopen those notes
// blindly; a normal exit removes the file. The keys are the page's own and are stored and
// handed back unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace tamsel::shell {

inline constexpr const char* kOpeningListFileName = "opening.json";

// Writes `keys` as a compact JSON array to "opening.json" in `folder` (created with its
// missing parents, private to the user), replacing the file whole through an atomic write. An empty list removes
// the file instead. Io on failure.
Result<void> save_opening_list(const std::filesystem::path& folder, const std::vector<std::string>& keys);

// The list kept in `folder`, and the file removed whatever it held: empty when the file is
// missing, unreadable or not a JSON array of strings. Never fails.
std::vector<std::string> take_opening_list(const std::filesystem::path& folder);

// Removes "opening.json" in `folder`; a missing file is no error. Io on any other failure.
Result<void> remove_opening_list(const std::filesystem::path& folder);

}  // namespace tamsel::shell
