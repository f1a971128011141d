/*
 * Checks, reads, writes and renames Markdown files that live at arbitrary paths, resolves the
 * links in them and keeps a JSON list of known paths. The functions share no state: each takes its
 * paths as arguments and reports failure through its result, except that loading the list answers
 * an empty one. A path goes through canonical_markdown_file first, since the read, write and
 * rename functions do not repeat its checks.
 */
#include "documents/outside_notes.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/user_dirs.h"
#include "records/json_codec.h"
#include "vault_store/paths.h"

namespace tamsel::documents {

namespace fs = std::filesystem;

namespace {

// Text allocated by GLib has to go back through g_free, so unique_ptr gets this instead of its
// default delete.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Takes ownership of `error`: the message is copied out before the error that holds it is freed.
std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "invalid URL";
  if (error != nullptr) g_error_free(error);
  return text;
}

bool same_letters_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return text::ascii_lower(x) == text::ascii_lower(y); });
}

// True when `candidate` is `current` itself under another letter case: a file system that
// folds case finds the same entry under both names.
bool is_same_file_in_other_case(const fs::path& candidate, const fs::path& current) {
  // The names are compared first, so a hard link under an unrelated name is not taken for the same
  // file although it shares device and inode.
  if (!same_letters_ignoring_case(candidate.filename().string(), current.filename().string())) return false;
  const auto a = platform::status(candidate, platform::Follow::no);
  const auto b = platform::status(current, platform::Follow::no);
  return a && b && a->exists && b->exists && a->device == b->device && a->inode == b->inode;
}

}  // namespace

bool has_markdown_extension(const fs::path& path) {
  std::string ext;
  text::ascii_lower_into(ext, path.extension().string());
  return ext == ".md" || ext == ".markdown";
}

Result<fs::path> canonical_markdown_file(const fs::path& given) {
  auto canonical = platform::canonical_path(given);
  if (!canonical) return fail(AppError::not_found(given.string()));
  // The file kind is checked before the extension, so a folder named folder.md gives InvalidPath
  // with its resolved path.
  const auto status = platform::status(*canonical, platform::Follow::yes);
  if (!status || !status->is_regular) return fail(AppError::invalid_path(canonical->string()));
  // The resolved name counts: a link named .md that leads to another kind of file is refused.
  if (!has_markdown_extension(*canonical)) return fail(AppError::invalid_input(std::string(kOnlyMarkdownText)));
  return *canonical;
}

Result<std::string> read_outside_note(const fs::path& file) { return platform::read_text_file(file); }

Result<void> write_outside_note(const fs::path& file, std::string_view content) {
  return platform::write_file_atomic(file, content);
}

Result<fs::path> rename_outside_note(const fs::path& current, std::string_view name) {
  if (!current.has_parent_path() || !current.has_filename()) return fail(AppError::invalid_path(current.string()));
  const fs::path folder = current.parent_path();
  std::string ext = current.extension().string();
  // extension() includes the dot: "Up.MD" gives ".MD" and leaves "MD". A name ending in a bare dot
  // leaves nothing and falls back to "md".
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty() || !unicode::is_valid_utf8(ext)) ext = "md";
  const std::string stem = vault_store::sanitize_file_name(name);

  // The first round tries the plain name and later ones a number: with "b.md" and "b 2.md" taken,
  // renaming to "b" ends at "b 3.md" in the third round.
  for (std::uint64_t n = 1;; ++n) {
    const fs::path target = vault_store::numbered_entry_path(folder, stem, ext, n);
    // The present name is answered before the disk is touched.
    if (n == 1 && target == current) return current;
    // Links are not followed, so a dangling link also counts as a taken name.
    if (platform::entry_exists_no_follow(target)) {
      if (n == 1 && is_same_file_in_other_case(target, current)) {
        std::error_code ec;
        // The target already exists here as this very file, so a plain rename is used to change
        // its spelling.
        fs::rename(current, target, ec);
        if (ec) return fail(AppError::io(ec));
        break;
      }
      continue;
    }
    Result<void> renamed = platform::rename_no_replace(current, target);
    if (!renamed) {
      const IoError* io = renamed.error().io_error();
      // Taken between the look and the rename: the next name is tried.
      if (io != nullptr && io->code == EEXIST) continue;
      return fail(renamed.error());
    }
    auto canonical = platform::canonical_path(target);
    if (!canonical) return fail(canonical.error());
    return *canonical;
  }
  // The case-only rename above.
  auto canonical = platform::canonical_path(vault_store::numbered_entry_path(folder, stem, ext, 1));
  if (!canonical) return fail(canonical.error());
  return *canonical;
}

