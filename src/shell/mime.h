// The Content-Type the shell sends for a file, by its extension.
#pragma once

#include <string_view>

namespace tamsel::shell {

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", "image/png", …;
// "application/octet-stream" for an extension it does not know.
std::string_view content_type_for(std::string_view path);

}  // namespace tamsel::shell
