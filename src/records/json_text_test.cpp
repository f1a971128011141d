/*
 * Exercises the JSON reader of json_text.h through its public functions, with each expected tree,
 * message and position written by hand or taken from a second reader. Refused texts go through
 * parse_text, parse_text_to_value and check_text, which must agree on message and position.
 * Accepted texts are checked field by field, or turned back into an nlohmann::json value with
 * Codec and compared as dumped text with what parse_text_to_value builds. Generated texts widen
 * that comparison beyond the written cases. The remaining tests cover who holds a tree after
 * copies, moves and assignments, and the byte limit on values.
 */
#include "records/json_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/json_codec.h"
#include "test_util.h"

namespace tamsel::json {
namespace {

using namespace std::string_literals;

// A text that must be refused, with the message and the place where reading stops. `line` and
// `column` follow Pos: lines from 1, columns in bytes, and column 0 when the last byte read was a
// line feed or nothing was read.
struct SyntaxCase {
  std::string input;
  std::string message;
  std::uint32_t line;
  std::uint32_t column;
};

const std::string kControl = "control character (\\u0000-\\u001F) found while parsing a string";

// The expected error text of a failure at a position.
std::string located(const std::string& message, std::size_t line, std::size_t column) {
  // Goes through ReadError::text, so a change to the wording of " at line L column C" would shift
  // both sides of the comparisons alike. ErrorTextCarriesThePositionWhenThereIsOne holds that
  // wording to literal text.
  return ReadError{message, Pos{static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)}}.text();
}

// Each reader has to give the same failure for the same text, so a new case belongs in the one
// table and is then checked for every form.
TEST(JsonTextSyntax, EveryFailureHasItsMessageAndPosition) {
  const SyntaxCase cases[] = {
      // The text ends early: the position is that of its last byte.
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"\n\n", "EOF while parsing a value", 3, 0},
      {"[", "EOF while parsing a list", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[1 ", "EOF while parsing a list", 1, 3},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"{", "EOF while parsing an object", 1, 1},
      {R"({"a")", "EOF while parsing an object", 1, 4},
      {R"({"a":)", "EOF while parsing a value", 1, 5},
      {R"({"a":1)", "EOF while parsing an object", 1, 6},
      {R"({"a":1,)", "EOF while parsing a value", 1, 7},
      {R"("abc)", "EOF while parsing a string", 1, 4},
      {R"({"ab)", "EOF while parsing a string", 1, 4},
      {R"("a\)", "EOF while parsing a string", 1, 3},
      {R"("\u12)", "EOF while parsing a string", 1, 5},
      {R"("\ud800)", "EOF while parsing a string", 1, 7},
      {R"("\ud800\)", "EOF while parsing a string", 1, 8},
      {"\"\xc3", "EOF while parsing a string", 1, 2},
      {"tru", "EOF while parsing a value", 1, 3},
      {"-", "EOF while parsing a value", 1, 1},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1e", "EOF while parsing a value", 1, 2},
      {"1e+", "EOF while parsing a value", 1, 3},
      // Structure.
      {R"({"a" 1})", "expected `:`", 1, 6},
      {R"({"a",1})", "expected `:`", 1, 5},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"[1}", "expected `,` or `]`", 1, 3},
      {"[01]", "expected `,` or `]`", 1, 3},
      {R"({"a":1 "b":2})", "expected `,` or `}`", 1, 8},
      {R"({"a":1])", "expected `,` or `}`", 1, 7},
      {"[tru]", "expected ident", 1, 5},
      {"nulx", "expected ident", 1, 4},
      {"fals e", "expected ident", 1, 5},
      {"x", "expected value", 1, 1},
      {"[}", "expected value", 1, 2},
      {R"({"a":})", "expected value", 1, 6},
      {"[,1]", "expected value", 1, 2},
      {"'a'", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {".5", "expected value", 1, 1},
      {"{1:2}", "key must be a string", 1, 2},
      {"{a:2}", "key must be a string", 1, 2},
      {R"({"a":1,2:3})", "key must be a string", 1, 8},
      {"[1,]", "trailing comma", 1, 4},
      {"[1, ]", "trailing comma", 1, 5},
      {R"({"a":1,})", "trailing comma", 1, 8},
      {"1 2", "trailing characters", 1, 3},
      {"01", "trailing characters", 1, 2},
      {"-01", "trailing characters", 1, 3},
      {"1.5.3", "trailing characters", 1, 4},
      {"truex", "trailing characters", 1, 5},
      {"{}x", "trailing characters", 1, 3},
      {R"([1,"ab"]x)", "trailing characters", 1, 9},
      {"[]]", "trailing characters", 1, 3},
      {R"("a""b")", "trailing characters", 1, 4},
      {"1\f", "trailing characters", 1, 2},
      {"\f1", "expected value", 1, 1},
      {"\xc2\xa0" "1", "expected value", 1, 1},
      // Numbers.
      {"-x", "invalid number", 1, 2},
      {"-.5", "invalid number", 1, 2},
      {"1.x", "invalid number", 1, 3},
      {"1ex", "invalid number", 1, 3},
      {"1e+x", "invalid number", 1, 4},
      {"[1.]", "invalid number", 1, 4},
      {"1e400", "number out of range", 1, 5},
      {"[-1.5e999]", "number out of range", 1, 9},
      {std::string(400, '9'), "number out of range", 1, 400},
      // Escapes and surrogates.
      {R"("\x")", "invalid escape", 1, 3},
      {R"("\U0041")", "invalid escape", 1, 3},
      {R"("\u12G4")", "invalid escape", 1, 6},
      {R"("\u12")", "invalid escape", 1, 6},
      {R"("\udc00")", "lone leading surrogate in hex escape", 1, 7},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape", 1, 13},
      {R"("\ud800\ud800")", "lone leading surrogate in hex escape", 1, 13},
      {R"("\ud800")", "unexpected end of hex escape", 1, 8},
      {R"("\ud800x")", "unexpected end of hex escape", 1, 8},
      {R"("\ud800\n")", "unexpected end of hex escape", 1, 9},
      {R"("\ud800\u12")", "invalid escape", 1, 12},
      // Raw bytes inside strings.
      {"\"\xff\"", "invalid unicode code point", 1, 2},
      {"\"\x80\"", "invalid unicode code point", 1, 2},
      {"\"a\xc3(\"", "invalid unicode code point", 1, 4},
      {"\"\xc0\xaf\"", "invalid unicode code point", 1, 2},        // overlong
      {"\"\xe0\x80\xaf\"", "invalid unicode code point", 1, 3},    // overlong
      {"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 3},    // surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point", 1, 3},  // above U+10FFFF
      {"\"\xe2\x82\"", "invalid unicode code point", 1, 4},        // truncated
      {"{\"\xfe\":1}", "invalid unicode code point", 1, 3},
      {"\"a\tb\"", kControl, 1, 3},
      {"\"\x1f\"", kControl, 1, 2},
      {"\"\0\""s, kControl, 1, 2},
      {"\"a\nb\"", kControl, 2, 0},  // a line feed ends its line
      // Positions across lines.
      {"[1,\n 2,\n x]", "expected value", 3, 2},
      {"[\r\n1,\r\n]", "trailing comma", 3, 1},
      {"{\n  \"a\": 1\n}\n\n  2", "trailing characters", 5, 3},
  };
  // The three forms of the reader fail alike.
  for (const auto& c : cases) {
    const std::string expected = located(c.message, c.line, c.column);
    const auto result = parse_text(c.input);
    // ASSERT rather than EXPECT, because error() may only be called on a result that holds no
    // value; an accepted text ends the test here and its input is printed.
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error().text(), expected) << c.input;
    const auto value = parse_text_to_value(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().text(), expected) << c.input;
    // The same reader with a limit in force. One MiB is far more than these short texts need, so
    // the syntax failure must come out and not kValueTooLarge.
    const auto limited = parse_text_to_value(c.input, 1u << 20);
    ASSERT_FALSE(limited.has_value()) << c.input;
    EXPECT_EQ(limited.error().text(), expected) << c.input;
    const auto checked = check_text(c.input);
    ASSERT_FALSE(checked.has_value()) << c.input;
    EXPECT_EQ(checked.error().text(), expected) << c.input;
  }
}

TEST(JsonTextSyntax, ErrorTextCarriesThePositionWhenThereIsOne) {
  // The whole text is spelled out here, without located(), to pin the exact form of the suffix.
  EXPECT_EQ(parse_text("[1,]").error().text(), "trailing comma at line 1 column 4");
  EXPECT_EQ((ReadError{"missing field `text`", Pos{}}).text(), "missing field `text`");
}

// The fast scan inside strings looks at eight bytes at a time; a special byte must be
// found at every offset within such a block.
TEST(JsonTextSyntax, SpecialBytesInStringsAreFoundAtEveryOffset) {
  // Offsets 0 to 23 cover three blocks of eight, so the special byte falls on each place in a
  // block whether or not the scan starts right after the opening quotation mark.
  for (std::size_t i = 0; i < 24; ++i) {
    const std::string head(i, 'a');
    // Seventeen more bytes leave the scan whole blocks to read after the special byte, so a wrong
    // restart there would lose or repeat letters in the result.
    const std::string tail(17, 'b');
    auto escaped = parse_text("\"" + head + "\\\"" + tail + "\"");
    ASSERT_TRUE(escaped.has_value()) << i;
    EXPECT_EQ(escaped->string, head + "\"" + tail);

    auto utf8 = parse_text("\"" + head + "\xc3\xa9" + tail + "\"");
    ASSERT_TRUE(utf8.has_value()) << i;
    EXPECT_EQ(utf8->string, head + "\xc3\xa9" + tail);

    auto control = parse_text("\"" + head + "\x01" + tail + "\"");
    ASSERT_FALSE(control.has_value());
    // The opening quotation mark is column 1 and the i letters fill columns 2 to i + 1, so the
    // control byte is at i + 2: column 2 for i = 0, column 25 for i = 23.
    EXPECT_EQ(control.error().text(), located(kControl, 1, i + 2));

    auto bad = parse_text("\"" + head + "\xff" + tail + "\"");
    ASSERT_FALSE(bad.has_value());
    // FF begins no UTF-8 sequence, so the failure is at the byte itself and not at the one after
    // it.
    EXPECT_EQ(bad.error().text(), located("invalid unicode code point", 1, i + 2));

    // The text stops 0 to 23 letters after the quotation mark, so the end is met both inside a
    // block and on its edge. The scan must report the end of the text and not read on for a full
    // block.
    auto unclosed = parse_text("\"" + head);
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error().message, "EOF while parsing a string");
  }
}

TEST(JsonTextDepth, OneHundredTwentyEightLevelsReadAndOneMoreIsRefused) {
  // 128 is kMaxDepth written out, so a change of that constant makes this test fail.
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  ASSERT_TRUE(parse_text(ok).has_value());

  const auto deep = parse_text(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(deep.has_value());
  // The failure is at the 129th opening bracket, as soon as the level is entered and before any
  // closing bracket is read.
  EXPECT_EQ(deep.error().text(), located("recursion limit exceeded", 1, 129));

  std::string objects;
  // Arrays and objects must count against the same limit: even levels open an object and odd ones
  // an array, 64 of each. Separate counts would let this text nest further.
  for (int i = 0; i < 128; ++i) objects += i % 2 == 0 ? "{\"a\":" : "[";
  std::string closing;
  // Runs from the innermost level outwards so that each closing bracket matches its opening one;
  // level 127 is an array, so the first one added is a square bracket.
  for (int i = 127; i >= 0; --i) closing += i % 2 == 0 ? "}" : "]";
  // The number inside the 128th level adds no level of its own.
  ASSERT_TRUE(parse_text(objects + "1" + closing).has_value());
  // An empty object in the same place is a 129th level and is refused, though it holds nothing.
  const auto deeper = parse_text(objects + "{}" + closing);
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().message, "recursion limit exceeded");
}

TEST(JsonTextRead, WhiteSpaceAroundTheValueIsAllowed) {
  const auto node = parse_text(" \t\r\n 1 \t\r\n ");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->type, Type::Int);
  EXPECT_EQ(node->uint_value, 1u);
  EXPECT_EQ(node->end, (Pos{2, 2}));
  ASSERT_TRUE(parse_text("[ 1 , { \"a\" : [ ] } ]").has_value());
}

