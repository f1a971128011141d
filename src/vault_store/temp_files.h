// Clearing away what a Tamsel process killed halfway through a write leaves in a vault.
//
// Files are written under a temporary name first (platform/file_io.h), so a kill can leave
// one behind, and nothing else would ever remove it. When a vault is opened for writing,
// remove_stale_temp_files deletes such files once they are a day old (no writer still at
// work keeps one that long): regular files whose names are exactly Tamsel's temporary names
// (platform::is_temp_file_name), in the vault folder itself, anywhere under ".tamsel", and
// in the folders of "notes" except those whose names begin with ".". Nothing else is ever
// removed, and links are never followed. Looking through a large vault costs a walk of its
// folders, so it is done at most once a day per vault: ".tamsel/temp-sweep" holds the time
// of the last sweep in milliseconds.
#pragma once

#include <filesystem>

#include "platform/clock.h"

namespace tamsel::vault_store {

inline constexpr std::int64_t kStaleTempFileMs = 24LL * 60 * 60 * 1000;

// Sweeps the vault at `root` unless it was swept less than a day ago by the clock. Never
// fails: what cannot be listed or removed is left as it is.
void remove_stale_temp_files(const std::filesystem::path& root, const platform::Clock& clock);

}  // namespace tamsel::vault_store
