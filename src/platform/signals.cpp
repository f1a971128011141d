#include "platform/signals.h"

#include <signal.h>

namespace tamsel::platform {

void ignore_write_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tamsel::platform
