#include "documents/exported_files.h"

#include <algorithm>
#include <string_view>

#include "vault_store/paths.h"

namespace tamsel {
namespace fs = std::filesystem;

namespace {

// The components of a path as the page and the exports may write it: "/" and "\" both
// separate (a path may travel through the page in either form), repeated and trailing
// separators and "." after the first component do not count, and a leading separator is
// a root of its own.
struct Components {
  bool rooted = false;
  std::vector<std::string_view> names;
  friend bool operator==(const Components&, const Components&) = default;
};

Components components_of(const fs::path& path) {
  const std::string_view text = path.native();
  Components out;
  out.rooted = !text.empty() && (text.front() == '/' || text.front() == '\\');
  for (std::string_view piece : vault_store::split_rel(text)) {
    if (piece == "." && (out.rooted || !out.names.empty())) continue;
    out.names.push_back(piece);
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) { return components_of(a) == components_of(b); }

}  // namespace

void record_exported_file(std::vector<fs::path>& files, const fs::path& path) {
  std::erase_if(files, [&](const fs::path& recorded) { return same_path(recorded, path); });
  files.push_back(path);
  if (files.size() > kMaxExportedFiles) {
    files.erase(files.begin(), files.end() - static_cast<std::ptrdiff_t>(kMaxExportedFiles));
  }
}

bool is_exported_file(const std::vector<fs::path>& files, const fs::path& path) {
  return std::ranges::any_of(files, [&](const fs::path& recorded) { return same_path(recorded, path); });
}

}  // namespace tamsel