// The tree must show what a JSON value drops: members in text order, a name that occurs twice, and
// the end of every name and value. The text spans three lines so that columns are seen to start
// again after each line feed.
TEST(JsonTextRead, TreeKeepsOrderDuplicatesAndPositions) {
  const std::string text =
      "{\"a\": [1, -2, 3.5],\n"
      " \"b\": {\"c\": null, \"d\": false},\n"
      " \"a\": \"x\\ty\"}";
  const auto root = parse_text(text);
  ASSERT_TRUE(root.has_value()) << root.error().text();
  ASSERT_EQ(root->type, Type::Object);
  EXPECT_EQ(root->end, (Pos{3, 13}));
  ASSERT_EQ(root->members.size(), 3u);

  const Member& a = root->members[0];
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.name_end, (Pos{1, 4}));
  ASSERT_EQ(a.value.type, Type::Array);
  // A container ends at its closing bracket: the array opens at column 7, its last number ends at
  // 17 and the bracket is column 18.
  EXPECT_EQ(a.value.end, (Pos{1, 18}));
  ASSERT_EQ(a.value.elements.size(), 3u);
  EXPECT_EQ(a.value.elements[0].uint_value, 1u);
  EXPECT_EQ(a.value.elements[0].end, (Pos{1, 8}));
  EXPECT_TRUE(a.value.elements[1].negative);
  EXPECT_EQ(a.value.elements[1].int_value, -2);
  EXPECT_EQ(a.value.elements[1].end, (Pos{1, 12}));
  EXPECT_EQ(a.value.elements[2].type, Type::Float);
  EXPECT_EQ(a.value.elements[2].float_value, 3.5);
  EXPECT_EQ(a.value.elements[2].end, (Pos{1, 17}));

  const Member& b = root->members[1];
  EXPECT_EQ(b.name, "b");
  EXPECT_EQ(b.name_end, (Pos{2, 4}));
  ASSERT_EQ(b.value.type, Type::Object);
  EXPECT_EQ(b.value.end, (Pos{2, 29}));
  ASSERT_EQ(b.value.members.size(), 2u);
  EXPECT_EQ(b.value.members[0].name_end, (Pos{2, 10}));
  EXPECT_EQ(b.value.members[0].value.type, Type::Null);
  EXPECT_EQ(b.value.members[0].value.end, (Pos{2, 16}));
  EXPECT_EQ(b.value.members[1].value.type, Type::Bool);
  EXPECT_FALSE(b.value.members[1].value.boolean);
  EXPECT_EQ(b.value.members[1].value.end, (Pos{2, 28}));

  // The second "a" is a member of its own after "b"; it neither replaces the first nor moves next
  // to it.
  const Member& again = root->members[2];
  EXPECT_EQ(again.name, "a");
  EXPECT_EQ(again.name_end, (Pos{3, 4}));
  EXPECT_EQ(again.value.string, "x\ty");
  EXPECT_EQ(again.value.end, (Pos{3, 12}));
}

