/*
 * Exercises the codecs from outside by reading short samples and comparing whole messages or whole
 * output texts, so a change of wording, column or member order shows up as a failed comparison.
 * Two local records, one with defaults and one without, get their member lists through
 * RecordTraits specialisations placed ahead of the tests that instantiate their codecs. Two
 * helpers reduce a read to a single string, one going through a JSON value and one through text;
 * only the latter's failures carry a position. The last tests turn to the writer: layout, member
 * order, string escapes and floating point text.
 */
#include "records/json_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/enums.h"
#include "records/json_writer.h"
#include "records/outline_entry.h"

namespace tamsel {
namespace {

// A record with defaults, shaped like the settings records.
struct Sample {
  std::optional<std::string> path;
  Theme theme = Theme::System;
  // Tests compare against this number to tell that an absent member kept its default.
  std::uint16_t port = 13200;
  std::vector<std::string> tags;
  std::map<std::string, CliAccess> access;
  std::optional<std::string> legacy;
  std::optional<std::int64_t> agent;
};

// Records shaped like the results written to the interface.
struct Item {
  std::string rel;
  std::string title;
  std::uint32_t line = 0;
  std::string text;
};

}  // namespace
}  // namespace tamsel

template <>
struct tamsel::json::RecordTraits<tamsel::Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr bool has_defaults = true;
  // The order here is both the order of written members and the meaning of array positions, so
  // moving an entry changes the expected texts and what `[null, "dark"]` fills. `path` and `agent`
  // are both optional, but only `agent` has the flag that drops it when absent; an absent `path`
  // is written as null.
  static constexpr auto fields = std::tuple{
      field("path", &Sample::path),     field("theme", &Sample::theme),   field("port", &Sample::port),
      field("tags", &Sample::tags),     field("access", &Sample::access),
      field("legacy", &Sample::legacy, kNeverWritten), field("agent", &Sample::agent, kOmitWhenAbsent)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::Item> {
  static constexpr std::string_view name = "Item";
  // Without defaults, the first absent member in declared order is the one reported, which is why
  // `{"rel": "a"}` complains of `title`.
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &Item::rel), field("title", &Item::title),
                                            field("line", &Item::line), field("text", &Item::text)};
};

