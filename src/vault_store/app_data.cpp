/*
 * Maps a checked name to a JSON file in the vault's ".tamsel" folder and reads or replaces its
 * text. Reading and writing both go through app_data_path, so a bad name is refused before the
 * disk is touched.
 */
#include "vault_store/app_data.h"

#include <system_error>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace tamsel::app_data {
namespace fs = std::filesystem;

namespace {

// Plain ASCII ranges, independent of the locale. Bytes of multi-byte UTF-8 characters fail, as do
// ".", "/" and "\", so a name cannot leave the folder.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_valid_app_data_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

Result<fs::path> app_data_path(const fs::path& root, std::string_view name) {
  if (!is_valid_app_data_name(name)) return fail(AppError::invalid_input("bad data file: " + std::string(name)));
  return root / ".tamsel" / (std::string(name) + ".json");
}

Result<std::optional<std::string>> read_app_data_file(const fs::path& root, std::string_view name) {
  auto path = app_data_path(root, name);
  if (!path) return fail(path.error());
  // Links are followed. A failed status, a missing file and a folder of that name all read as
  // absent, not as an error.
  const auto st = platform::status(*path, platform::Follow::yes);
  if (!st || !st->is_regular) return std::optional<std::string>();
  auto text = platform::read_text_file(*path);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Result<void> write_app_data_file(const fs::path& root, std::string_view name, std::string_view text) {
  auto path = app_data_path(root, name);
  if (!path) return fail(path.error());
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(AppError::other("data: " + AppError::io(ec).payload()));
  return platform::write_file_atomic(*path, text);
}

}  // namespace tamsel::app_data
