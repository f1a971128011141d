/*
 * Checks the text helpers at the edges of their ranges: bytes next to the digits and letters,
 * escapes cut off by the end of the text, and line ends with and without "\r". Two tables of texts
 * and expected lines show where the two ways of cutting differ: "a\n" is two pieces for
 * split_at_newlines but one line for split_lines.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::text {
namespace {

using Lines = std::vector<std::string_view>;

TEST(TextHex, DigitsOfBothCasesOnly) {
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('F'), 15);
  // '/' and ':' enclose the digits, '@' and '`' come just before the letters, and 'g' and 'G' just
  // after the last hexadecimal ones.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC3'}) EXPECT_EQ(hex_value(c), -1) << int(c);
}

TEST(TextPercentDecode, DecodesPairsOfHexDigitsOnly) {
  EXPECT_EQ(percent_decode("%41%62"), "Ab");
  EXPECT_EQ(percent_decode("%c3%a9t%C3%A9"), "\u00e9t\u00e9");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%41"), "A");  // the pair may end the text
  // A sign is no digit, so "%+1" is not read as a number.
  EXPECT_EQ(percent_decode("%4g%+1"), "%4g%+1");
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("%2541"), "%41");  // decoded once
  EXPECT_EQ(percent_decode("a%FFb"), "a\uFFFDb");
  EXPECT_EQ(percent_decode("a\xFF%20"), "a\uFFFD ");  // raw ill-formed bytes are repaired too
}

TEST(TextAscii, ClassesAreAsciiOnly) {
  for (char c : {'0', '9', 'a', 'z', 'A', 'Z'}) EXPECT_TRUE(is_ascii_alnum(c)) << c;
  for (char c : {'/', ':', '@', '[', '`', '{', '_', ' ', '\0', '\xC3', '\xB2'}) EXPECT_FALSE(is_ascii_alnum(c)) << int(c);
  EXPECT_TRUE(is_ascii_digit('5'));
  EXPECT_FALSE(is_ascii_digit('a'));
  EXPECT_TRUE(is_ascii_letter('q'));
  EXPECT_FALSE(is_ascii_letter('5'));
}

TEST(TextAscii, LowerCasingChangesOnlyAToZ) {
  EXPECT_EQ(ascii_lower('A'), 'a');
  EXPECT_EQ(ascii_lower('Z'), 'z');
  for (char c : {'a', '@', '[', '`', '{', '0', '\xC4', '\x80'}) EXPECT_EQ(ascii_lower(c), c) << int(c);

  std::string out = "left over from before, longer";
  // Ä is two bytes in UTF-8, both above 0x7F, and comes through unchanged; the longer old content
  // must be gone.
  ascii_lower_into(out, "ÄBC xyz@[`{");
  EXPECT_EQ(out, "Äbc xyz@[`{");
  ascii_lower_into(out, "");
  EXPECT_EQ(out, "");
}

TEST(TextLines, SplitAtNewlinesKeepsEveryByteAndJoinsBack) {
  struct Case {
    std::string_view text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\r\nb", {"a\r", "b"}},
      {"a\r\n\nb", {"a\r", "", "b"}},
      {"\n\n", {"", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_at_newlines(c.text), c.lines) << c.text;
    // Joins the expected pieces, not those split_at_newlines returned, so each function is checked
    // on its own.
    EXPECT_EQ(join_lines(c.lines), c.text) << c.text;
  }
  // No pieces and one empty piece both join to the empty text, so splitting does not undo this
  // join.
  EXPECT_EQ(join_lines({}), "");
}

TEST(TextLines, LinesOfATextFile) {
  struct Case {
    std::string_view text;
    Lines lines;
  };
  // "\n" and "\r\n" both give one empty line: in the first no byte comes before the "\n", in the
  // second the "\r" is dropped.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\nb", {"a\r", "b"}},  // one "\r" only
      {"a\n\nb\r", {"a", "", "b\r"}},  // a last line without "\n" keeps its "\r"
      {"\r\n", {""}},
      {"x\xFF\ny", {"x\xFF", "y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
    Lines seen;
    for_each_line(c.text, [&](std::string_view line) { seen.push_back(line); });
    EXPECT_EQ(seen, c.lines) << c.text;
  }
}

}  // namespace
}  // namespace tamsel::text
