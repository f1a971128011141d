#include "links/link_rewrite/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::link_rewrite {
namespace {

TEST(LinkScanFrontMatter, ClosesOnARuleFromTheThirdLine) {
  const struct {
    std::string_view text;
    std::string_view front_matter;
  } cases[] = {
      {"---\ntags: [[x]]\n---\nbody", "---\ntags: [[x]]\n---\n"},
      {"--- \t\r\na: 1\n---  \r\nbody", "--- \t\r\na: 1\n---  \r\n"},
      // A rule on the second line does not close it; the next one further down does.
      {"---\n---\n[[x]]\n---\nbody", "---\n---\n[[x]]\n---\n"},
      {"---\na\n---", "---\na\n---"},
      {"---\n---\nbody [[x]]", ""},
      {"---\nnever closed\n", ""},
      {"text\n---\na\n---\n", ""},
      {" ---\na\n---\n", ""},
      {"----\na\n---\n", ""},
      {"---", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.substr(0, front_matter_length(c.text)), c.front_matter) << c.text;
  }
}

std::vector<std::string_view> slices(std::string_view text, const std::vector<ByteRange>& ranges) {
  std::vector<std::string_view> out;
  for (const ByteRange& r : ranges) out.push_back(text.substr(r.start, r.end - r.start));
  return out;
}

TEST(LinkScanWiki, TargetsRunToTheBarOrTheClose) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> targets;
  } cases[] = {
      {"[[a]] ![[b|alias]] [[ c#h ]]", {"a", "b", " c#h "}},
      // The next search starts after the previous "]]", so a nested opening is not a link.
      {"[[a [[b]] c]]", {"a [[b"}},
      {"[[a]] [[open", {"a"}},
      {"[[open\nline]]", {"open\nline"}},
      {"[[x|y|z]] [[]]", {"x", ""}},
      {"[[a]]]] [[b]]", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(slices(c.text, wiki_target_ranges(c.text)), c.targets) << c.text;
}

TEST(LinkScanAll, MarkdownFirstThenWikiWithRawRanges) {
  const std::string_view text = "[[Plan]] see [x]( Old/a.md\n) and [[B|b]]";
  const std::vector<LinkSpan> spans = scan_links(text);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].kind, LinkKind::markdown);
  EXPECT_EQ(text.substr(spans[0].range.start, spans[0].range.end - spans[0].range.start), " Old/a.md\n");
  EXPECT_EQ(spans[1], (LinkSpan{LinkKind::wiki, {2, 6}}));
  EXPECT_EQ(spans[2].kind, LinkKind::wiki);
  EXPECT_EQ(text.substr(spans[2].range.start, spans[2].range.end - spans[2].range.start), "B");
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(LinkScanLongLines, OpeningsThatNeverCloseAndManyLinks) {
  const std::size_t size = 100'000;
  EXPECT_TRUE(scan_links(std::string(size, '[')).empty());
  EXPECT_TRUE(scan_links("](" + std::string(size, '(')).empty());

  std::string front(size, '-');
  EXPECT_EQ(front_matter_length(front), 0u);

  std::string many;
  for (std::size_t i = 0; i < size / 8; ++i) many += "[[a]](b)";
  EXPECT_EQ(scan_links(many).size(), size / 4);
}

}  // namespace
}  // namespace tamsel::link_rewrite
