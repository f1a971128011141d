#include "platform/trash.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <memory>

namespace tamsel::platform {

namespace {

// GIO is opened when something is first trashed rather than linked into the program: the
// command line and the agent server start on every call, and GIO with the libraries it
// brings along (and their start-up work) was most of that start. In the desktop program the
// toolkit has it loaded already, and opening it again only finds it.
constexpr const char* kGioLibrary = "libgio-2.0.so.0";

struct Gio {
  decltype(&g_file_new_for_path) file_new_for_path = nullptr;
  decltype(&g_file_trash) file_trash = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
};

// The GIO functions the trash needs, or why they cannot be had. The library stays open for
// the rest of the process, as GIO's own state expects.
std::expected<Gio, std::string> open_gio() {
  void* handle = ::dlopen(kGioLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return std::unexpected(std::string("cannot load ") + kGioLibrary + ": " + (why != nullptr ? why : "unknown error"));
  }
  Gio gio;
  gio.file_new_for_path = reinterpret_cast<decltype(gio.file_new_for_path)>(::dlsym(handle, "g_file_new_for_path"));
  gio.file_trash = reinterpret_cast<decltype(gio.file_trash)>(::dlsym(handle, "g_file_trash"));
  gio.object_unref = reinterpret_cast<decltype(gio.object_unref)>(::dlsym(handle, "g_object_unref"));
  gio.error_free = reinterpret_cast<decltype(gio.error_free)>(::dlsym(handle, "g_error_free"));
  if (gio.file_new_for_path == nullptr || gio.file_trash == nullptr || gio.object_unref == nullptr ||
      gio.error_free == nullptr) {
    return std::unexpected(std::string(kGioLibrary) + " lacks the trash functions");
  }
  return gio;
}

}  // namespace

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  const std::expected<Gio, std::string> gio = open_gio();
  if (!gio) return std::unexpected(gio.error());
  std::unique_ptr<GFile, decltype(gio->object_unref)> file(gio->file_new_for_path(path.c_str()), gio->object_unref);
  GError* error = nullptr;
  if (gio->file_trash(file.get(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "the entry could not be moved to the trash";
  if (error != nullptr) gio->error_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace tamsel::platform
