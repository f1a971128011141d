// Unicode services over ICU: the White_Space property, full lower-casing, alphanumeric
// classes, UTF-8 decoding, validation and repair. Texts are UTF-8 in std::string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::unicode {

// --- Code points ---------------------------------------------------------------------

bool is_white_space(char32_t cp);  // Unicode White_Space property
bool is_alphanumeric(char32_t cp); // Unicode letters (L*) and numbers (N*), ASCII included
bool is_alphabetic(char32_t cp);   // Unicode Alphabetic property
bool is_numeric(char32_t cp);      // Unicode numbers (Nd, Nl, No)

// Decodes the code point starting at byte `pos` (< text.size()) and advances `pos` past
// it. On an ill-formed sequence it returns U+FFFD and advances past the maximal
// ill-formed subpart (the same unit the repair below replaces).
char32_t decode_next(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// --- Validation and repair -------------------------------------------------------------

bool is_valid_utf8(std::string_view bytes);
// Replaces every maximal ill-formed subpart by U+FFFD (the W3C/Unicode "best practice").
std::string repair_utf8(std::string_view bytes);

// --- Case ------------------------------------------------------------------------------

// The full Unicode lower-case mapping of the whole text, with mappings that change the
// length (U+0130 -> "i\u0307") and the final-sigma rule. Locale-independent (root
// locale). A pure-ASCII text takes a fast path that lower-cases A-Z only, which is the
// same result. Ill-formed bytes, if any, are copied unchanged.
std::string to_lower(std::string_view text);
// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// --- White space -------------------------------------------------------------------------

// Removes White_Space characters from both ends / the start / the end. An ill-formed
// byte counts as text, never as white space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
bool is_blank(std::string_view text);  // empty or only White_Space
// Splits at runs of White_Space, dropping empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of code points in a valid UTF-8 text (bytes that are not trail bytes).
std::size_t char_count(std::string_view text);

}  // namespace tamsel::unicode
