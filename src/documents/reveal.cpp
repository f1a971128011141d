/*
 * Turns a path named by the page into one that exists on disk and passes it to the `show`
 * callback. reveal_export picks the path from a recorded list and reveal_entry resolves it under a
 * vault root; both check that it exists first and turn a failing callback into Other.
 * show_in_file_manager does the desktop work: it tries a D-Bus call and, if that fails, opens the
 * folder that holds the item.
 */
#include "documents/reveal.h"

#include <gio/gio.h>

#include <algorithm>

#include "documents/exported_files.h"
#include "platform/fs.h"
#include "vault_store/paths.h"

namespace tamsel::documents {
namespace fs = std::filesystem;

namespace {

// Takes ownership of `error`: the text is copied before the free, and the caller's pointer must
// not be used afterwards.
std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

Result<void> call_show_items(const fs::path& path, const std::string& bus_address) {
  GError* error = nullptr;
  // Both branches give a reference owned here, so every later exit has to unref it. One `error`
  // serves all the GLib calls because each failure returns at once, leaving it null for the next.
  GDBusConnection* bus =
      bus_address.empty()
          ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
          : g_dbus_connection_new_for_address_sync(
                bus_address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
  if (bus == nullptr) return fail(AppError::other(take_message(error, "no session bus")));
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    g_object_unref(bus);
    return fail(AppError::other(take_message(error, "no file URI")));
  }
  // The "^as" format reads the array up to its null entry and copies the strings.
  const gchar* items[] = {uri, nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_free(uri);
  g_object_unref(bus);
  if (reply == nullptr) return fail(AppError::other(take_message(error, "ShowItems failed")));
  g_variant_unref(reply);
  return {};
}

Result<void> open_folder(const fs::path& folder) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (uri == nullptr) return fail(AppError::other(take_message(error, "no folder URI")));
  const gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!opened) return fail(AppError::other(take_message(error, "the folder could not be opened")));
  return {};
}

}  // namespace

Result<void> show_in_file_manager(const fs::path& path, const std::string& bus_address) {
  // g_filename_to_uri rejects relative paths, so the path is made absolute first; "/t/./a b.html"
  // becomes "/t/a b.html".
  const fs::path absolute = fs::absolute(path).lexically_normal();
  Result<void> shown = call_show_items(absolute, bus_address);
  if (shown) return shown;
  // A trailing slash leaves no filename: "/v/notes/" is first reduced to "/v/notes", so the folder
  // opened is "/v" and not the entry itself.
  const fs::path entry = absolute.has_filename() ? absolute : absolute.parent_path();
  return open_folder(entry.parent_path());
}

Result<void> reveal_export(const std::vector<fs::path>& recorded, std::string_view path,
                           const ShowInFileManager& show) {
  const fs::path asked{std::string(path)};
  // The recorded form is the one on disk; the page may have written it otherwise.
  const auto match = std::ranges::find_if(
      recorded, [&](const fs::path& file) { return is_exported_file(std::vector<fs::path>{file}, asked); });
  if (match == recorded.end()) return fail(AppError::invalid_path("not an exported file"));
  const Result<platform::FileStatus> st = platform::status(*match, platform::Follow::yes);
  if (!st || !st->exists) return fail(AppError::not_found(std::string(path)));
  Result<void> shown = show(*match);
  // Only the payload is carried over, so the callback's own error kind is replaced by Other.
  if (!shown) return fail(AppError::other(shown.error().payload()));
  return {};
}

Result<void> reveal_entry(const fs::path& root, std::string_view rel, const ShowInFileManager& show) {
  Result<fs::path> path = vault_store::resolve_rel(root, rel);
  if (!path) return fail(path.error());
  const Result<platform::FileStatus> st = platform::status(*path, platform::Follow::yes);
  // A status call that fails is reported the same way as an entry that is absent.
  if (!st || !st->exists) return fail(AppError::not_found(std::string(rel)));
  Result<void> shown = show(*path);
  if (!shown) return fail(AppError::other(shown.error().payload()));
  return {};
}

}  // namespace tamsel::documents
