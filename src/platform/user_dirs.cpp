#include "platform/user_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::platform {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> non_empty(const Env& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

Result<void> make_private_dirs(const fs::path& dir) {
  // Mostly the folder is there already: one look settles it.
  struct stat whole {};
  if (::stat(dir.c_str(), &whole) == 0 && S_ISDIR(whole.st_mode)) return {};
  fs::path prefix;
  for (const fs::path& part : dir) {
    prefix /= part;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(AppError::io_errno(ENOTDIR));
      continue;
    }
    if (errno != ENOENT) return fail(AppError::io_errno(errno));
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::io_errno(errno));
    // The umask can only take bits away; set the mode exactly so the owner keeps access.
    if (::chmod(prefix.c_str(), 0700) != 0) return fail(AppError::io_errno(errno));
  }
  return {};
}

Env process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> user_folder_path(const Env& env) {
  if (auto appdata = non_empty(env, "APPDATA")) return fs::path(*appdata) / kAppFolderName;
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directory rules say.
  if (auto xdg = non_empty(env, "XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / kAppFolderName;
  }
  if (auto home = non_empty(env, "HOME")) return fs::path(*home) / ".config" / kAppFolderName;
  return std::nullopt;
}

Result<void> make_folder_private(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return fail(AppError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) return fail(AppError::io_errno(ENOTDIR));
  const std::string name = dir.string();
  if (st.st_uid != ::geteuid()) {
    return fail(AppError::other("the folder " + name + " belongs to another user and cannot be made private"));
  }
  if ((st.st_mode & 077) == 0) return {};
  if (::chmod(dir.c_str(), 0700) != 0) {
    const int err = errno;
    return fail(AppError::other("the folder " + name + " is open to other users and cannot be made private: " +
                                IoError::from_errno(err).message()));
  }
  return {};
}

Result<fs::path> ensure_user_folder(const Env& env) {
  auto dir = user_folder_path(env);
  if (!dir) return fail(AppError::other("unknown path"));
  struct stat st {};
  if (::stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // Made by an older version or by hand, perhaps open to others; what cannot be changed
    // here is refused where a secret would be written.
    if ((st.st_mode & 077) != 0) (void)make_folder_private(*dir);
    return *dir;
  }
  if (auto made = make_private_dirs(*dir); !made) return fail(made.error());
  return *dir;
}

std::optional<fs::path> home_folder(const Env& env) {
  if (auto home = env("HOME")) return fs::path(*home);
  if (auto profile = env("USERPROFILE")) return fs::path(*profile);
  return std::nullopt;
}

}  // namespace tamsel::platform
