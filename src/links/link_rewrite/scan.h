// Finding the links that a move can rewrite, with their byte ranges.
//
// The scan reads a note exactly as backlinks do (links/backlinks.h), so that every line that
// counts as a backlink of the moved note is a line the rewriting sees, and no other: the text
// is cut into lines at '\n' (a '\r' before it dropped) and each line is scanned on its own,
// for the raw destination of every Markdown link (between "](" and the ')' that balances it)
// and every wiki link ("[[" resuming right after the previous "[[", so "[[x [[Plan]]" holds
// the two targets "x [[Plan" and "Plan"). Each scan is one pass over the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "links/backlinks.h"

namespace tamsel::link_rewrite {

enum class LinkKind { markdown, wiki };

// One link found in a text, with byte offsets into the whole text.
struct LinkSpan {
  LinkKind kind = LinkKind::markdown;
  // The raw destination (Markdown), or the raw target from just after "[[" to the first '|'
  // or the "]]" (wiki).
  ByteRange range;
  // The whole link that a new form would replace: a wiki link from its "[[" through its
  // "]]"; for a Markdown link the destination again.
  ByteRange link;
  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// The links of the text line by line: on each line its Markdown destinations in order, then
// its wiki links in order. Wiki links of one line may nest ("[[x [[Plan]]"); they then share
// their "]]".
std::vector<LinkSpan> scan_links(std::string_view text);

}  // namespace tamsel::link_rewrite
