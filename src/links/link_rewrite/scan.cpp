#include "links/link_rewrite/scan.h"

#include "base/text.h"

namespace tamsel::link_rewrite {

std::vector<LinkSpan> scan_links(std::string_view text) {
  std::vector<LinkSpan> spans;
  text::for_each_line(text, [&](std::string_view line) {
    const auto offset = static_cast<std::size_t>(line.data() - text.data());
    if (line.find(']') == std::string_view::npos) return;  // no link of either kind
    for (const ByteRange& r : markdown_destination_ranges(line)) {
      const ByteRange at{offset + r.start, offset + r.end};
      spans.push_back({LinkKind::markdown, at, at});
    }
    // Visited as found: a line of openings makes no list of its own beside the answer.
    for_each_wiki_link_span(line, [&](const WikiLinkSpan& w) {
      const ByteRange target{offset + w.open + 2, offset + w.target_end};
      spans.push_back({LinkKind::wiki, target, {offset + w.open, offset + w.close + 2}});
      return false;
    });
  });
  return spans;
}

}  // namespace tamsel::link_rewrite
