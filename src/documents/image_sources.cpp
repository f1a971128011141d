/*
 * Loads an image from a web address, a data URL or a local path into a LoadedImage, and turns one
 * back into a data URL. load_image trims the source and picks the loader by prefix; whatever is
 * neither web nor data is tried as a local path. Each loader bounds the size, then settles the
 * extension from the leading bytes, falling back on what else its source offers, and fails if
 * nothing names a type. The loaders share no state beyond the one-time libcurl set-up.
 */
#include "documents/image_sources.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/unicode.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "vault_store/assets.h"

namespace tamsel::documents {
namespace fs = std::filesystem;

namespace {

AppError too_large() { return AppError::invalid_input("image exceeds the 20 MB limit"); }

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 are where char is signed.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) { return bytes.starts_with(prefix); }

// Follows symbolic links, so a link to a file counts. A failed status call counts as no file,
// which local_image_path then reports as not found.
bool names_regular_file(const fs::path& path) {
  const Result<platform::FileStatus> st = platform::status(path, platform::Follow::yes);
  return st && st->exists && st->is_regular;
}

}  // namespace

std::optional<std::string> sniff_image_type(std::string_view bytes) {
  if (starts_with_bytes(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return "jpg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "gif";
  // Bytes 4 to 7 hold a length that varies by file, so they are skipped. The size test comes first
  // because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "webp";
  // SVG is text without a fixed signature, so the tag is searched for in any case. It must lie
  // wholly within the first 512 bytes: a "<svg" starting at byte 508 is found, one at 509 is not.
  if (lower(unicode::repair_utf8(bytes.substr(0, 512))).find("<svg") != std::string::npos) return "svg";
  return std::nullopt;
}

std::optional<std::string> image_ext_from_mime(std::string_view content_type) {
  // Without a ';' find gives npos and substr keeps the whole text. The comparisons below are
  // case-sensitive.
  std::string_view type = unicode::trim(content_type.substr(0, content_type.find(';')));
  if (!type.starts_with("image/")) return std::nullopt;
  type.remove_prefix(6);
  if (type == "png") return "png";
  if (type == "jpg" || type == "jpeg") return "jpg";
  if (type == "gif") return "gif";
  if (type == "webp") return "webp";
  if (type == "svg" || type == "svg+xml") return "svg";
  return std::nullopt;
}

std::optional<std::string> image_ext_of_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string ext = lower(name.substr(dot + 1));
  if (ext == "png" || ext == "jpg" || ext == "gif" || ext == "svg" || ext == "webp") return ext;
  if (ext == "jpeg") return "jpg";
  return std::nullopt;
}

std::string image_file_name(std::string_view text, std::string_view extension) {
  const std::size_t cut = text.find_last_of("/\\");
  std::string piece(cut == std::string_view::npos ? text : text.substr(cut + 1));
  if (piece.empty()) piece = "image";
  // The name's own extension stays even when it differs from `extension`: "photo.PNG" with "jpg"
  // remains "photo.PNG".
  if (image_ext_of_name(piece)) return piece;
  return piece + "." + std::string(extension);
}

std::string image_percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist and be hexadecimal. "%4" fails the length test at i = 0 (2 < 2) and
    // is copied as it stands, while "%2E" gives 2 * 16 + 14 = 46, a dot.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Repaired only once all bytes are joined, since a character may span several escapes: "%C3%A9"
  // is one letter, but each byte alone is invalid.
  return unicode::repair_utf8(bytes);
}

std::string_view image_mime_type(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return "image/png";
}

ImageData image_data_url(const LoadedImage& image) {
  std::string data = "data:";
  data += image_mime_type(image.extension);
  data += ";base64,";
  data += assets::base64_encode(image.bytes);
  return ImageData{std::move(data), image.extension};
}

Result<LoadedImage> decode_image_data_url(std::string_view text) {
  // Checked on the text, so an oversized one is refused before memory is spent on decoding it.
  if (text.size() > kMaxDataUrlChars) return fail(too_large());
  Result<std::string> bytes = assets::base64_decode(text);
  if (!bytes) return fail(bytes.error());
  std::optional<std::string> ext = sniff_image_type(*bytes);
  // Skips "data:" so that the rest reads like a content type: "image/webp;base64,AAAA" is cut at
  // the ';' and gives webp. The min keeps substr from throwing on a text shorter than five
  // characters.
  if (!ext) ext = image_ext_from_mime(text.substr(std::min<std::size_t>(5, text.size())));
  if (!ext) return fail(AppError::invalid_input("not an image data URL"));
  return LoadedImage{std::move(*bytes), *ext, "image." + *ext};
}

Result<fs::path> local_image_path(std::string_view source) {
  std::string_view rest = source;
  if (rest.starts_with("file://")) rest.remove_prefix(7);
  if (!rest.starts_with('/')) return fail(AppError::invalid_path(std::string(source)));
  // The spelling as written goes first, so a file whose real name contains "%20" is found before
  // the decoded form is tried.
  if (fs::path raw{std::string(rest)}; names_regular_file(raw)) return raw;
  if (fs::path decoded{image_percent_decode(rest)}; names_regular_file(decoded)) return decoded;
  return fail(AppError::not_found(std::string(source)));
}

