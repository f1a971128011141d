#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_util.h"

namespace tamsel::platform {
namespace {

TEST(Graphics, PaintsOnTheProcessorWhereGlIsSoftwareUnlessAlreadyChosen) {
  test::TempDir with_gpu;
  test::write_file(with_gpu.path() / "card0", "");
  test::write_file(with_gpu.path() / "renderD128", "");
  test::TempDir without_gpu;
  test::write_file(without_gpu.path() / "card0", "");
  const auto env_of = [](std::map<std::string, std::string> vars) -> Env {
    return [vars](const char* name) -> std::optional<std::string> {
      const auto at = vars.find(name);
      return at == vars.end() ? std::nullopt : std::optional(at->second);
    };
  };
  EXPECT_TRUE(has_render_node(with_gpu.path()));
  EXPECT_FALSE(has_render_node(without_gpu.path()));
  EXPECT_FALSE(has_render_node(without_gpu.path() / "missing"));

  struct Case {
    std::map<std::string, std::string> env;
    bool gpu;
    bool processor;
  };
  const Case cases[] = {
      {{}, true, false},
      {{}, false, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, false},
      {{{"LIBGL_ALWAYS_SOFTWARE", ""}}, true, false},
      {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}}, false, false},
      {{{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, false, false},
  };
  EXPECT_TRUE(web_paints_on_processor(env_of({{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}})));
  EXPECT_FALSE(web_paints_on_processor(env_of({{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0"}})));
  EXPECT_FALSE(web_paints_on_processor(env_of({})));
  for (const Case& c : cases) {
    EXPECT_EQ(paint_on_processor(env_of(c.env), c.gpu ? with_gpu.path() : without_gpu.path()), c.processor)
        << c.env.size() << " variables, gpu " << c.gpu;
  }
}

}  // namespace
}  // namespace tamsel::platform
