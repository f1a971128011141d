/*
 * Locks a vault for writing through one file inside it, making that file's folder and trying once
 * more if the first attempt finds the path missing.
 */
#include "vault_store/write_lock.h"

#include <sys/stat.h>

#include <cerrno>

namespace tamsel::vault_store {
namespace fs = std::filesystem;

fs::path write_lock_path(const fs::path& root) { return root / ".tamsel" / "notes.lock"; }

Result<VaultWriteLock> VaultWriteLock::acquire(const fs::path& root) {
  const fs::path path = write_lock_path(root);
  platform::FileLock lock(path, platform::FileLock::Mode::Exclusive);
  // Other errors go straight to the failure below. EEXIST is fine, as another process may have
  // made the folder meanwhile.
  if (!lock.held() && lock.error() == ENOENT) {
    // A vault whose ".tamsel" is missing gets it here, as its first history snapshot would.
    if (::mkdir(path.parent_path().c_str(), 0755) == 0 || errno == EEXIST) {
      lock = platform::FileLock(path, platform::FileLock::Mode::Exclusive);
    }
  }
  if (!lock.held()) {
    return fail(AppError::io(IoError::from_description("cannot lock the vault for writing: " + path.string() + ": " +
                                                       IoError::from_errno(lock.error()).message())));
  }
  return VaultWriteLock(std::move(lock));
}

}  // namespace tamsel::vault_store