Result<LoadedImage> load_local_image(std::string_view source) {
  Result<fs::path> path = local_image_path(source);
  if (!path) return fail(path.error());
  Result<platform::FileStatus> st = platform::status(*path, platform::Follow::yes);
  if (!st) return fail(st.error());
  // Refuses a large file before reading it; a size equal to the limit passes.
  if (st->size > kImageLimitBytes) return fail(too_large());
  Result<std::string> bytes = platform::read_file(*path);
  if (!bytes) return fail(bytes.error());
  if (bytes->size() > kImageLimitBytes) return fail(too_large());  // grew since the stat
  // The path that was found, so a percent-encoded source gets its decoded name.
  const std::string text = path->string();
  std::optional<std::string> ext = sniff_image_type(*bytes);
  if (!ext) ext = image_ext_of_name(unicode::repair_utf8(text));
  if (!ext) return fail(AppError::invalid_input("not an image: " + std::string(source)));
  std::string name = image_file_name(unicode::repair_utf8(text), *ext);
  return LoadedImage{std::move(*bytes), *ext, std::move(name)};
}

namespace {

// State of one transfer, handed to receive through CURLOPT_WRITEDATA. too_large records why
// receive stopped, which libcurl's own result code cannot tell.
struct Download {
  CURL* curl = nullptr;
  std::string body;
  bool too_large = false;
};

// The libcurl write callback, called for successive pieces of the body. Returning a count other
// than n makes libcurl abort the transfer.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t n = size * count;
  // A declared length over the limit stops before any of the body is kept.
  curl_off_t declared = -1;
  // An unknown length is reported as -1 and passes; the running total below then enforces the
  // limit.
  if (curl_easy_getinfo(download->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
      declared > static_cast<curl_off_t>(kImageLimitBytes)) {
    download->too_large = true;
    return 0;
  }
  if (download->body.size() + n > kImageLimitBytes) {
    download->too_large = true;
    return 0;
  }
  download->body.append(data, n);
  return n;
}

// Guards the content type: one with control or non-ASCII bytes is ignored, so the bytes or the
// name must decide.
bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

}  // namespace

Result<LoadedImage> load_web_image(std::string_view url, const WebOptions& options) {
  static std::once_flag initialised;
  // libcurl's global set-up must precede its other calls; call_once makes concurrent first callers
  // wait for it.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Download download;
  download.curl = curl_easy_init();
  if (download.curl == nullptr) return fail(AppError::network("cannot start the HTTP client"));
  CURL* curl = download.curl;
  // Starts zeroed so that an empty message can be told apart below, and must outlive the transfer
  // that writes to it.
  std::array<char, CURL_ERROR_SIZE> error{};
  // A string_view need not end in a NUL, which CURLOPT_URL requires.
  const std::string address(url);
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for time-outs, which would disturb other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (Macintosh) Tamsel");
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Stops a transfer whose length is known in advance; receive covers answers that declare none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kImageLimitBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
  const CURLcode done = curl_easy_perform(curl);
  std::optional<std::string> content_type;
  if (done == CURLE_OK) {
    const char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr &&
        visible_ascii(type)) {
      // Copied here because `type` points into memory of the handle, which the cleanup frees.
      content_type = type;
    }
  }
  curl_easy_cleanup(curl);
  // Must come before the general test: an abort by receive also leaves `done` as an error and
  // would be reported as a network failure.
  if (download.too_large || done == CURLE_FILESIZE_EXCEEDED) return fail(too_large());
  if (done != CURLE_OK) {
    return fail(AppError::network(error[0] != '\0' ? std::string(error.data()) : curl_easy_strerror(done)));
  }

  // The name comes from the requested address, not from a redirect's target, and without query or
  // fragment.
  const std::string_view name_text = url.substr(0, url.find_first_of("?#"));
  std::optional<std::string> ext = sniff_image_type(download.body);
  if (!ext && content_type) ext = image_ext_from_mime(*content_type);
  if (!ext) ext = image_ext_of_name(name_text);
  if (!ext) return fail(AppError::invalid_input("not an image: " + address));
  // Decoding comes before the split, so an escaped slash separates too: "/a%2Fb.png" proposes
  // "b.png".
  std::string name = image_file_name(image_percent_decode(name_text), *ext);
  return LoadedImage{std::move(download.body), *ext, std::move(name)};
}

Result<LoadedImage> load_image(std::string_view source, const WebOptions& options) {
  const std::string_view text = unicode::trim(source);
  if ((text.size() >= 7 && text.starts_with("http://")) || (text.size() >= 8 && text.starts_with("https://"))) {
    return load_web_image(text, options);
  }
  if (text.starts_with("data:")) return decode_image_data_url(text);
  return load_local_image(text);
}

}  // namespace tamsel::documents
