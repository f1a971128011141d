/*
 * Decides which files the page may load and turns asset URLs into paths. The allow methods only
 * append entries under the mutex; the file system is consulted in resolve, which canonicalises the
 * request and then each entry before comparing them. asset_url_path is pure text work and grants
 * nothing: the path it returns still has to go through resolve.
 */
#include "shell/asset_scope.h"

#include <string>

#include "base/text.h"
#include "documents/upload.h"
#include "platform/fs.h"

namespace tamsel::shell {

namespace fs = std::filesystem;

namespace {

// True when `path` is `base` or lies below it, compared component by component.
bool is_within(const fs::path& path, const fs::path& base) {
  // Whole components are compared, so "/v/assets2/a.png" is not within "/v/assets" although the
  // text starts the same. A path equal to the base counts as within.
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

bool is_image_file_name(const fs::path& path) {
  std::string ext = path.extension().string();
  // Needed before substr(1), which drops the dot. A name such as ".png" has no extension for
  // std::filesystem and is refused here.
  if (ext.empty()) return false;
  std::string lower;
  text::ascii_lower_into(lower, std::string_view(ext).substr(1));
  for (std::string_view known : upload::kImageExtensions) {
    if (lower == known) return true;
  }
  return false;
}

// Returns -1 for a character that is no hex digit, which the caller tests before combining two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AssetScope::allow_directory(const fs::path& dir, bool recursive) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{dir, true, recursive, false});
}

void AssetScope::allow_images(const fs::path& dir, bool recursive) {
  std::lock_guard lock(mutex_);
  // A note authorised again (each page load does so) adds nothing new.
  for (const Entry& e : entries_) {
    // An entry that allows everything in the same folder is not a match: only another pictures
    // entry with the same depth makes this one redundant.
    if (e.images_only && e.recursive == recursive && e.path == dir) return;
  }
  entries_.push_back(Entry{dir, true, recursive, true});
}

void AssetScope::allow_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{file, false, false, false});
}

Result<fs::path> AssetScope::resolve(const fs::path& requested) const {
  const auto refused = [&] {
    return fail(AppError::other("path not allowed on the configured scope: " + requested.string()));
  };
  // A relative path would depend on the process's working folder, so it is refused before
  // canonicalising.
  if (!requested.is_absolute()) return refused();
  auto real = platform::canonical_path(requested);
  if (!real) return fail(AppError::not_found(requested.string()));
  const auto status = platform::status(*real, platform::Follow::yes);
  // Folders and special files are reported as NotFound, whether or not a scope covers them.
  if (!status || !status->is_regular) return fail(AppError::not_found(requested.string()));

  // The entries are copied so that the file-system calls below run without the lock.
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries = entries_;
  }
  for (const Entry& e : entries) {
    // The name tested is that of the resolved file, so a link "notes.png" leading to "notes.md" is
    // refused.
    if (e.images_only && !is_image_file_name(*real)) continue;
    // Resolved anew for each request, so a folder made after it was allowed starts to count; one
    // that cannot be resolved is passed over and the remaining entries still get their turn.
    auto scope = platform::canonical_path(e.path);
    if (!scope) continue;
    // A pictures scope never opens the whole disk, whatever its path has come to lead to.
    if (e.images_only && *scope == scope->root_path()) continue;
    if (!e.is_dir) {
      if (*scope == *real) return *real;
    } else if (e.recursive) {
      if (is_within(*real, *scope)) return *real;
    } else if (real->parent_path() == *scope) {
      return *real;
    }
  }
  return refused();
}

fs::path asset_url_path(std::string_view url) {
  constexpr std::string_view prefix = "asset://localhost/";
  if (!url.starts_with(prefix)) return {};
  url.remove_prefix(prefix.size() - 1);  // keep the "/" that starts the path
  // Query and fragment are not part of the path.
  url = url.substr(0, url.find_first_of("?#"));
  std::string out;
  out.reserve(url.size());
  // Decoding follows the cut above, so an encoded "%3F" becomes a "?" in the file name and does
  // not start a query.
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Both digits must exist: a "%" with fewer than two characters after it falls to the next
    // branch and voids the whole URL.
    if (url[i] == '%' && i + 2 < url.size()) {
      const int hi = hex_value(url[i + 1]);
      const int lo = hex_value(url[i + 2]);
      if (hi < 0 || lo < 0) return {};
      // For "%20" this is 2 * 16 + 0 = 32, a space.
      const char c = static_cast<char>(hi * 16 + lo);
      // A NUL would end the path early in system calls that take C strings.
      if (c == '\0') return {};
      out.push_back(c);
      i += 2;
    } else if (url[i] == '%') {
      return {};
    } else {
      out.push_back(url[i]);
    }
  }
  return fs::path(out);
}

}  // namespace tamsel::shell
