// Small documents the web interface keeps per vault, as ".tamsel/{name}.json".
//
// The back end stores and returns their text without looking into it. It only checks the
// name, so that it can name nothing but a file directly in the application folder: at least
// one character, not starting with ".", and only ASCII letters, digits, "-" and "_".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tamsel::app_data {

// True when `name` may name an app-data file.
bool is_valid_app_data_name(std::string_view name);

// root/".tamsel"/"{name}.json", or InvalidInput "bad data file: {name}".
Result<std::filesystem::path> app_data_path(const std::filesystem::path& root, std::string_view name);

// The file's text; nothing when there is no regular file of that name. Io when it cannot
// be read as UTF-8 text.
Result<std::optional<std::string>> read_app_data_file(const std::filesystem::path& root, std::string_view name);

// Replaces the file's text, creating the application folder when missing (Other
// "data: {system error}" when that fails; Io when the file cannot be written).
Result<void> write_app_data_file(const std::filesystem::path& root, std::string_view name, std::string_view text);

}  // namespace tamsel::app_data
