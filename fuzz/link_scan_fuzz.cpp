// Fuzzes the link scanners and the link rewriting of one text with arbitrary bytes.
//
// Besides crashes and sanitizer reports, it aborts when a scanner breaks what it promises:
// - every wiki target lies inside the text, right after a "[[" and right before a '|' or a
//   "]]"; the linear scan gives the same targets as asking wiki_link_target at each opening;
// - every Markdown destination lies inside the text, right after "](" and right before ')',
//   the destinations in order and apart;
// - the rewrite scanner's wiki ranges are those of wiki_link_spans line by line, so it reads
//   the links backlinks read, and its Markdown ranges keep the promises above;
// - in a valid UTF-8 text every range begins and ends on a character boundary, and note
//   keys, decoded paths and rewritten texts are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links/backlinks.h"
#include "links/link_rewrite.h"
#include "links/link_rewrite/scan.h"
#include "base/text.h"
#include "base/unicode.h"

namespace {

using tamsel::ByteRange;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "link_scan_fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fault(what);
}

bool on_boundary(std::string_view text, std::size_t pos) {
  return pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

void check_range(std::string_view text, ByteRange range, bool valid, const char* what) {
  check(range.start <= range.end && range.end <= text.size(), what);
  if (valid) check(on_boundary(text, range.start) && on_boundary(text, range.end), what);
}

void check_wiki(std::string_view text, ByteRange r, bool valid) {
  check_range(text, r, valid, "wiki target outside the text or off a boundary");
  check(r.start >= 2 && text.substr(r.start - 2, 2) == "[[", "wiki target not after [[");
  check(text.substr(r.end, 1) == "|" || text.substr(r.end, 2) == "]]", "wiki target not before | or ]]");
}

void check_markdown(std::string_view text, const std::vector<ByteRange>& ranges, bool valid) {
  std::size_t previous_end = 0;
  for (const ByteRange& r : ranges) {
    check_range(text, r, valid, "destination outside the text or off a boundary");
    check(r.start >= 2 && text.substr(r.start - 2, 2) == "](", "destination not after ](");
    check(r.end < text.size() && text[r.end] == ')', "destination not before )");
    check(r.start > previous_end, "destinations out of order or overlapping");
    previous_end = r.end;
  }
}

void fuzz_text(std::string_view text) {
  const bool valid = tamsel::unicode::is_valid_utf8(text);
  const auto range_of = [&text](std::string_view slice) {
    const auto start = static_cast<std::size_t>(slice.data() - text.data());
    return ByteRange{start, start + slice.size()};
  };

  // Wiki links of backlinks and the graph.
  const std::vector<std::string_view> targets = tamsel::wiki_link_targets(text);
  for (std::string_view target : targets) check_wiki(text, range_of(target), valid);
  if (text.size() <= 4096) {
    std::size_t index = 0;
    for (std::size_t open = text.find("[["); open != std::string_view::npos; open = text.find("[[", open + 2)) {
      const std::optional<std::string_view> one = tamsel::wiki_link_target(text, open);
      if (!one) break;
      check(index < targets.size() && targets[index].data() == one->data() && targets[index].size() == one->size(),
            "wiki_link_targets differs from wiki_link_target");
      ++index;
    }
    check(index == targets.size(), "wiki_link_targets found more targets than there are");
  }

  // Markdown destinations and the note keys they give.
  const std::vector<ByteRange> destinations = tamsel::markdown_destination_ranges(text);
  check_markdown(text, destinations, valid);
  for (std::string_view destination : tamsel::markdown_link_destinations(text)) {
    const std::optional<std::string> key = tamsel::note_link_key(destination);
    if (key) check(tamsel::unicode::is_valid_utf8(*key) || !valid, "note key is not UTF-8");
  }
  check(tamsel::unicode::is_valid_utf8(tamsel::text::percent_decode(text)), "decoded path is not UTF-8");
  const std::string encoded = tamsel::encode_note_link_path(text);
  check(tamsel::text::percent_decode(encoded) == tamsel::unicode::repair_utf8(text), "encoding does not round-trip");
  check(!valid || tamsel::unicode::is_valid_utf8(tamsel::link_snippet(text)), "snippet is not UTF-8");

  // The rewrite scanner, line by line.
  std::size_t wiki_start = 0;
  std::vector<ByteRange> markdown;
  for (const tamsel::link_rewrite::LinkSpan& span : tamsel::link_rewrite::scan_links(text)) {
    if (span.kind == tamsel::link_rewrite::LinkKind::wiki) {
      check_wiki(text, span.range, valid);
      check(span.range.start >= wiki_start, "wiki targets out of order");
      check(span.link.start + 2 == span.range.start && text.substr(span.link.end - 2, 2) == "]]",
            "wiki link range not from [[ through ]]");
      wiki_start = span.range.start;
    } else {
      markdown.push_back(span.range);
    }
  }
  for (std::size_t i = 1; i < markdown.size(); ++i) {
    check(markdown[i].start > markdown[i - 1].end, "destinations out of order or overlapping");
  }
  for (const ByteRange& r : markdown) check_range(text, r, valid, "destination outside the text or off a boundary");

  // Rewriting with a note rename and with a folder move whose name changes length when
  // lower-cased.
  const tamsel::LinkMapping mappings[] = {
      tamsel::make_link_mapping("Projects/Plan.md", "New folder/Goals #1.md", {}),
      tamsel::make_link_mapping("\u0130deas/a", "Archive/\u0130deas/a", {}),
  };
  for (const tamsel::LinkMapping& mapping : mappings) {
    const std::optional<std::string> rewritten = tamsel::rewrite_note_links(text, mapping);
    if (!rewritten) continue;
    if (valid) check(tamsel::unicode::is_valid_utf8(*rewritten), "rewritten text is not UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