// Containers with nothing or only a space inside must come out empty, with their end at the
// closing bracket: the spaced object opens at column 15 and ends at 17.
TEST(JsonTextRead, EmptyContainersAndLiterals) {
  const auto node = parse_text("[[], {}, [ ], { }, true, false, null]");
  ASSERT_TRUE(node.has_value());
  const auto& e = node->elements;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].type, Type::Array);
  EXPECT_EQ(e[0].end, (Pos{1, 3}));
  EXPECT_EQ(e[1].type, Type::Object);
  EXPECT_EQ(e[1].end, (Pos{1, 7}));
  EXPECT_TRUE(e[2].elements.empty());
  EXPECT_TRUE(e[3].members.empty());
  EXPECT_EQ(e[3].end, (Pos{1, 17}));
  EXPECT_TRUE(e[4].boolean);
  EXPECT_EQ(e[4].end, (Pos{1, 23}));
  EXPECT_EQ(e[5].type, Type::Bool);
  EXPECT_FALSE(e[5].boolean);
  EXPECT_EQ(e[6].type, Type::Null);
  EXPECT_EQ(e[6].end, (Pos{1, 36}));
}

TEST(JsonTextRead, StringsDecodeEveryEscapeToUtf8) {
  const auto node = parse_text(R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\ud83d\ude00\u0000!")");
  ASSERT_TRUE(node.has_value()) << node.error().text();
  // The NUL is appended as a character of its own, since a plain literal converted to a string
  // would end at it. Text compares by length, so the "!" behind the NUL counts too.
  EXPECT_EQ(node->string, "\"\\/\b\f\n\r\tA\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"s + '\0' + "!");
  EXPECT_EQ(node->end, (Pos{1, 55}));

  // The byte 7F and an unescaped slash are allowed as they stand: only bytes below 20 count as
  // control characters.
  const std::string raw = "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad\xe6\x96\x87 \x7f/";
  const auto plain = parse_text("\"" + raw + "\"");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->string, raw);
  // Columns count bytes, not characters.
  EXPECT_EQ(plain->end, (Pos{1, static_cast<std::uint32_t>(raw.size() + 2)}));

  const auto key = parse_text(R"({"\u00e9\n": 1})");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->members[0].name, "\xc3\xa9\n");
  EXPECT_EQ(key->members[0].name_end, (Pos{1, 11}));
}

