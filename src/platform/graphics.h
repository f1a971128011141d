// What the machine offers the web view for drawing. Without a graphics device the kernel
// drives, GL is a software rasteriser, and the web view painting its layers through it costs
// several times what painting them on the processor does: scrolling, dragging and opening
// views drop frames. There the page is painted on the processor.
#pragma once

#include <filesystem>

#include "platform/user_dirs.h"

namespace tamsel::platform {

// Whether `devices` (normally /dev/dri) holds a render node, through which GL reaches a
// graphics device.
bool has_render_node(const std::filesystem::path& devices);

// Whether to tell the web view to paint on the processor: where there is no render node or GL
// is told to run in software (LIBGL_ALWAYS_SOFTWARE), unless the environment already tells
// the web view how to paint (WEBKIT_SKIA_ENABLE_CPU_RENDERING set, to anything).
bool paint_on_processor(const Env& env, const std::filesystem::path& devices);

// Tells the web view's processes, through the environment they inherit, to paint on the
// processor where paint_on_processor says so. Called first thing, before any thread starts.
void choose_web_painting();

// Whether the environment has the web view paint on the processor (by choose_web_painting
// or the user's own setting).
bool web_paints_on_processor(const Env& env);

}  // namespace tamsel::platform
