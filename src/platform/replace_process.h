// Replacing this process by another program (execv): the restart into an installed update.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace tamsel::platform {

// Runs `program` in place of this process with `argv` (argv[0] included). Returns only when
// that fails: Io with the errno.
Result<void> replace_process(const std::filesystem::path& program, const std::vector<std::string>& argv);

}  // namespace tamsel::platform