Result<std::optional<fs::path>> outside_link_target(const fs::path& note, std::string_view href) {
  if (href.starts_with("#") || unicode::trim(href).empty()) return std::optional<fs::path>();
  GError* error = nullptr;
  // The note's own path becomes the base URL, so "../up.md" in "/n/sub/note.md" resolves to
  // "/n/up.md".
  GText base(g_filename_to_uri(note.c_str(), nullptr, &error));
  if (!base) {
    if (error != nullptr) g_error_free(error);
    return fail(AppError::invalid_path(note.string()));
  }
  const std::string reference(href);
  // Escapes stay encoded through resolving and parsing and are decoded once, on the path alone. An
  // escaped "#" or "?" therefore stays part of the file name instead of starting a fragment or
  // query.
  GText resolved(g_uri_resolve_relative(base.get(), reference.c_str(), G_URI_FLAGS_ENCODED, &error));
  if (!resolved) return fail(AppError::invalid_path(take_message(error)));
  const std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(resolved.get(), G_URI_FLAGS_ENCODED, &error));
  if (!uri) return fail(AppError::invalid_path(take_message(error)));
  std::string scheme = g_uri_get_scheme(uri.get());
  // The input is a copy because the output string is the same variable.
  text::ascii_lower_into(scheme, std::string(scheme));
  if (scheme != "file") return std::optional<fs::path>();

  const char* host = g_uri_get_host(uri.get());
  std::string host_text = host != nullptr ? host : "";
  text::ascii_lower_into(host_text, std::string(host_text));
  if (!host_text.empty() && host_text != "localhost") return fail(AppError::invalid_path(resolved.get()));
  // Escapes decoded to bytes as they are; an escaped NUL names no file.
  GText path(g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr));
  if (!path || path.get()[0] != '/') return fail(AppError::invalid_path(resolved.get()));
  return std::optional<fs::path>(fs::path(path.get()));
}

std::string export_proposed_name(const fs::path& note) {
  if (!note.has_filename()) return "note.md";
  // File names are raw bytes on Linux and need not be UTF-8, so the proposed name is repaired into
  // valid text.
  return unicode::repair_utf8(note.filename().string());
}

Result<void> write_export(const fs::path& target, std::string_view content) {
  return platform::write_file_atomic(target, content);
}

std::vector<std::string> load_known_outside_notes(const fs::path& folder) {
  auto text = platform::read_file(folder / kOutsideNotesFileName);
  if (!text) return {};
  auto paths = json::read_text<std::vector<std::string>>(*text);
  if (!paths) return {};
  return std::move(*paths);
}

Result<void> save_known_outside_notes(const fs::path& folder, std::vector<std::string> paths) {
  if (paths.size() > kMaxKnownOutsideNotes) {
    // The list runs from oldest to newest, so the surplus goes from the front: of 1005 paths the
    // first 5 are dropped.
    paths.erase(paths.begin(), paths.end() - static_cast<std::ptrdiff_t>(kMaxKnownOutsideNotes));
  }
  // The folder has to exist before the write, which places the file inside it.
  if (auto made = platform::make_private_dirs(folder); !made) return fail(made.error());
  return platform::write_file_atomic(folder / kOutsideNotesFileName, json::to_compact(paths), 0600);
}

}  // namespace tamsel::documents
