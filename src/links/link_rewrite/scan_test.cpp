#include "links/link_rewrite/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::link_rewrite {
namespace {

std::vector<std::string_view> wiki_slices(std::string_view text) {
  std::vector<std::string_view> out;
  for (const LinkSpan& span : scan_links(text)) {
    if (span.kind == LinkKind::wiki) out.push_back(text.substr(span.range.start, span.range.end - span.range.start));
  }
  return out;
}

// The targets are those backlinks read: each "[[" of a line, the search resuming right after
// the previous "[[".
TEST(LinkScanWiki, TargetsAreTheOnesBacklinksRead) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> targets;
  } cases[] = {
      {"[[a]] ![[b|alias]] [[ c#h ]]", {"a", "b", " c#h "}},
      {"[[x [[Plan]]", {"x [[Plan", "Plan"}},
      {"[[a [[b]] c]]", {"a [[b", "b"}},
      {"[[a]] [[open", {"a"}},
      {"[[open\nline]]", {}},  // a link never runs across a line end
      {"[[x|y|z]] [[]]", {"x", ""}},
      {"[[a]]]] [[b]]", {"a", "b"}},
      {"---\ntags: [[x]]\n---\n", {"x"}},  // front matter is read like any other line
  };
  for (const auto& c : cases) EXPECT_EQ(wiki_slices(c.text), c.targets) << c.text;
}

TEST(LinkScanAll, LineByLineMarkdownFirstWithRawRanges) {
  const std::string_view text = "[[Plan]] see [x]( Old/a.md\n) and [[B|b]] [y](c)\r\n";
  const std::vector<LinkSpan> spans = scan_links(text);
  ASSERT_EQ(spans.size(), 3u);
  // The destination left open on the first line is no link; the first line's wiki link is.
  EXPECT_EQ(spans[0], (LinkSpan{LinkKind::wiki, {2, 6}, {0, 8}}));
  EXPECT_EQ(spans[1].kind, LinkKind::markdown);
  EXPECT_EQ(text.substr(spans[1].range.start, spans[1].range.end - spans[1].range.start), "c");
  EXPECT_EQ(spans[2].kind, LinkKind::wiki);
  EXPECT_EQ(text.substr(spans[2].range.start, spans[2].range.end - spans[2].range.start), "B");
  EXPECT_EQ(text.substr(spans[2].link.start, spans[2].link.end - spans[2].link.start), "[[B|b]]");
}

// Growth with the line's length: bench/long_lines_bench.cpp.
TEST(LinkScanLongLines, OpeningsThatNeverCloseAndManyLinks) {
  const std::size_t size = 100'000;
  EXPECT_TRUE(scan_links(std::string(size, '[')).empty());
  EXPECT_TRUE(scan_links("](" + std::string(size, '(')).empty());

  std::string many;
  for (std::size_t i = 0; i < size / 8; ++i) many += "[[a]](b)";
  EXPECT_EQ(scan_links(many).size(), size / 4);
}

}  // namespace
}  // namespace tamsel::link_rewrite
