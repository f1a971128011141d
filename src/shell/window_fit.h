// Where a new window goes and how large it is on the screen it opens on.
//
// A window keeps the size it asks for where that fits in the monitor's work area (the
// screen less its panels) and is centred as the window manager centres it. Where it does
// not fit, each side that is too long is cut to the work area, frame included, and the
// window is placed in the middle of the work area, so no part of it (its status bar, say)
// starts off screen. The minimum size is cut the same way, or the window could not shrink
// to fit.
#pragma once

#include <optional>

#include "shell/app_config.h"

namespace tamsel::shell {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The room the window manager's frame takes around the window's content.
struct FrameSize {
  int width = 0, height = 0;
};

struct WindowPlacement {
  int width = 0, height = 0;          // of the content
  int min_width = 0, min_height = 0;  // of the content
  // The frame's top left corner; none where the asked-for size fits and the window
  // manager centres the window itself.
  std::optional<int> x, y;
};

WindowPlacement fit_window(const WindowConfig& config, const ScreenArea& work_area, const FrameSize& frame = {});

}  // namespace tamsel::shell
