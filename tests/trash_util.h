// A private recycle bin for the tests that trash files, so they never touch the real one.
#pragma once

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tamsel::test {

// GIO reads XDG_DATA_HOME once per process, when it is first asked for it, so every test
// of this process that trashes uses one private folder, named by the process, removed when
// the process ends. Sets `trash` to that folder's Trash. The answer is empty when trashing
// here stays in that folder, else why it would not: GIO already settled on another data
// folder, or the temporary folder lies on another file system than the home folder (GIO
// then uses a trash at the top of that file system). A test skips with that answer.
inline std::string private_trash_problem(std::filesystem::path& trash) {
  namespace fs = std::filesystem;
  static const fs::path data = [] {
    const fs::path folder = fs::temp_directory_path() / ("tamsel-test-trash-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return folder;
  }();
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(data, ec);
    }
  } cleanup;
  (void)cleanup;
  trash = data / "Trash";
  if (fs::path(g_get_user_data_dir()) != data) return "GIO's data folder is not the private one";
  struct stat home {}, tmp {};
  if (::stat(g_get_home_dir(), &home) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
      home.st_dev != tmp.st_dev) {
    return "the temporary folder is not on the home folder's file system";
  }
  return {};
}

}  // namespace tamsel::test
