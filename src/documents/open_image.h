// Opening a local image in the desktop's image viewer. Only a file whose bytes are one of
// the five image types is opened, and only with the default application of that type, so a
// path from the page cannot start a program or open a document of some other kind.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace tamsel::documents {

// Opens `path` with the default application for `mime_type`.
using OpenWithDefault = std::function<Result<void>(const std::filesystem::path& path, std::string_view mime_type)>;

// GIO's default application for the type (g_app_info_get_default_for_type), given the file;
// Other with GIO's text when there is none or it cannot be started.
Result<void> open_with_default_app(const std::filesystem::path& path, std::string_view mime_type);

// local_image_path of `source` (its failures), then the file's leading bytes must be an
// image (InvalidInput "not an image: {source}"; Other with the system's text when they
// cannot be read), then `open`.
Result<void> open_local_image(std::string_view source, const OpenWithDefault& open = open_with_default_app);

}  // namespace tamsel::documents
