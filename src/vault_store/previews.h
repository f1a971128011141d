// Previews of notes: the first part of each requested note's body, for the interface's
// note heads. Reads at most 16384 bytes of a note, so previews of long notes stay cheap.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/vault_records.h"

namespace tamsel {

// The most bytes read of a note, and the most characters of its head.
inline constexpr std::size_t kNoteHeadBytes = 16384;
inline constexpr std::size_t kNoteHeadChars = 2400;

// One NoteHead per requested rel, in the given order; a rel that cannot be resolved or
// read is skipped (no element, no error). The head is the body after any front matter,
// without the line breaks it starts with, cut to 2400 characters, and with every U+FFFD
// among them dropped, so ill-formed bytes (a character cut by the byte limit included)
// leave no mark; the dropped characters count towards the 2400.
std::vector<NoteHead> read_note_heads(const std::filesystem::path& root, const std::vector<std::string>& rels);

// The head of one text (the steps after reading), for the caller that has the text already.
std::string note_head_text(std::string_view bytes);

}  // namespace tamsel
