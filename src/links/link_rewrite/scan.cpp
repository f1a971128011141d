#include "links/link_rewrite/scan.h"

namespace tamsel::link_rewrite {

namespace {

// Whether one line (without its '\n') reads "---".
bool reads_rule(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t last = line.find_last_not_of(" \t");
  return last != std::string_view::npos && line.substr(0, last + 1) == "---";
}

}  // namespace

std::size_t front_matter_length(std::string_view text) {
  std::size_t line_start = 0;
  for (std::size_t line_no = 1; line_start < text.size(); ++line_no) {
    const std::size_t newline = text.find('\n', line_start);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    const bool rule = reads_rule(text.substr(line_start, line_end - line_start));
    if (line_no == 1 && !rule) return 0;
    if (line_no >= 3 && rule) return newline == std::string_view::npos ? text.size() : newline + 1;
    if (newline == std::string_view::npos) break;
    line_start = newline + 1;
  }
  return 0;
}

std::vector<ByteRange> wiki_target_ranges(std::string_view text) {
  constexpr std::size_t npos = std::string_view::npos;
  std::vector<ByteRange> ranges;
  std::size_t pos = 0;
  for (std::size_t open = text.find("[["); open != npos; open = text.find("[[", pos)) {
    const std::size_t from = open + 2;
    const std::size_t close = text.find("]]", from);
    if (close == npos) break;
    const std::size_t bar = text.substr(from, close - from).find('|');
    ranges.push_back({from, bar == npos ? close : from + bar});
    pos = close + 2;
  }
  return ranges;
}

std::vector<LinkSpan> scan_links(std::string_view text) {
  std::vector<LinkSpan> spans;
  for (const ByteRange& range : markdown_destination_ranges(text)) spans.push_back({LinkKind::markdown, range});
  for (const ByteRange& range : wiki_target_ranges(text)) spans.push_back({LinkKind::wiki, range});
  return spans;
}

}  // namespace tamsel::link_rewrite
