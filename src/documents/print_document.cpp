#include "documents/print_document.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "vault_store/assets.h"

namespace tamsel::documents {
namespace fs = std::filesystem;

namespace {

// The two forms in which the web view addresses a local file, each followed by the file's
// percent-encoded path.
constexpr std::array<std::string_view, 2> kAssetUrlPrefixes = {"asset://localhost/", "http://asset.localhost/"};

// True when every component of `root` begins `path` (both canonical).
bool lies_inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Where the path after an asset prefix ends: at white space, a quote or ")".
std::size_t path_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"' || c == '\'' || c == ')') return pos;
    std::size_t next = pos;
    if (unicode::is_white_space(unicode::decode_next(text, next))) return pos;
    pos = next;
  }
  return pos;
}

// True when the occurrence at the end of `before` is the source of an image element: the
// tag text from the last "<" begins "<img" (any case) and holds "src=" (exactly so).
bool is_image_source(std::string_view before) {
  const std::size_t open = before.rfind('<');
  if (open == std::string_view::npos) return false;
  const std::string_view tag = before.substr(open);
  if (tag.size() < 4) return false;
  std::string head;
  text::ascii_lower_into(head, tag.substr(0, 4));
  return head == "<img" && tag.find("src=") != std::string_view::npos;
}

// The picture at `written` (relative to `root` or absolute) as a data URL, or "" when it
// cannot or may not be inlined. `inlined` counts the bytes inlined so far in this document.
std::string image_data_url_of(const fs::path& written, const fs::path& root, const InlineLimits& limits,
                              std::uint64_t& inlined) {
  fs::path path = written;
  if (!path.is_absolute()) path = root / path;
  Result<fs::path> picture = platform::canonical_path(path);
  Result<fs::path> folder = platform::canonical_path(root);
  if (!picture || !folder || !lies_inside(*picture, *folder)) return {};
  const std::string_view mime = inline_image_mime(*picture);
  if (mime.empty()) return {};
  // Only regular files are opened: a folder cannot be read and a pipe would never end.
  std::error_code ec;
  if (!fs::is_regular_file(*picture, ec)) return {};
  const std::uint64_t room = std::min(limits.per_image, limits.total - inlined);
  const std::uintmax_t size = fs::file_size(*picture, ec);
  if (ec || size > room) return {};
  // Read with a limit: a file that grew since it was measured is not taken whole.
  Result<std::string> bytes = platform::read_file_prefix(*picture, static_cast<std::size_t>(room) + 1);
  if (!bytes || bytes->size() > room) return {};
  inlined += bytes->size();
  return "data:" + std::string(mime) + ";base64," + assets::base64_encode(*bytes);
}

// How the user knows a picture: its path inside the root as the note would write it, or
// its whole path when it lies elsewhere.
std::string picture_name(const fs::path& written, const fs::path& root) {
  if (!written.is_absolute()) return written.generic_string();
  const fs::path inside = written.lexically_normal().lexically_relative(root.lexically_normal());
  if (inside.empty() || *inside.begin() == "..") return written.string();
  return inside.generic_string();
}

// The picture named by the percent-encoded `encoded` as a data URL, or the placeholder, in
// which case its name goes to `left_out` when there is one. `inlined` counts the bytes
// inlined so far in this document.
std::string image_data_url(std::string_view encoded, const fs::path& root, const InlineLimits& limits,
                           std::uint64_t& inlined, std::vector<std::string>* left_out) {
  const fs::path written(text::percent_decode(encoded));
  std::string data = image_data_url_of(written, root, limits, inlined);
  if (data.empty()) {
    if (left_out) left_out->push_back(picture_name(written, root));
    return std::string(kPlaceholderImage);
  }
  return data;
}

}  // namespace

std::string_view inline_image_mime(const fs::path& path) {
  std::string extension;
  const std::string raw = path.extension().string();
  if (!raw.empty()) text::ascii_lower_into(extension, std::string_view(raw).substr(1));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return {};
}

std::string inline_asset_images(std::string_view body, const fs::path& root, const InlineLimits& limits,
                                std::vector<std::string>* left_out) {
  std::string out;
  out.reserve(body.size());
  std::uint64_t inlined = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    std::string_view prefix;
    for (std::string_view candidate : kAssetUrlPrefixes) {
      const std::size_t at = body.find(candidate, pos);
      if (at < found) {
        found = at;
        prefix = candidate;
      }
    }
    if (found == std::string_view::npos) {
      out.append(body.substr(pos));
      return out;
    }
    const std::string_view before = body.substr(pos, found - pos);
    const bool image = is_image_source(before);
    out.append(before);
    const std::size_t start = found + prefix.size();
    const std::size_t end = path_end(body, start);
    const std::string_view path = body.substr(start, end - start);
    pos = end;
    if (image) {
      out.append(image_data_url(path, root, limits, inlined, left_out));
    } else {
      out.append(prefix);
      out.append(path);
    }
  }
}

std::string build_print_html(std::string_view body_html, std::string_view page_css, const fs::path& root,
                             std::vector<std::string>* left_out) {
  const std::string body = inline_asset_images(body_html, root, {}, left_out);
  std::string out;
  out.reserve(body.size() + page_css.size() + 1024);
  out += "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n";
  out += page_css;
  out += "\n";
  out += "@page { margin: 12mm 14mm; }\n";
  out += "html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }\n";
  out += "body { margin: 0; background: #fff !important; }\n";
  out +=
      ".prose-note { box-sizing: border-box !important; max-width: 760px; height: auto !important; overflow: visible "
      "!important; margin: 0 auto; padding: 12mm 16mm 16mm !important; }\n";
  out += "</style>\n</head>\n<body class=\"light\">\n<div class=\"prose-note\">";
  out += body;
  out += "</div>\n</body>\n</html>";
  return out;
}

}  // namespace tamsel::documents
