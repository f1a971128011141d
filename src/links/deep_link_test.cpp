/*
 * Compares built links with exact strings, and opens links through a fake runner that records each
 * argv and returns the current `outcome`, so no process starts.
 */
#include "links/deep_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace tamsel::deep_link {
namespace {

TEST(NoteLinks, BuildOpenLinkEncodesTheValuesAsAForm) {
  // Escaping works on UTF-8 bytes: "é" gives two escapes, "日" three. An empty path keeps its
  // "note=" key.
  const std::vector<std::tuple<std::string, std::optional<std::uint64_t>, std::string>> cases = {
      {"my notes/a b.md", 5, "tamsel://open?note=my+notes%2Fa+b.md&line=5"},
      {"my notes/a b.md", std::nullopt, "tamsel://open?note=my+notes%2Fa+b.md"},
      {"a*b-c._~!'()&=+#?%.md", 1, "tamsel://open?note=a*b-c._%7E%21%27%28%29%26%3D%2B%23%3F%25.md&line=1"},
      {"Café/日.md", std::nullopt, "tamsel://open?note=Caf%C3%A9%2F%E6%97%A5.md"},
      {"", 0, "tamsel://open?note=&line=0"},
  };
  for (const auto& [rel, line, url] : cases) EXPECT_EQ(build_open_link(rel, line), url) << rel;
}

TEST(NoteLinks, OpenUrlWithShellStartsTheUrlHandlerWithTheLinkAsItsOneArgument) {
  std::vector<std::vector<std::string>> started;
  Result<int> outcome = 0;
  // Captures by reference, so reassigning `outcome` below changes what the next call returns.
  auto runner = [&](const std::string& program, const std::vector<std::string>& args) -> Result<int> {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    started.push_back(argv);
    return outcome;
  };
  // Holds a space, ";" and "$(", which a shell would interpret; the argv comparison shows they
  // arrive as one untouched argument.
  const std::string url = "tamsel://open?note=a%20b.md;$(rm -rf x)";
  EXPECT_TRUE(open_url_with_shell(url, runner));
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", url}}));

  outcome = 3;
  auto refused = open_url_with_shell(url, runner);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "io error: could not open the link");

  // A failed start must come back as the runner's own error, not as the exit-code message.
  outcome = fail(AppError::io_errno(ENOENT));
  refused = open_url_with_shell(url, runner);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), AppError::io_errno(ENOENT));
}

}  // namespace
}  // namespace tamsel::deep_link
