#include "vault_store/note_scan.h"

#include <algorithm>

namespace tamsel::vault_store {

std::vector<NoteFile> list_notes(const std::filesystem::path& root) {
  std::vector<NoteFile> notes;
  walk_notes(root, [&](const std::filesystem::path& path, const std::string& rel) { notes.push_back({path, rel}); });
  return notes;
}

std::vector<NoteFile> list_notes_inside_vault(const std::filesystem::path& root) {
  std::vector<NoteFile> notes;
  walk_notes_checked(root, [&](const WalkedNote& note) {
    if (note.inside) notes.push_back({note.path, note.rel});
  });
  return notes;
}

std::vector<NoteFile> list_notes_in(const std::filesystem::path& folder, std::string_view folder_rel) {
  std::vector<NoteFile> notes;
  walk_notes_in(folder, folder_rel, [&](const std::filesystem::path& path, const std::string& rel) {
    notes.push_back({path, rel});
  });
  return notes;
}

std::size_t scan_threads(std::size_t count) {
  // Below a few dozen notes the threads cost more than the reading they share.
  if (count < 32) return 1;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min<std::size_t>({cores, 8, count / 16});
}

}  // namespace tamsel::vault_store
