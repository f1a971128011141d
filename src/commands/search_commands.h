// The page's two searches over the open vault: the quick search over titles and text
// (`search_notes`, ranked hits) and the vault search with its query language and its folder
// and tag filters (`search_vault`). Both read every note changed since the last search;
// the others' texts are kept in the app state (search/note_texts.h).
#pragma once

#include <cstdint>

#include "commands/call.h"

namespace tamsel::commands {

// The hits `search_notes` gives when the page names no limit.
inline constexpr std::uint64_t kDefaultSearchHits = 30;

Reply search_notes(const Call& call);
Reply search_vault(const Call& call);

}  // namespace tamsel::commands
