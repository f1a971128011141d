// The signals that would kill the process in the middle of a write that it can answer for
// instead. A reader that goes away (an agent closing its end, `| head`) raises SIGPIPE; a
// file that reaches the size limit (ulimit -f) raises SIGXFSZ. Ignored, each write fails
// with EPIPE or EFBIG, which the caller reports as an `io` error and then goes on.
#pragma once

namespace tamsel::platform {

// Ignores SIGPIPE and SIGXFSZ for the whole process. Called once, first thing at start.
void ignore_write_signals();

}  // namespace tamsel::platform
