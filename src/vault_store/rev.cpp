/*
 * Derives a short token from a note's text by hashing and recomputes it at check time, so an edit
 * based on older text is refused.
 */
#include "vault_store/rev.h"

#include <cstdint>

#include "base/unicode.h"

namespace tamsel::vault_store {

std::string note_rev(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // The cast stops bytes from 0x80 up being sign-extended where char is signed, which would
    // change the hash's upper bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  // Leaves 48 bits, exactly the 12 digits below: cbf29ce484222325 becomes cbf29ce48422.
  hash >>= 16;

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string rev(12, '0');
  // Filling from the last digit backwards keeps leading zeros, as in 0ac21707b718.
  for (int i = 11; i >= 0; --i) {
    rev[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    hash >>= 4;
  }
  return rev;
}

Result<void> check_rev(std::string_view rel, std::string_view current_text, std::optional<std::string_view> expected) {
  if (!expected) return {};
  const std::string_view wanted = unicode::trim(*expected);
  if (wanted.empty()) return {};
  const std::string now = note_rev(current_text);
  if (wanted == now) return {};
  return fail(AppError::conflict(std::string(rel) + " changed since you read it (expected rev " + std::string(wanted) +
                                 ", now " + now +
                                 "). Read it again and redo the edit on the new text; do not overwrite it blindly."));
}

}  // namespace tamsel::vault_store