TEST(JsonTextRead, NumbersKeepIntegersExactAndRoundFloatsCorrectly) {
  struct IntCase {
    std::string text;
    bool negative;
    std::uint64_t uint_value;
    std::int64_t int_value;
  };
  // The edges of the two integer fields. 9223372036854775808 is 2^63, one too many for int64_t,
  // yet stays exact in `uint_value`; with a minus sign it is the least int64_t. The field not in
  // use must read 0.
  const IntCase ints[] = {
      {"0", false, 0, 0},
      {"-0", false, 0, 0},
      {"42", false, 42, 0},
      {"-7", true, 0, -7},
      {"18446744073709551615", false, std::numeric_limits<std::uint64_t>::max(), 0},
      {"9223372036854775808", false, 9223372036854775808ull, 0},
      {"-9223372036854775808", true, 0, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : ints) {
    const auto node = parse_text(c.text);
    ASSERT_TRUE(node.has_value()) << c.text;
    EXPECT_EQ(node->type, Type::Int) << c.text;
    EXPECT_EQ(node->negative, c.negative) << c.text;
    EXPECT_EQ(node->uint_value, c.uint_value) << c.text;
    EXPECT_EQ(node->int_value, c.int_value) << c.text;
    EXPECT_EQ(node->end, (Pos{1, static_cast<std::uint32_t>(c.text.size())})) << c.text;
  }

  struct FloatCase {
    std::string text;
    double value;
  };
  // The first two are one step outside the integer ranges and become floats. The range is judged
  // on the whole number, not its exponent: 29 decimal places with e310 make 1e281, although 1e310
  // alone would be too large. A number too small for a double becomes zero, where one too large is
  // a failure.
  const FloatCase floats[] = {
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775809.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1.5", 1.5},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"1e2", 100.0},
      {"1E+2", 100.0},
      {"-2.5e-3", -0.0025},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0.0},
      {"0.000000000000000000000000000001e-300", 0.0},
      {"0.00000000000000000000000000001e310", 1e281},
      {"1000000000000000000000000000000e-340", 1e-310},
  };
  for (const auto& c : floats) {
    const auto node = parse_text(c.text);
    ASSERT_TRUE(node.has_value()) << c.text << ": " << node.error().text();
    EXPECT_EQ(node->type, Type::Float) << c.text;
    // Compares for equality and not nearness, because the nearest double is demanded.
    EXPECT_EQ(node->float_value, c.value) << c.text;
    // -0.0 == 0.0 holds, so the sign of a zero needs a check of its own.
    EXPECT_EQ(std::signbit(node->float_value), std::signbit(c.value)) << c.text;
  }
  EXPECT_TRUE(std::signbit(parse_text("-1e-400")->float_value));
}

