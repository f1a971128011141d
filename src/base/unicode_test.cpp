#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace tamsel::unicode {
namespace {

TEST(UnicodeClasses, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t cp : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                      U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F',
                      U'\u3000'}) {
    EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // Zero-width space and the byte-order mark are format characters, not white space.
  for (char32_t cp : {U'a', U'\0', U'\u200B', U'\uFEFF', U'\u180E'}) {
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(UnicodeClasses, AlphanumericIsLettersAndNumbers) {
  for (char32_t cp : {U'a', U'Z', U'0', U'9', U'\u00E9', U'\u03A3', U'\u0663' /* Arabic-Indic 3 */,
                      U'\u00B2' /* superscript two, No */, U'\u2167' /* Roman eight, Nl */,
                      U'\u4E2D', U'\u02B0' /* modifier letter, Lm */}) {
    EXPECT_TRUE(is_alphanumeric(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // Combining marks are Alphabetic in part but not letters; punctuation and symbols neither.
  for (char32_t cp : {U'_', U'-', U' ', U'#', U'\u0301', U'\u00A9', U'\U0001F600'}) {
    EXPECT_FALSE(is_alphanumeric(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_TRUE(is_numeric(U'\u00B2'));
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u0345'));  // combining ypogegrammeni: Alphabetic, category Mn
  EXPECT_FALSE(is_alphanumeric(U'\u0345'));
  EXPECT_FALSE(is_alphabetic(U'1'));
}

// Each ill-formed case: input, the repaired text, and the code points decode_next yields.
struct RepairCase {
  const char* name;
  std::string bytes;
  std::string repaired;
  std::vector<char32_t> decoded;
};

class UnicodeRepair : public testing::TestWithParam<RepairCase> {};

TEST_P(UnicodeRepair, ReplacesEachMaximalIllFormedSubpart) {
  const RepairCase& c = GetParam();
  EXPECT_EQ(repair_utf8(c.bytes), c.repaired);
  EXPECT_TRUE(is_valid_utf8(repair_utf8(c.bytes)));
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.repaired);

  std::vector<char32_t> decoded;
  std::size_t pos = 0;
  while (pos < c.bytes.size()) decoded.push_back(decode_next(c.bytes, pos));
  EXPECT_EQ(pos, c.bytes.size());
  EXPECT_EQ(decoded, c.decoded);
}

const std::string kFFFD = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeRepair,
    testing::Values(
        RepairCase{"Empty", "", "", {}},
        RepairCase{"Ascii", "plain", "plain", {'p', 'l', 'a', 'i', 'n'}},
        RepairCase{"WellFormedTwoThreeAndFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {U'\u00E9', U'\u20AC', U'\U0001F600'}},
        // A lone continuation byte, and two of them: one replacement each.
        RepairCase{"LoneContinuationByte", "a\x80" "b", "a" + kFFFD + "b", {'a', 0xFFFD, 'b'}},
        RepairCase{"TwoContinuationBytes", "\x80\xBF", kFFFD + kFFFD, {0xFFFD, 0xFFFD}},
        // A truncated three- and four-byte sequence is one subpart.
        RepairCase{"TruncatedThreeBytes", "\xE2\x82" "x", kFFFD + "x", {0xFFFD, 'x'}},
        RepairCase{"TruncatedFourBytes", "\xF0\x9F\x98", kFFFD, {0xFFFD}},
        // Overlong forms, surrogates and values above U+10FFFF: every byte is its own part.
        RepairCase{"OverlongTwoBytes", "\xC0\xAF", kFFFD + kFFFD, {0xFFFD, 0xFFFD}},
        RepairCase{"OverlongThreeBytes", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD, {0xFFFD, 0xFFFD, 0xFFFD}},
        RepairCase{"Surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD, {0xFFFD, 0xFFFD, 0xFFFD}},
        RepairCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD,
                   {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        RepairCase{"ByteFFNeverInUtf8", "\xFF" "a", kFFFD + "a", {0xFFFD, 'a'}},
        // The example of the Unicode standard (table 3-8).
        RepairCase{"UnicodeStandardTable3_8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   "a" + kFFFD + kFFFD + kFFFD + "b" + kFFFD + "c" + kFFFD + kFFFD + "d",
                   {'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b', 0xFFFD, 'c', 0xFFFD, 0xFFFD, 'd'}}),
    test::CaseName());

TEST(UnicodeAppend, EncodesEveryLengthAndReplacesNonScalars) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) append_utf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  out.clear();
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, kFFFD + kFFFD);
}

struct LowerCase {
  const char* name;
  std::string text;
  std::string lowered;
};

class UnicodeLower : public testing::TestWithParam<LowerCase> {};

TEST_P(UnicodeLower, IsTheFullRootMapping) { EXPECT_EQ(to_lower(GetParam().text), GetParam().lowered); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeLower,
    testing::Values(
        LowerCase{"Empty", "", ""},
        LowerCase{"Ascii", "Hello, WORLD [@`{]", "hello, world [@`{]"},
        LowerCase{"AccentedCapital", "\xC3\x89" "clair", "\xC3\xA9" "clair"},  // É -> é
        // Dotted capital I grows to i + combining dot above, and the Turkish dotless i is
        // not applied: the mapping is the root one.
        LowerCase{"DottedCapitalIGainsCombiningDot", "\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        LowerCase{"PlainCapitalIIsNotTurkish", "ISTANBUL \xC4\xB0", "istanbul i\xCC\x87"},
        // Final sigma: capital sigma ending a word becomes ς, elsewhere σ.
        LowerCase{"FinalSigmaEndingTheText", "\xCE\x9F\xCE\xA3\xCE\x9F\xCE\xA3",
                  "\xCE\xBF\xCF\x83\xCE\xBF\xCF\x82"},  // ΟΣΟΣ -> οσος
        LowerCase{"FinalSigmaBeforeASpace", "\xCE\x9F\xCE\xA3 x", "\xCE\xBF\xCF\x82 x"},  // ΟΣ x
        LowerCase{"LoneSigma", "\xCE\xA3", "\xCF\x83"},  // a lone sigma is not the end of a word
        // The Kelvin sign and the capital sharp s map to plain letters.
        LowerCase{"KelvinSign", "\xE2\x84\xAA", "k"},
        LowerCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F"},
        // Ill-formed bytes are kept as they are.
        LowerCase{"IllFormedBytesKept", "A\xFF" "\xC3\x89", "a\xFF" "\xC3\xA9"}),
    test::CaseName());

// Long ASCII stretches are checked eight bytes at a time: one odd byte is found at every
// place of a word and of the tail after the last whole word.
TEST(UnicodeRepair, FindsOneOddByteAnywhereInALongAsciiText) {
  const std::string ascii = "abcdefghijklmnopqrstu";  // two words and a tail of five
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    SCOPED_TRACE(at);
    const std::string bad = ascii.substr(0, at) + "\xFF" + ascii.substr(at);
    EXPECT_FALSE(is_valid_utf8(bad));
    EXPECT_EQ(repair_utf8(bad), ascii.substr(0, at) + kFFFD + ascii.substr(at));
    EXPECT_FALSE(is_ascii(bad));
    const std::string accented = ascii.substr(0, at) + "\xC3\xA9" + ascii.substr(at);
    EXPECT_TRUE(is_valid_utf8(accented));
    EXPECT_EQ(repair_utf8(accented), accented);
    EXPECT_FALSE(is_ascii(accented));
    const std::string cut = ascii.substr(0, at) + "\xC3";  // a sequence the text ends inside
    EXPECT_FALSE(is_valid_utf8(cut));
    EXPECT_EQ(repair_utf8(cut), ascii.substr(0, at) + kFFFD);
  }
  EXPECT_TRUE(is_ascii(ascii));
  EXPECT_TRUE(is_valid_utf8(ascii));
}

TEST(UnicodeLowerAscii, FastPathMatchesTheFullMapping) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  ASSERT_TRUE(is_ascii(all));
  // The same text with one non-ASCII letter appended takes the ICU path.
  const std::string via_icu = to_lower(all + "\xC3\x89");
  EXPECT_EQ(to_lower(all) + "\xC3\xA9", via_icu);
  EXPECT_FALSE(is_ascii("a\xC3\xA9"));
}

TEST(UnicodeWhiteSpace, TrimsUnicodeWhiteSpaceAtTheEnds) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", zwsp = "\xE2\x80\x8B";
  const std::string text = nbsp + " \t a b " + ideographic + "\n";
  EXPECT_EQ(trim(text), "a b");
  EXPECT_EQ(trim_start(text), "a b " + ideographic + "\n");
  EXPECT_EQ(trim_end(text), nbsp + " \t a b");
  EXPECT_EQ(trim(zwsp + "x" + zwsp), zwsp + "x" + zwsp);
  EXPECT_EQ(trim(" \xA0 "), "\xA0");  // a stray continuation byte is text, not NBSP
  EXPECT_EQ(trim("\xC2 "), "\xC2");
  EXPECT_EQ(trim(""), "");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \r\n" + ideographic));
  EXPECT_FALSE(is_blank(" ." + nbsp));
}

TEST(UnicodeWhiteSpace, SplitsAtRunsOfWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space("  one\t two\xE2\x80\x83three  "), (V{"one", "two", "three"}));
  EXPECT_EQ(split_white_space("single"), V{"single"});
  EXPECT_EQ(split_white_space(" \n "), V{});
  EXPECT_EQ(split_white_space(""), V{});
}

TEST(UnicodeCount, CountsCodePoints) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
}

}  // namespace
}  // namespace tamsel::unicode
