#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

namespace tamsel::platform {

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), &g_object_unref);
  GError* error = nullptr;
  if (g_file_trash(file.get(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "the entry could not be moved to the trash";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(std::move(message));
}

}  // namespace tamsel::platform
