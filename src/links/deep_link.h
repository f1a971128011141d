// Links of the "tamsel" scheme that show a note in the desktop application, and handing
// such a link to the operating system, which starts the application (or reaches the
// running one) through the registered scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/process.h"

namespace tamsel::deep_link {

// "tamsel://open?note={rel}" and, with a line (one-based), "&line={n}"; the values are
// form-urlencoded (letters, digits and "*-._" kept, space as "+", every other byte %XX).
std::string build_open_link(std::string_view rel, std::optional<std::uint64_t> line);

// Hands the link to the system's URL handler (`xdg-open`, started with the link as its one
// argument) and waits for it. The start failure's Io error, or Io "could not open the
// link" when the handler exits with a code other than 0.
Result<void> open_url_with_shell(std::string_view url,
                                 const platform::ProgramRunner& run = platform::run_program_and_wait);

}  // namespace tamsel::deep_link
