// The page's view of the links and tags of the open vault: the notes linking to a note, the
// notes naming it without a link and the turning of one such mention into a link, the link
// graph, every tag with its number of notes, and the notes carrying one tag. Every list is
// answered in the order the analysis gives it.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply note_backlinks(const Call& call);
Reply unlinked_mentions(const Call& call);
Reply link_mention(const Call& call);
Reply link_graph(const Call& call);
Reply list_tags(const Call& call);
Reply notes_with_tag(const Call& call);

}  // namespace tamsel::commands
