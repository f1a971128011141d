// Finding the links that a move can rewrite, with their byte ranges.
//
// A note's front matter (a block between "---" lines at its very start) is never rewritten,
// so the scan is given the body only. In the body it finds the raw destination of every
// Markdown link (between '(' and the ')' that balances it, across line ends) and the raw
// target of every wiki link (from just after "[[" to the first '|' before the next "]]", or
// to that "]]"). Each scan is one pass over the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "links/backlinks.h"

namespace tamsel::link_rewrite {

// The length in bytes of the text's front matter, 0 when it has none. The front matter opens
// with a first line reading "---" and runs through the '\n' of the next line reading "---",
// counting from the third line; a line reads "---" when it does without its '\n', one final
// '\r' and trailing spaces and tabs. Without a closing line there is no front matter.
std::size_t front_matter_length(std::string_view text);

enum class LinkKind { markdown, wiki };

// One link found in a body: the byte range of its raw destination or target.
struct LinkSpan {
  LinkKind kind = LinkKind::markdown;
  ByteRange range;
  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// The wiki link targets of the text in order. Each search for "[[" starts after the "]]" of
// the previous link; the scan ends at a "[[" without a "]]" after it.
std::vector<ByteRange> wiki_target_ranges(std::string_view text);

// The Markdown destinations of the text in order, then its wiki link targets in order.
std::vector<LinkSpan> scan_links(std::string_view text);

}  // namespace tamsel::link_rewrite
