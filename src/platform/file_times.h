// When a file was created.
//
// The unused-asset listing measures an asset's age from its creation. Linux records a
// birth time only on some file systems (statx with STATX_BTIME); where there is none the
// modification time stands in, which for an asset written once and never changed is the
// same moment.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/error.h"
#include "platform/fs.h"

namespace tamsel::platform {

// The entry's creation time in ms since the Unix epoch (negative before it): its birth
// time where the file system has one, otherwise its modification time. With Follow::no a
// final link is read itself. Io with the errno when the entry's metadata cannot be read.
Result<std::int64_t> file_created_ms(const std::filesystem::path& path, Follow follow);

}  // namespace tamsel::platform
