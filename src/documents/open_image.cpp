/*
 * Reads the first bytes of a local image, works out its type from them and passes path and MIME
 * type to an opener given as a function. The GIO launcher is one such opener, so the check can run
 * without starting an application.
 */
#include "documents/open_image.h"

#include <gio/gio.h>

#include <string>

#include "documents/image_sources.h"
#include "platform/file_io.h"

namespace tamsel::documents {

Result<void> open_with_default_app(const std::filesystem::path& path, std::string_view mime_type) {
  const std::string type(mime_type);
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (app == nullptr) return fail(AppError::other("no application is set to open " + type));
  GFile* file = g_file_new_for_path(path.c_str());
  GList* files = g_list_append(nullptr, file);
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(app, files, nullptr, &error);
  // Frees the list cells alone; the file reference is dropped separately below.
  g_list_free(files);
  g_object_unref(file);
  g_object_unref(app);
  if (!launched) {
    std::string text = error != nullptr ? error->message : "the application could not be started";
    if (error != nullptr) g_error_free(error);
    return fail(AppError::other(std::move(text)));
  }
  return {};
}

Result<void> open_local_image(std::string_view source, const OpenWithDefault& open) {
  Result<std::filesystem::path> path = local_image_path(source);
  if (!path) return fail(path.error());
  // A prefix of 512 bytes is enough for the type check, so a large file is not loaded whole.
  Result<std::string> head = platform::read_file_prefix(*path, 512);
  if (!head) return fail(AppError::other(head.error().payload()));
  const std::optional<std::string> ext = sniff_image_type(*head);
  if (!ext) return fail(AppError::invalid_input("not an image: " + std::string(source)));
  return open(*path, image_mime_type(*ext));
}

}  // namespace tamsel::documents