// The members of the containers read at one depth, and after a list long enough that its
// room is given back, stay with their own container.
TEST(JsonTextRead, SiblingContainersKeepTheirOwnChildren) {
  // 5000 inner arrays of one number each, [[0],[1],...], so that many small lists finish while the
  // list around them is still growing.
  std::string long_list = "[";
  for (int i = 0; i < 5000; ++i) long_list += (i > 0 ? ",[" : "[") + std::to_string(i) + "]";
  long_list += "]";
  // The second text repeats "x" with different members, and the third sets a short list between
  // two long ones, where children left behind by the first long list would show.
  const std::string texts[] = {
      R"([[1,2,3],[],[4],{"a":1,"a":2},{},{"b":[5,{"c":"d"}]}])",
      R"({"x":{"p":1,"q":[true,false]},"y":{},"x":{"r":null},"z":[[],[[]],[[7]]]})",
      "[" + long_list + ",[8,9]," + long_list + "]",
  };
  for (const std::string& text : texts) {
    const auto tree = parse_text(text);
    ASSERT_TRUE(tree.has_value()) << text;
    // Codec drops repeated names just as parse_text_to_value does, so this comparison cannot see a
    // lost duplicate; the checks after the loop look at the tree itself.
    EXPECT_EQ(Codec<nlohmann::json>::read(*tree)->dump(), parse_text_to_value(text)->dump()) << text;
  }
  const auto repeated = parse_text(texts[1]);
  ASSERT_EQ(repeated->members.size(), 4u);
  EXPECT_EQ(repeated->members[0].value.members.size(), 2u);
  EXPECT_EQ(repeated->members[2].value.members[0].name, "r");
  EXPECT_EQ(repeated->members[3].value.elements[2].elements[0].elements[0].uint_value, 7u);
}

