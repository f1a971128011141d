// Revision tokens: a short name for one exact text of a note, computed on demand.
//
// A writer that read a note with its rev passes it back as the expected token; check_rev
// refuses the write with a conflict when the text has changed since. Nothing is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tamsel::vault_store {

// The upper 48 bits of the 64-bit FNV-1a hash of the text's bytes as 12 lower-case hex
// digits. The bytes are hashed as they are (no trimming, no line-ending change).
std::string note_rev(std::string_view text);

// Accepts when no token is expected (none, empty or white space only) or when the trimmed
// token equals note_rev(current_text) exactly; otherwise Conflict naming the rel.
Result<void> check_rev(std::string_view rel, std::string_view current_text, std::optional<std::string_view> expected);

}  // namespace tamsel::vault_store
