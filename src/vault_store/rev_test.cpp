/*
 * Pins exact token values, then checks which expected tokens check_rev lets through and how a
 * refusal reads.
 */
#include "vault_store/rev.h"

#include <gtest/gtest.h>

namespace tamsel::vault_store {
namespace {

TEST(RevToken, KnownValues) {
  struct Case {
    std::string_view text;
    std::string_view rev;
  };
  // Empty text never enters the hash loop, so its token is the first 12 digits of the starting
  // value.
  const Case cases[] = {
      {"", "cbf29ce48422"},
      {"a", "af63dc4c8601"},
      {"abc", "e71fa2190541"},
      {"\xC3\xA9", "0ac21707b718"},  // é: the leading zero is kept
  };
  for (const Case& c : cases) EXPECT_EQ(note_rev(c.text), c.rev) << c.text;
}

TEST(RevToken, BytesAreHashedAsTheyAre) {
  // If note_rev normalised line endings or trailing blanks, edits to just those would go unnoticed
  // by check_rev.
  EXPECT_NE(note_rev("line\n"), note_rev("line\r\n"));
  EXPECT_NE(note_rev("line"), note_rev("line "));
  EXPECT_EQ(note_rev("line\n").size(), 12u);
}

TEST(RevCheck, AcceptsMissingBlankAndMatchingTokens) {
  const std::string text = "abc";
  // The first four skip the comparison altogether; the last three must match, two of them only
  // after trimming, which also covers Unicode spaces such as U+00A0 and U+2003.
  for (std::optional<std::string_view> expected :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
        std::optional<std::string_view>{" \t\n"}, std::optional<std::string_view>{"\u3000"},
        std::optional<std::string_view>{"e71fa2190541"}, std::optional<std::string_view>{"  e71fa2190541\t"},
        std::optional<std::string_view>{"\u00a0e71fa2190541\u2003"}}) {
    const Result<void> checked = check_rev("Plan.md", text, expected);
    EXPECT_TRUE(checked.has_value()) << expected.value_or("(none)") << ": " << checked.error();
  }
}

TEST(RevCheck, RefusesAnyOtherToken) {
  // In turn: wrong case, one digit short, one character too many, and the well-formed token of
  // another text, the empty one.
  for (std::string_view expected : {"E71FA2190541", "e71fa219054", "e71fa2190541x", "cbf29ce48422"}) {
    const Result<void> checked = check_rev("Plan.md", "abc", expected);
    ASSERT_FALSE(checked.has_value()) << expected;
    EXPECT_EQ(checked.error().kind(), AppError::Kind::Conflict) << expected;
  }
}

TEST(RevCheck, ConflictMessageNamesRelTrimmedTokenAndCurrentRev) {
  // The current text is empty, so the token of "abc" is out of date.
  const Result<void> checked = check_rev("Plan.md", "", " e71fa2190541 ");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message(),
            "conflict: Plan.md changed since you read it (expected rev e71fa2190541, now cbf29ce48422). Read it "
            "again and redo the edit on the new text; do not overwrite it blindly.");
}

}  // namespace
}  // namespace tamsel::vault_store
