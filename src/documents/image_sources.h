// Reading an image from the text of its source: a web address (http or https), a data URL
// or a local file. One size limit holds for every source, the type comes from the bytes
// first (then the server's content type, then the name), and a file name is proposed for
// saving a copy. The bytes are never decoded or re-encoded.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/vault_records.h"

namespace tamsel::documents {

inline constexpr std::size_t kImageLimitBytes = 20971520;
// The base64 length of the limit plus room for the "data:…;base64," head.
inline constexpr std::size_t kMaxDataUrlChars = kImageLimitBytes / 3 * 4 + 256;

struct LoadedImage {
  std::string bytes;
  std::string extension;  // "png", "jpg", "gif", "webp" or "svg"
  std::string name;       // proposed file name
};

// The web client's limits. Only http and https are followed, for the first request and
// every redirect, so a server cannot send the client to a file: or ftp: address.
struct WebOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{30'000};
  long max_redirects = 5;
};

// "png", "jpg", "gif", "webp", "svg" from the leading bytes, or none.
std::optional<std::string> sniff_image_type(std::string_view bytes);
// The type named by a content type ("image/svg+xml; charset=utf-8" gives svg), or none.
std::optional<std::string> image_ext_from_mime(std::string_view content_type);
// The type named by the text after the last '.', or none.
std::optional<std::string> image_ext_of_name(std::string_view name);
// The last '/'- or '\'-separated piece ("image" when empty), with ".{extension}" added
// unless it has an image extension of its own.
std::string image_file_name(std::string_view text, std::string_view extension);
// %XX escapes decoded; any other '%' stays; invalid UTF-8 becomes U+FFFD.
std::string image_percent_decode(std::string_view text);
// The MIME type handed to the page for an extension (image/png for one it does not know).
std::string_view image_mime_type(std::string_view extension);
// "data:{mime};base64,{bytes}" with the image's extension.
ImageData image_data_url(const LoadedImage& image);

// A data URL's image. InvalidInput for a text over kMaxDataUrlChars, bad base64, or bytes
// and head that name no image type ("not an image data URL").
Result<LoadedImage> decode_image_data_url(std::string_view text);
// The local file a source names: "file://" removed, the rest absolute (else InvalidPath
// with the source), an existing regular file as written or percent-decoded (else NotFound
// with the source).
Result<std::filesystem::path> local_image_path(std::string_view source);
Result<LoadedImage> load_local_image(std::string_view source);
// GET with libcurl (TLS verification on, proxies from the environment). Network for
// transport failures, time-outs, refused redirects and statuses 400-599; the limit is
// enforced while receiving.
Result<LoadedImage> load_web_image(std::string_view url, const WebOptions& options = {});

// The source trimmed of white space, then by its kind as above.
Result<LoadedImage> load_image(std::string_view source, const WebOptions& options = {});

}  // namespace tamsel::documents
