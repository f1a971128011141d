/*
 * Fits a requested window size into a monitor's work area, giving a position only when something
 * had to be cut.
 */
#include "shell/window_fit.h"

#include <algorithm>

namespace tamsel::shell {

WindowPlacement fit_window(const WindowConfig& config, const ScreenArea& work_area, const FrameSize& frame) {
  WindowPlacement out{config.width, config.height, config.min_width.value_or(0), config.min_height.value_or(0), {}, {}};
  // A monitor that reports no area (none found) leaves the window as it asked.
  if (work_area.width <= 0 || work_area.height <= 0) return out;
  // The floor of 1 keeps the room positive even where the frame is larger than the work area.
  const int room_width = std::max(1, work_area.width - frame.width);
  const int room_height = std::max(1, work_area.height - frame.height);
  if (out.width <= room_width && out.height <= room_height) return out;
  out.width = std::min(out.width, room_width);
  out.height = std::min(out.height, room_height);
  out.min_width = std::min(out.min_width, out.width);
  out.min_height = std::min(out.min_height, out.height);
  // A 1656 wide window with a 2 wide frame on 1920 starts at (1920 - 1656 - 2) / 2 = 131.
  out.x = work_area.x + (work_area.width - out.width - frame.width) / 2;
  out.y = work_area.y + (work_area.height - out.height - frame.height) / 2;
  return out;
}

}  // namespace tamsel::shell
