// Clearing away what a Tamsel process killed halfway through a write leaves in a vault.
//
// Files are written under a temporary name first (platform/file_io.h), so a kill can leave
// one behind, and nothing else would ever remove it. When a vault is opened for writing,
// remove_stale_temp_files deletes such files whose writer no longer runs (the name holds
// its process id; a file in use is never taken), and those of the older form without a
// process id once they are a day old: regular files whose names are exactly Tamsel's
// temporary names, in the vault folder itself, anywhere under ".tamsel", and in the
// folders of "notes" except those whose names begin with ".". Nothing else is ever
// removed, and links are never followed.
#pragma once

#include <filesystem>

#include "platform/clock.h"
#include "platform/process_alive.h"

namespace tamsel::vault_store {

inline constexpr std::int64_t kStaleTempFileMs = 24LL * 60 * 60 * 1000;

// Never fails: what cannot be listed or removed is left as it is. `running` says whether a
// writer still runs.
void remove_stale_temp_files(const std::filesystem::path& root, const platform::Clock& clock,
                             const platform::ProcessProbe& running = platform::process_is_running);

}  // namespace tamsel::vault_store