namespace tamsel::json {
namespace {

// Gives the failure's message, or the marker `<read>` on success, so that tables can list both
// outcomes in one column. Nodes built from a JSON value get no end positions, hence no line and
// column here.
template <class T>
std::string value_error(const nlohmann::json& v) {
  auto r = read_value<T>(v);
  return r ? std::string("<read>") : r.error().text();
}

template <class T>
std::string text_error(std::string_view text) {
  auto r = read_text<T>(text);
  return r ? std::string("<read>") : r.error().text();
}

TEST(JsonCodecTest, EnumerationFromValue) {
  using nlohmann::json;
  struct Case {
    json value;
    std::string error;
  };
  // In the object form the variant is the member's name, and its value must be null: a 1 there
  // fails on the value, while no member and two members fail alike on the count.
  const Case cases[] = {
      {"dark", "<read>"},
      {"Dark", "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {json::parse(R"({"dark": null})"), "<read>"},
      {json::parse(R"({"dark": 1})"), "invalid type: integer `1`, expected unit"},
      {json::object(), "invalid value: map, expected map with a single key"},
      {json::parse(R"({"dark": null, "light": null})"), "invalid value: map, expected map with a single key"},
      {7, "invalid type: integer `7`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Theme>(c.value), c.error) << c.value.dump();
  EXPECT_EQ(*read_value<Theme>(json::parse(R"({"dark": null})")), Theme::Dark);
  EXPECT_EQ(value_error<Language>("mono"), "unknown variant `mono`, expected `en` or `zh-CN`");
  EXPECT_EQ(value_error<Priority>("none"), "unknown variant `none`, expected one of `urgent`, `high`, `medium`, `low`");
}

TEST(JsonCodecTest, OptionalEnumerationTakesNullAsNone) {
  // The optional's codec answers null itself; anything else goes on to the enumeration's codec.
  EXPECT_EQ(*read_value<std::optional<Priority>>(nullptr), std::nullopt);
  EXPECT_EQ(*read_value<std::optional<Priority>>("high"), Priority::High);
}

TEST(JsonCodecTest, EnumerationStringsRoundTrip) {
  EXPECT_EQ(to_string(IssueStatus::Canceled), "canceled");
  EXPECT_EQ(to_string(CliAccess::ReadOnly), "readOnly");
  EXPECT_EQ(to_string(LightPalette::PaperTextured), "paper-textured");
  EXPECT_EQ(to_string(SourceKind::IaWriter), "iaWriter");
  EXPECT_EQ(enum_from_string<Language>("zh-CN"), Language::ZhCN);
  // Names are compared byte by byte, so a difference in case is no match.
  EXPECT_EQ(enum_from_string<Language>("zh-cn"), std::nullopt);
}

TEST(JsonCodecTest, RecordWithoutDefaults) {
  using nlohmann::json;
  struct Case {
    json value;
    std::string error;
  };
  // An array's length is checked before any element is read, so one and three elements fail on
  // length alone. With two, position 1 is `parent`, and 1.5 fails as its i64. The undeclared
  // `level` is skipped.
  const Case cases[] = {
      {json::parse(R"({"text": "Intro"})"), "missing field `parent`"},
      {json::parse(R"({"parent": 0})"), "missing field `text`"},
      {json::parse(R"(["Intro"])"), "invalid length 1, expected struct OutlineEntry with 2 elements"},
      {json::parse(R"(["Intro", -1, 0])"), "invalid length 3, expected fewer elements in array"},
      {json::parse(R"(["Intro", 1.5])"), "invalid type: floating point `1.5`, expected i64"},
      {json::parse(R"({"text": "A", "parent": -1, "level": 2})"), "<read>"},
      {"Intro", "invalid type: string \"Intro\", expected struct OutlineEntry"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<OutlineEntry>(c.value), c.error) << c.value.dump();
  EXPECT_EQ(*read_value<OutlineEntry>(json::parse(R"(["Intro", 3])")), (OutlineEntry{"Intro", 3}));
}

TEST(JsonCodecTest, RepeatedMemberInTextIsRefusedButInAValueTheLaterWins) {
  // Column 25 is the closing quotation mark of the second name, which spans columns 19 to 25.
  EXPECT_EQ(text_error<Sample>(R"({"theme": "dark", "theme": "light"})"),
            "duplicate field `theme` at line 1 column 25");
  // Through a JSON value (command arguments), the later member has replaced the first.
  auto v = nlohmann::json::parse(R"({"text": "A", "text": "B", "parent": 0})");
  EXPECT_EQ(read_value<OutlineEntry>(v)->text, "B");
  // Undeclared members may repeat; map keys repeated in text keep the later value.
  auto s = read_text<Sample>(R"({"x": 1, "x": 2, "access": {"V": "off", "V": "full"}})");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->access.at("V"), CliAccess::Full);
}

TEST(JsonCodecTest, TypeErrorsInTextCarryThePosition) {
  // A value's position is its last byte: the digits of 65536 fill columns 10 to 14.
  EXPECT_EQ(text_error<Sample>("{\"port\": 65536}"), "invalid value: integer `65536`, expected u16 at line 1 column 14");
  EXPECT_EQ(text_error<Sample>("{\n  \"theme\": \"blue\"\n}"),
            "unknown variant `blue`, expected one of `system`, `light`, `dark` at line 2 column 17");
  // An absent member has no place of its own, so the object's closing brace, column 12, is
  // reported.
  EXPECT_EQ(text_error<Item>(R"({"rel": "a"})"), "missing field `title` at line 1 column 12");
}

TEST(JsonCodecTest, UnsignedAndSignedRanges) {
  using U16 = std::uint16_t;
  EXPECT_EQ(value_error<U16>(65536), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(value_error<U16>(-1), "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(value_error<U16>(1.5), "invalid type: floating point `1.5`, expected u16");
  EXPECT_EQ(value_error<U16>(65535), "<read>");
  // One type's largest value is far past the other's, yet it is still an integer, so the failure
  // names the value and not the type.
  EXPECT_EQ(value_error<std::int64_t>(std::numeric_limits<std::uint64_t>::max()),
            "invalid value: integer `18446744073709551615`, expected i64");
  EXPECT_EQ(value_error<std::int64_t>(std::numeric_limits<std::int64_t>::min()), "<read>");
  EXPECT_EQ(value_error<bool>(nullptr), "invalid type: null, expected a boolean");
  EXPECT_EQ(value_error<std::string>(true), "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(value_error<std::vector<std::string>>("x"), "invalid type: string \"x\", expected a sequence");
}

TEST(JsonCodecTest, RecordWithDefaultsFillsAbsentMembersAndTheShortArray) {
  auto empty = read_text<Sample>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->port, 13200);
  EXPECT_EQ(empty->path, std::nullopt);
  // Two elements for seven members: position 0 leaves `path` empty, position 1 sets `theme`, and
  // the rest keep their defaults.
  auto arr = read_value<Sample>(nlohmann::json::parse(R"([null, "dark"])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->theme, Theme::Dark);
  EXPECT_EQ(arr->port, 13200);
  EXPECT_EQ(text_error<Sample>(R"({"path": 3})"), "invalid type: integer `3`, expected a string at line 1 column 10");
}

TEST(JsonCodecTest, CompactAndPrettyTextKeepDeclaredOrder) {
  Sample s;
  s.tags = {"a"};
  // Set on purpose: the flag must keep it out of the text even when it holds a value.
  s.legacy = "never written";
  EXPECT_EQ(to_compact(s), R"({"path":null,"theme":"system","port":13200,"tags":["a"],"access":{}})");
  s.agent = 5;
  s.tags.clear();
  EXPECT_EQ(to_pretty(s),
            "{\n  \"path\": null,\n  \"theme\": \"system\",\n  \"port\": 13200,\n  \"tags\": [],\n"
            "  \"access\": {},\n  \"agent\": 5\n}");
}

TEST(JsonCodecTest, ValueHasMembersInNameOrder) {
  const Item item{"a.md", "A", 3, "- [ ] x"};
  // Writing the record directly follows the declared order; going through a JSON value sorts the
  // names, so `line` comes first.
  EXPECT_EQ(to_compact(item), R"({"rel":"a.md","title":"A","line":3,"text":"- [ ] x"})");
  EXPECT_EQ(value_to_compact(to_value(item)), R"({"line":3,"rel":"a.md","text":"- [ ] x","title":"A"})");
  EXPECT_EQ(value_to_pretty(nlohmann::json::parse(R"({"list": []})")), "{\n  \"list\": []\n}");
  EXPECT_EQ(value_to_pretty(nlohmann::json::object()), "{}");
}

TEST(JsonCodecTest, StringEscapes) {
  // The std::string is needed because to_compact deduces its type, and a bare literal would ask
  // for the codec of a character array. The two-byte character, the slash and 0x7f pass unchanged.
  EXPECT_EQ(to_compact(std::string("\t\x01\xc3\xa9/\x7f\"\\\b\f\n\r")), "\"\\t\\u0001\xc3\xa9/\x7f\\\"\\\\\\b\\f\\n\\r\"");
}

// Long texts are passed eight bytes at a time: a byte to escape is found at every place of a
// word and of the tail after the last whole word, and bytes around it stay as they are.
TEST(JsonCodecTest, StringEscapesAnywhereInALongText) {
  const std::string plain = "abcdefgh\xc3\xa9ijklmnopq\x7f";  // two words and a tail of four
  // 0x1f is the highest control character, the last value below the space. The bytes are single
  // chars so that the zero byte is inserted like the others instead of ending a literal.
  const std::pair<char, std::string> escapes[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  for (const auto& [byte, escaped] : escapes) {
    // The bound is inclusive so that the byte is also tried after the last one. At 9 it splits the
    // two-byte character, and both halves are expected unchanged.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(byte) << " at " << at);
      std::string out;
      json::append_string(out, plain.substr(0, at) + byte + plain.substr(at));
      EXPECT_EQ(out, "\"" + plain.substr(0, at) + escaped + plain.substr(at) + "\"");
    }
  }
  // Forty bytes make exactly five words, covering the case with no tail and nothing to escape.
  std::string out;
  json::append_string(out, plain + plain);
  EXPECT_EQ(out, "\"" + plain + plain + "\"");
}

TEST(JsonCodecTest, FloatLayout) {
  struct Case {
    double value;
    std::string text;
  };
  // Whole numbers keep `.0`, since a bare `10` would read back as an integer. The samples place
  // the switch to an exponent between 1e15 and 1e16 for large values, and between 0.00001 and
  // 1.5e-7 for small ones.
  const Case cases[] = {
      {10.0, "10.0"},       {12.7, "12.7"},         {1500.0, "1500.0"},     {0.00001, "0.00001"},
      {1e16, "1e+16"},      {0.00000015, "1.5e-7"}, {1.5e20, "1.5e+20"},    {0.0, "0.0"},
      {-0.0, "-0.0"},       {-2.5, "-2.5"},         {1e15, "1000000000000000.0"}, {0.1, "0.1"},
      {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
      {123456.789, "123456.789"}, {5e-324, "5e-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace tamsel::json
