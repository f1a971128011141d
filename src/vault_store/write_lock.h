// The one lock under which every change of a vault's notes is made, by every Tamsel process.
//
// It is an exclusive advisory lock (flock) on ".tamsel/notes.lock" in the vault. A writer
// holds it from the read its change is computed from until the new text has replaced the
// old, so two writers never work from the same old text and a rename never slips in
// between. Readers take no lock: a note is replaced by a rename, so a reader sees the old
// text or the new one, whole.
//
// One lock for the whole vault rather than one per note: a rename or move changes the names
// of many notes at once and rewrites links in any note of the vault, which per-note locks
// could only cover by taking every note's lock in a fixed order, and a lock named after a
// note would itself change name halfway. A write holds the lock for one note's read and
// write, a few milliseconds, so writers of different notes barely wait for each other.
//
// The lock dies with its process: a lock file left by a process that was killed never
// blocks. It is not re-entrant: code that holds it passes the lock object down to the
// operations that need it held (the overloads that take a `const VaultWriteLock&`).
#pragma once

#include <filesystem>

#include "base/error.h"
#include "platform/file_lock.h"

namespace tamsel::vault_store {

class VaultWriteLock {
 public:
  // Waits for the vault's write lock and holds it while the object lives. Creates
  // ".tamsel" when it is missing. Io "cannot lock the vault for writing: {path}: {reason}"
  // when the lock file cannot be made or locked (a read-only ".tamsel", for one): a change
  // is never made without the lock.
  static Result<VaultWriteLock> acquire(const std::filesystem::path& root);

  VaultWriteLock(VaultWriteLock&&) noexcept = default;
  VaultWriteLock& operator=(VaultWriteLock&&) noexcept = default;

 private:
  explicit VaultWriteLock(platform::FileLock lock) : lock_(std::move(lock)) {}
  platform::FileLock lock_;
};

// The lock file of the vault at `root`.
std::filesystem::path write_lock_path(const std::filesystem::path& root);

}  // namespace tamsel::vault_store