// A node holds the payload of its kind only; copying, moving and assigning over a node of
// another kind (or with a node from inside it) keep each payload whole.
TEST(JsonTextRead, NodesCopyMoveAndAssignAcrossKinds) {
  const std::string text =
      R"({"s":"a string too long to sit inside its own object","a":[1,-2,2.5,"x"],"o":{"k":null,"n":-9223372036854775808},"t":true})";
  const std::string dumped = parse_text_to_value(text)->dump();
  // A dump carries no positions, so `end` and `name_end` are compared separately where they
  // matter.
  auto dump = [](const Node& node) { return Codec<nlohmann::json>::read(node)->dump(); };

  Node node = *parse_text(text);
  Node copy = node;
  EXPECT_EQ(dump(copy), dumped);
  EXPECT_EQ(copy.end, node.end);
  EXPECT_EQ(copy.members[2].name_end, node.members[2].name_end);
  Node moved = std::move(copy);
  EXPECT_EQ(dump(moved), dumped);

  Node kinds = moved;
  // The source lies inside the tree that this assignment frees, so the string must be copied out
  // before the old tree is let go.
  kinds = kinds.members[0].value;  // a string from inside the object
  ASSERT_EQ(kinds.type, Type::String);
  EXPECT_EQ(kinds.string, "a string too long to sit inside its own object");
  kinds = node.members[1].value;  // an array over a string
  ASSERT_EQ(kinds.type, Type::Array);
  EXPECT_EQ(kinds.elements[1].int_value, -2);
  // A List gives const references, so std::move yields a const Node&& and copy assignment is
  // chosen. An inner node cannot give up its payload this way, and its source is again inside the
  // tree being replaced.
  kinds = std::move(kinds.elements[2]);  // a float from inside the array
  ASSERT_EQ(kinds.type, Type::Float);
  EXPECT_EQ(kinds.float_value, 2.5);
  kinds = node.members[2].value.members[1].value;  // the least integer over a float
  ASSERT_EQ(kinds.type, Type::Int);
  EXPECT_TRUE(kinds.negative);
  // `uint_value` is outside the union, so it has to be set when the kind changes and not left as
  // it was.
  EXPECT_EQ(kinds.uint_value, 0u);
  EXPECT_EQ(kinds.int_value, std::numeric_limits<std::int64_t>::min());
  kinds = node.members[3].value;  // a boolean over an integer
  ASSERT_EQ(kinds.type, Type::Bool);
  EXPECT_TRUE(kinds.boolean);
  EXPECT_FALSE(kinds.negative);
  // `int_value` shares its place with the other payloads; after holding -2^63 it must read 0 again
  // for a boolean.
  EXPECT_EQ(kinds.int_value, 0);
  kinds = moved;  // an object over a boolean
  EXPECT_EQ(dump(kinds), dumped);
  // Moving a Null node in gives up the tree that `moved` held. `node` was only ever copied from,
  // so its own tree must still be whole.
  moved = Node{};
  EXPECT_EQ(moved.type, Type::Null);
  EXPECT_EQ(dump(node), dumped);
}

TEST(JsonTextFromValue, ConvertsTypesInNameOrderWithoutPositions) {
  const auto value = nlohmann::json::parse(
      R"({"b": [-1, 2, 18446744073709551615, 2.5, "x", null, true], "a": {"z": 1, "y": 2}})");
  const Node node = from_value(value);
  // nlohmann::json keeps the members of an object sorted by name, so "a" comes first here although
  // the text has "b" first.
  ASSERT_EQ(node.type, Type::Object);
  EXPECT_FALSE(node.end.has_value());
  ASSERT_EQ(node.members.size(), 2u);
  EXPECT_EQ(node.members[0].name, "a");
  EXPECT_FALSE(node.members[0].name_end.has_value());
  EXPECT_EQ(node.members[0].value.members[0].name, "y");
  EXPECT_EQ(node.members[1].name, "b");

  const auto& e = node.members[1].value.elements;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].type, Type::Int);
  EXPECT_TRUE(e[0].negative);
  EXPECT_EQ(e[0].int_value, -1);
  EXPECT_FALSE(e[1].negative);
  EXPECT_EQ(e[1].uint_value, 2u);
  EXPECT_EQ(e[2].uint_value, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(e[3].type, Type::Float);
  EXPECT_EQ(e[3].float_value, 2.5);
  EXPECT_EQ(e[4].string, "x");
  EXPECT_EQ(e[5].type, Type::Null);
  EXPECT_TRUE(e[6].boolean);

  // A value built in code may hold a non-negative number_integer.
  const Node seven = from_value(nlohmann::json(std::int64_t{7}));
  EXPECT_EQ(seven.type, Type::Int);
  EXPECT_FALSE(seven.negative);
  EXPECT_EQ(seven.uint_value, 7u);
}

