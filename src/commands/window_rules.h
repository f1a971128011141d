// Which window's page may make which call. One page serves the three windows, but each
// window has its own business: the hidden "print" window renders a print job and reports
// it back, nothing else; finishing a print job belongs to that window alone; and an upload
// with a command line of the page's choosing is the settings window's "Verify upload", never
// an ordinary paste (which runs the command the user saved), and only the settings window
// saves a command to run. A call outside these rules is refused before its command runs,
// as a bare string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc.h"

namespace tamsel::commands {

// The refusal of a call of `command` from the window `window` with `payload`, or none when
// the call may go on: "command `{}` is not allowed from the window `{}`", or for a call
// that gives an argument only another window may give, "argument `{}` of command `{}` is
// not allowed from the window `{}`".
std::optional<std::string> window_refusal(std::string_view command, std::string_view window,
                                          const shell::Payload& payload);

}  // namespace tamsel::commands
