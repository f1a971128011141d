/*
 * Checks fit_window with one window configuration against a table of screens, from ample to
 * missing.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

namespace tamsel::shell {
namespace {

TEST(WindowFit, KeepsItsSizeWhereItFitsAndIsCutToTheWorkAreaWhereNot) {
  WindowConfig main;
  main.width = 1656;
  main.height = 1180;
  main.min_width = 800;
  main.min_height = 600;
  struct Row {
    const char* screen;
    ScreenArea area;
    FrameSize frame;
    WindowPlacement expected;
  };
  // The frame row shows the whole sum: the height is cut to 1048 - 38 = 1010, which leaves nothing
  // to share out, so y is the work area's own top, 32.
  const Row rows[] = {
      {"1920x1440", {0, 0, 1920, 1440}, {}, {1656, 1180, 800, 600, {}, {}}},
      {"exactly its size", {0, 0, 1656, 1180}, {}, {1656, 1180, 800, 600, {}, {}}},
      {"1920x1080, only too high", {0, 0, 1920, 1080}, {}, {1656, 1080, 800, 600, 132, 0}},
      {"1280x800", {0, 0, 1280, 800}, {}, {1280, 800, 800, 600, 0, 0}},
      {"a panel on top and a frame", {0, 32, 1920, 1048}, {2, 38}, {1656, 1010, 800, 600, 131, 32}},
      {"a second monitor", {1920, 0, 1366, 768}, {}, {1366, 768, 800, 600, 1920, 0}},
      {"smaller than the minimum", {0, 0, 640, 480}, {}, {640, 480, 640, 480, 0, 0}},
      {"no monitor found", {0, 0, 0, 0}, {}, {1656, 1180, 800, 600, {}, {}}},
  };
  for (const Row& row : rows) {
    const WindowPlacement got = fit_window(main, row.area, row.frame);
    const WindowPlacement& want = row.expected;
    // Names the row in a failure message, as the expectations below do not stop the loop.
    SCOPED_TRACE(row.screen);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.min_width, want.min_width);
    EXPECT_EQ(got.min_height, want.min_height);
    // Compares optionals, so an unset position differs from 0: a window left to the window manager
    // cannot pass for one placed at the corner.
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
  }
}

}  // namespace
}  // namespace tamsel::shell
