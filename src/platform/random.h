// Random bytes from the operating system's secure source, and random names made of them.
//
// Asset file names, tokens and ids must not be guessable or repeat across runs, so they
// come from getrandom(2), never from a seeded generator.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/error.h"

namespace tamsel::platform {

// Fills `out` with secure random bytes. Io with the errno when the source fails.
Result<void> random_bytes(std::span<unsigned char> out);

// A random version-4 UUID in its 36-character lower-case hyphenated form
// (8-4-4-4-12 hexadecimal digits), such as "3f2c9a1e-5b7d-4c0e-9f12-a3b4c5d6e7f8".
Result<std::string> random_uuid_v4();

}  // namespace tamsel::platform
