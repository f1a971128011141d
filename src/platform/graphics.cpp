#include "platform/graphics.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace tamsel::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPaintOnProcessor = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_render_node(const fs::path& devices) {
  std::error_code ec;
  for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool paint_on_processor(const Env& env, const fs::path& devices) {
  if (env(kPaintOnProcessor)) return false;
  const std::optional<std::string> software = env("LIBGL_ALWAYS_SOFTWARE");
  if (software && !software->empty() && *software != "0") return true;
  return !has_render_node(devices);
}

bool web_paints_on_processor(const Env& env) {
  const std::optional<std::string> value = env(kPaintOnProcessor);
  return value && !value->empty() && *value != "0";
}

void choose_web_painting() {
  if (paint_on_processor(process_env(), "/dev/dri")) ::setenv(kPaintOnProcessor, "1", 0);
}

}  // namespace tamsel::platform
