// The printed note as one stand-alone HTML document: fixed page rules for printing, the
// print page's own style rules, and the rendered body with every local picture the web
// view showed through the asset protocol replaced by its bytes as a data URL. The document
// opens anywhere, without the program and without the vault.
//
// Pictures are read only from inside `root` (compared after resolving every link, so a
// link out of the root counts as outside), only of the five image types, each up to
// kMaxInlineImageBytes and all together up to kMaxInlineTotalBytes. A picture that cannot
// or may not be inlined becomes a transparent placeholder, so the document never points at
// a local file and keeps its layout. Nothing here fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::documents {

// A transparent GIF of 1 × 1 pixels.
inline constexpr std::string_view kPlaceholderImage =
    "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
// One picture of exactly this size is still inlined.
inline constexpr std::uint64_t kMaxInlineImageBytes = 20'971'520;
// All pictures of one document together: a body naming the same large picture many times
// must not grow the document (and the memory holding it) without bound.
inline constexpr std::uint64_t kMaxInlineTotalBytes = 209'715'200;

struct InlineLimits {
  std::uint64_t per_image = kMaxInlineImageBytes;
  std::uint64_t total = kMaxInlineTotalBytes;
};

// The MIME type of an inlinable picture by its extension (ASCII letter case ignored):
// png, jpg/jpeg, gif, webp, svg; empty for anything else.
std::string_view inline_image_mime(const std::filesystem::path& path);

// The body with the sources of its image elements that use "asset://localhost/" or
// "http://asset.localhost/" rewritten to data URLs (or the placeholder). When `left_out` is
// given, each picture that became the placeholder is appended to it, named as a note names
// it: relative to `root` when it lies there by its written path, else by its whole path.
std::string inline_asset_images(std::string_view body, const std::filesystem::path& root,
                                const InlineLimits& limits = {}, std::vector<std::string>* left_out = nullptr);

// The whole document around the rewritten body; `left_out` as for inline_asset_images.
std::string build_print_html(std::string_view body_html, std::string_view page_css, const std::filesystem::path& root,
                             std::vector<std::string>* left_out = nullptr);

}  // namespace tamsel::documents
