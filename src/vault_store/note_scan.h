// Reading every note of a vault once, in parallel, for the whole-vault analyses.
//
// scan_notes walks the notes folder (walk_notes), then reads the notes on several threads
// and hands each note's bytes to a function that turns them into a per-note result. Only a
// few texts are in memory at a time, so memory does not grow with the vault beyond the
// results; the results come back in walk order whatever the thread timing, so callers
// that sort afterwards get exactly the order they would get reading one note at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "base/unicode.h"
#include "vault_store/walk.h"

namespace tamsel::vault_store {

struct NoteFile {
  std::filesystem::path path;
  std::string rel;
};

// A note as read: its bytes and whether they are valid UTF-8. A note that could not be
// read at all has `readable` false and no text.
struct NoteText {
  const NoteFile& file;
  bool readable = false;
  bool valid_utf8 = false;
  std::string_view text;
};

// The notes of the vault in walk order.
std::vector<NoteFile> list_notes(const std::filesystem::path& root);
// The notes of the vault that resolve_in_vault accepts, in walk order: those reached through
// a link that leads out of the vault are left out (walk_notes_checked: one look on disk per
// link, none per note).
std::vector<NoteFile> list_notes_inside_vault(const std::filesystem::path& root);
// The notes under `folder` (whose rel is `folder_rel`) in walk order, as walk_notes_in visits
// them.
std::vector<NoteFile> list_notes_in(const std::filesystem::path& folder, std::string_view folder_rel);

// How many threads read notes for `count` notes: one for small vaults.
std::size_t scan_threads(std::size_t count);

// Calls fn(NoteText) for every note and returns the results in walk order (an empty
// optional drops a note). fn runs on several threads at once: it must not touch shared
// state without its own lock.
template <class R, class Fn>
std::vector<R> scan_notes(const std::vector<NoteFile>& notes, Fn fn) {
  std::vector<std::optional<R>> slots(notes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < notes.size(); i = next.fetch_add(1)) {
      Result<std::string> bytes = platform::read_file(notes[i].path);
      NoteText note{notes[i]};
      if (bytes) {
        note.readable = true;
        note.valid_utf8 = unicode::is_valid_utf8(*bytes);
        note.text = *bytes;
      }
      std::optional<R> r = fn(note);
      slots[i] = std::move(r);
    }
  };
  const std::size_t threads = scan_threads(notes.size());
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  std::vector<R> out;
  out.reserve(notes.size());
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

template <class R, class Fn>
std::vector<R> scan_notes(const std::filesystem::path& root, Fn fn) {
  return scan_notes<R>(list_notes(root), std::move(fn));
}

}  // namespace tamsel::vault_store
