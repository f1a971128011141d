/*
 * Stores a list of keys as a JSON file, hands it back once and removes it. Saving can report an
 * error, while taking falls back to an empty list.
 */
#include "shell/opening_list.h"

#include "platform/file_io.h"
#include "platform/user_dirs.h"
#include "records/json_codec.h"

namespace tamsel::shell {

namespace fs = std::filesystem;

Result<void> save_opening_list(const fs::path& folder, const std::vector<std::string>& keys) {
  if (keys.empty()) return remove_opening_list(folder);
  // The per-user folder is private to its owner.
  if (auto made = platform::make_private_dirs(folder); !made) return fail(made.error());
  return platform::write_file_atomic(folder / kOpeningListFileName, json::to_compact(keys), 0600);
}

std::vector<std::string> take_opening_list(const fs::path& folder) {
  std::vector<std::string> keys;
  if (auto text = platform::read_file(folder / kOpeningListFileName)) {
    // Text that does not parse leaves the list empty, and the file is still removed below.
    if (auto read = json::read_text<std::vector<std::string>>(*text)) keys = std::move(*read);
  }
  (void)remove_opening_list(folder);
  return keys;
}

Result<void> remove_opening_list(const fs::path& folder) {
  std::error_code ec;
  // With an error code, fs::remove does not throw, and a missing file leaves the code clear.
  fs::remove(folder / kOpeningListFileName, ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

}  // namespace tamsel::shell