// Random texts of every kind of value, with repeated member names, escapes, non-ASCII
// text and numbers at the edges of their types.
class TextGenerator {
 public:
  explicit TextGenerator(std::uint64_t seed) : random_(seed) {}

  // `depth` is the number of container levels still allowed; at 0 only strings, numbers and
  // literals come out. Each call draws on the same random state, so successive calls give
  // different texts.
  std::string value(int depth) {
    std::string out;
    append_value(out, depth);
    return out;
  }

 private:
  // Gives 0 to n - 1. `n` must not be 0, as the remainder would then be undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_.next() % n); }

  void append_string(std::string& out) {
    // Pieces of JSON text, not of decoded strings: the doubled backslash leaves the escape for the
    // reader to decode. Each piece is valid by itself, the surrogate pair included, so they can be
    // joined in any order.
    static constexpr std::string_view kPieces[] = {
        "a", "key", "\\n", "\\\"", "\\u00e9", "\\ud83d\\ude00", "caf\xc3\xa9", "\xe4\xb8\xad", " ", "\\/",
        "0123456789abcdef",
    };
    out += '"';
    // Zero to four pieces, drawn once before the loop; zero gives the empty string, which a Text
    // keeps without any bytes.
    for (std::size_t n = below(5); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    out += '"';
  }

  void append_number(std::string& out) {
    // Each of these must read: the exponents go below the range of a double but none goes above
    // it, since the tests that use the generator expect success.
    static constexpr std::string_view kNumbers[] = {
        "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "1.5", "-0.0", "2e3", "1E-400", "-1e-400", "0.1", "123456789012345678901234567890",
    };
    out += kNumbers[below(std::size(kNumbers))];
  }

  void append_value(std::string& out, int depth) {
    // The container kinds are 5 and 6, so drawing below 5 at depth 0 ends the recursion.
    switch (depth == 0 ? below(5) : below(7)) {
      case 0: append_string(out); break;
      case 1: append_number(out); break;
      case 2: out += "true"; break;
      case 3: out += "false"; break;
      case 4: out += "null"; break;
      case 5: {
        out += "[ ";
        // `n` is drawn in the initializer and not in the condition, which would draw a new length
        // on every round.
        for (std::size_t i = 0, n = below(5); i < n; ++i) {
          if (i > 0) out += ", ";
          append_value(out, depth - 1);
        }
        out += "]";
        break;
      }
      default: {
        static constexpr std::string_view kNames[] = {"\"a\"", "\"b\"", "\"\\u0061\"", "\"id\""};
        out += "{\n";
        for (std::size_t i = 0, n = below(5); i < n; ++i) {
          if (i > 0) out += ",";
          out += kNames[below(std::size(kNames))];
          out += ": ";
          append_value(out, depth - 1);
        }
        out += "}";
        break;
      }
    }
  }

  test::XorShift random_;
};

// A tree keeps its strings and lists in blocks that grow with it, and gives a long string
// or list a block of its own; the root frees them all. A copy, of the root or of a value
// inside, holds blocks of its own and outlives the tree it came from.
TEST(JsonTextRead, CopiesOfTreesAndSubtreesOutliveTheirSource) {
  TextGenerator generator(0xb10c);
  std::string many = "[";
  for (int i = 0; i < 3000; ++i) many += (i > 0 ? "," : "") + generator.value(4);
  many += "]";
  // The escape at the end makes the decoded string, 300,001 bytes, differ from the text, so it
  // cannot be taken over as it stands.
  const std::string long_string = "\"" + std::string(300'000, 'x') + "\\n\"";
  std::string long_list = "[";
  for (int i = 0; i < 20'000; ++i) long_list += i > 0 ? ",1" : "1";
  long_list += "]";
  const std::string texts[] = {
      many,
      "[" + long_string + "," + long_list + "]",
      R"({"a":)" + long_string + R"(,"\u00e9":)" + long_list + "}",
      long_string,
      R"("")",
      "[]",
      "{}",
      "7",
  };
  auto dump = [](const Node& node) { return Codec<nlohmann::json>::read(node)->dump(); };
  for (const std::string& text : texts) {
    // Some texts run to hundreds of thousands of bytes, so a failure prints only the first 40.
    const std::string label = text.substr(0, 40);
    const std::string expected = parse_text_to_value(text)->dump();
    // Declared outside the inner block so that both are still there after `tree` has been
    // destroyed; the comparisons after the block then read the copies alone.
    Node copy;
    Node last;  // the last element or member's value, or the root itself
    std::string expected_last;
    {
      const Node tree = *parse_text(text);
      copy = tree;
      // Points into `tree` and is good only inside this block. The empty checks come first because
      // back() on an empty list would read an item that does not exist.
      const Node* inside = &tree;
      if (tree.type == Type::Array && !tree.elements.empty()) inside = &tree.elements.back();
      if (tree.type == Type::Object && !tree.members.empty()) inside = &tree.members.back().value;
      // Copying an inner node gives `last` a tree of its own, which holds that subtree and not the
      // whole of `tree`.
      last = *inside;
      expected_last = dump(*inside);
    }
    EXPECT_EQ(dump(copy), expected) << label;
    EXPECT_EQ(dump(last), expected_last) << label;
    Node moved = std::move(copy);
    EXPECT_EQ(dump(moved), expected) << label;
    // The way back: the value is made into a node and read out again. Repeated names are already
    // settled in the value, so the dump must match exactly.
    EXPECT_EQ(dump(from_value(*parse_text_to_value(text))), expected) << label;
  }
}

TEST(JsonTextToValue, ReadsWhatTheTreeReadsAsAValue) {
  // Nesting stays at four levels or fewer, far below kMaxDepth, so no generated text may be
  // refused.
  TextGenerator generator(0x5eed);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = generator.value(4);
    const auto tree = parse_text(text);
    ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error().text();
    const auto value = parse_text_to_value(text);
    ASSERT_TRUE(value.has_value()) << text << ": " << value.error().text();
    EXPECT_EQ(*value, *Codec<nlohmann::json>::read(*tree)) << text;
    // The integer kinds and the sign of a zero survive too, which == does not look at.
    EXPECT_EQ(value->dump(), Codec<nlohmann::json>::read(*tree)->dump()) << text;
    EXPECT_TRUE(check_text(text).has_value()) << text;
  }
  // A repeated name keeps its later value, whatever the earlier one was.
  EXPECT_EQ(*parse_text_to_value(R"({"a": {"x": [1]}, "b": 0, "a": 2})"), nlohmann::json::parse(R"({"a": 2, "b": 0})"));
  // The opposite order of kinds: an object must take the place of a number read earlier under the
  // same name.
  EXPECT_EQ(*parse_text_to_value(R"({"a": 1, "a": {"x": null}})"), nlohmann::json::parse(R"({"a": {"x": null}})"));
}

TEST(JsonTextToValue, ALimitRefusesTextsOfManySmallValuesBeforeBuildingThem) {
  // Compares the message too, so that a syntax failure does not pass for a refusal by the limit.
  const auto refused = [](const std::string& text, std::size_t limit) {
    const auto value = parse_text_to_value(text, limit);
    return !value.has_value() && value.error().message == kValueTooLarge;
  };
  std::string zeros = "[0";
  // 100,001 zeros of two bytes each make a text of about 200 KB. The two limits below lie on
  // either side of the 3.2 MB its value is counted at.
  for (int i = 0; i < 100'000; ++i) zeros += ",0";
  zeros += "]";
  // 16 bytes a slot and as much room again for the array's growth: 3.2 MB for 200 KB.
  EXPECT_TRUE(refused(zeros, 1'000'000));
  EXPECT_TRUE(parse_text_to_value(zeros, 4'000'000).has_value());

  // A long string costs about its length; members cost their tree node as well.
  const std::string text = "{\"pad\": \"" + std::string(1'000'000, 'x') + "\"}";
  // One string of a million bytes is over this limit by itself, whatever the member around it
  // costs.
  EXPECT_TRUE(refused(text, 900'000));
  const auto read = parse_text_to_value(text, 2'000'000);
  ASSERT_TRUE(read.has_value());
  // `read` is const, so this lookup inserts nothing and needs the name to be there. get_ref
  // reaches the string without copying it.
  EXPECT_EQ((*read)["pad"].get_ref<const std::string&>().size(), 1'000'000u);

  // Nested arrays add to one count: two outer slots and four inner ones at 16 bytes are 96, over
  // the limit of 40. The text is valid, so only the limit can refuse it.
  const auto failure = parse_text_to_value("[[1, 2], [3, 4]]", 40);
  ASSERT_FALSE(failure.has_value());
  EXPECT_EQ(failure.error().message, kValueTooLarge);
  // Only the presence of a position is checked, so the exact byte at which the limit is noticed
  // stays free to change.
  EXPECT_TRUE(failure.error().pos.has_value());
}

}  // namespace
}  // namespace tamsel::json
