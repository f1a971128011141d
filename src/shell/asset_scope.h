// The folders and files the page may load through the "asset:" scheme, allowed while the
// program runs (opening a vault allows its `.tamsel/assets` folder; an outside note's
// folder's pictures are allowed when the note is authorised). Nothing is allowed at start.
//
// A request is resolved with every link followed (realpath) before it is compared with the
// scopes, and each scope is kept in its resolved form too, so neither a symbolic link
// inside a scope nor ".." can lead out of it. Safe to use from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::shell {

class AssetScope {
 public:
  // Allows the folder, and with `recursive` everything below it; without, only the files
  // directly in it. A folder that does not exist (yet) is kept as given and resolved at
  // each look-up.
  void allow_directory(const std::filesystem::path& dir, bool recursive);
  // Allows one file.
  void allow_file(const std::filesystem::path& file);
  // Allows only the pictures (png, jpg, jpeg, gif, webp, svg in any letter case, judged by
  // the resolved file's name) in the folder, and with `recursive` below it.
  void allow_images(const std::filesystem::path& dir, bool recursive);

  // The resolved path of an allowed regular file. NotFound when the path does not lead to
  // a file; Other "path not allowed on the configured scope: {}" otherwise.
  Result<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

 private:
  struct Entry {
    std::filesystem::path path;
    bool is_dir = false;
    bool recursive = false;
    bool images_only = false;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The file path an "asset:" URL names: "asset://localhost/" followed by the
// percent-encoded absolute path. Empty when the URL is not of that form.
std::filesystem::path asset_url_path(std::string_view url);

}  // namespace tamsel::shell
