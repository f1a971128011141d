/*
 * Checks the settings records against exact JSON text, in both directions and without touching a
 * file. Text goes through read_settings_text and write_settings_text, while command arguments
 * enter as parsed JSON values through json::read_value. The default text and the fully changed
 * record pin the written form; a table of inputs pins what the reader accepts, defaults or
 * rejects. Expected records are mostly built from default_app_config, so changing a default
 * affects several tests at once. Error messages are compared as text, so their wording is part of
 * what is tested.
 */
#include "records/settings_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tamsel {
namespace {

// The raw string ends directly after the closing brace, because the written text has no final line
// feed. `palette` is absent although AppConfig has that member, since its field is marked
// kNeverWritten.
constexpr std::string_view kDefaultText = R"({
  "vaultPath": null,
  "theme": "system",
  "lightPalette": "default",
  "darkPalette": "default",
  "language": "en",
  "backup": {
    "folder": null,
    "last": {}
  },
  "outlineSound": true,
  "cursorAnimation": true,
  "typewriterScroll": true,
  "paragraphFocus": false,
  "imageUpload": {
    "mode": "local",
    "command": ""
  },
  "typography": {
    "fontSize": "normal",
    "lineWidth": "wide",
    "lineHeight": "normal"
  },
  "pdf": {
    "paper": "system",
    "margins": "normal"
  },
  "cliAccess": {},
  "mcpServer": {
    "enabled": false,
    "port": 13200,
    "token": ""
  },
  "usageStats": true
})";

TEST(SettingsRecordsTest, DefaultFileTextByteForByte) {
  EXPECT_EQ(write_settings_text(default_app_config()), kDefaultText);
  // Reading the same text back shows that the explicit nulls and empty maps mean the same as the
  // defaults.
  auto back = read_settings_text(kDefaultText);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, default_app_config());
}

// Every member away from its default, with the texts that need care when written.
AppConfig full_record() {
  AppConfig c;
  c.vaultPath = "C:\\Notes";
  c.theme = Theme::Dark;
  c.lightPalette = LightPalette::Paper;
  c.darkPalette = DarkPalette::NeonNoir;
  // `palette` is left unset on purpose: it is not written, so a value here would be lost and the
  // round trip would compare unequal.
  c.language = Language::ZhCN;
  c.backup.folder = "/backups";
  c.backup.last["C:\\Notes"] = BackupRecord{-5, false, "disk \"full\"\n", 0};
  // The size is 2^64 - 1, beyond the signed 64-bit range, so the round trip fails if the number
  // passes through a signed integer or a double.
  c.backup.last["/v"] = BackupRecord{1700000000000, true, "v-2024-01-01-1200.zip",
                                     std::numeric_limits<std::uint64_t>::max()};
  c.outlineSound = false;
  c.cursorAnimation = false;
  c.typewriterScroll = false;
  c.paragraphFocus = true;
  // The command holds a real tab and non-ASCII text: the tab must be escaped in the output, the
  // other characters kept as UTF-8.
  c.imageUpload = {ImageUploadMode::Custom, "上传 \t{path}"};
  c.typography = {FontSize::Larger, LineWidth::Narrow, LineHeight::Loose};
  c.pdf = {PaperSize::A5, PageMargins::Wide};
  c.cliAccess = {{"/v", CliAccess::Full}, {"C:\\Notes", CliAccess::Off}};
  // Port 0 is the lower bound of the 16-bit range and must survive as a value, not turn back into
  // the default 13200.
  c.mcpServer = {true, 0, "tok"};
  c.usageStats = false;
  return c;
}

TEST(SettingsRecordsTest, FullRecordRoundTrip) {
  const AppConfig c = full_record();
  const std::string text = write_settings_text(c);
  auto back = read_settings_text(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, c);
  // Backslashes doubled, non-ASCII as UTF-8, control characters escaped, no final line feed.
  EXPECT_NE(text.find(R"("vaultPath": "C:\\Notes",)"), std::string::npos) << text;
  // In this raw string \t is a backslash and a letter, which is the escaped form expected in the
  // file, not a tab.
  EXPECT_NE(text.find(R"("command": "上传 \t{path}")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("detail": "disk \"full\"\n",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("size": 18446744073709551615)"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '}');
}

TEST(SettingsRecordsTest, LegacyPaletteIsReadButNeverWritten) {
  auto c = read_settings_text(R"({"palette": "paper-basalt"})");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->palette, "paper-basalt");
  // The legacy palette was the one member that differed from the defaults, so leaving it out gives
  // exactly the default text.
  EXPECT_EQ(write_settings_text(*c), kDefaultText);
  // The value form is built separately from the text form, so the omission is checked there too.
  EXPECT_EQ(json::to_value(*c).count("palette"), 0u);
}

TEST(SettingsRecordsTest, ReadingTable) {
  struct Case {
    const char* text;
    // An empty std::function marks a case that must fail, so even a case that expects plain
    // defaults needs a function that does nothing.
    std::function<void(AppConfig&)> expected;  // applied to the defaults; unset: must fail
    // Left empty, it matches any message, since every string starts with the empty string; the
    // malformed array case uses this.
    const char* error = "";                    // the failure's text starts with this
  };
  const auto fails = [](const char* text, const char* error) { return Case{text, nullptr, error}; };
  // Unknown members are skipped, but a repeated record member is an error, while a repeated map
  // key takes the last value: "/v" ends as Off. Columns count from 1 and point at the last
  // character read: in the repeated `theme` case, column 25 is the closing quote of the second
  // key. 65536 is the first value above the 16-bit range, and column 28 is its last digit.
  const Case cases[] = {
      {"{}", [](AppConfig&) {}},
      {"{} \n\r\t ", [](AppConfig&) {}},
      {R"({"vaultPath": "/v"})", [](AppConfig& c) { c.vaultPath = "/v"; }},
      {R"({"vaultPath": null})", [](AppConfig&) {}},
      {R"({"vaultPath": ""})", [](AppConfig& c) { c.vaultPath = ""; }},
      {R"({"theme": "dark", "fontSize": "large"})", [](AppConfig& c) { c.theme = Theme::Dark; }},
      {R"({"theme": {"dark": null}})", [](AppConfig& c) { c.theme = Theme::Dark; }},
      {R"({"typography": {"lineWidth": "narrow"}})", [](AppConfig& c) { c.typography.lineWidth = LineWidth::Narrow; }},
      {R"({"backup": {"folder": "/b"}})", [](AppConfig& c) { c.backup.folder = "/b"; }},
      {R"({"mcpServer": {"enabled": true}})", [](AppConfig& c) { c.mcpServer.enabled = true; }},
      {R"({"mcpServer": {"port": 0}})", [](AppConfig& c) { c.mcpServer.port = 0; }},
      {R"({"cliAccess": {"/v": "full", "/v": "off"}})", [](AppConfig& c) { c.cliAccess["/v"] = CliAccess::Off; }},
      {R"({"extra": [1, {"a": []}], "more": {"x": null}, "language": "zh-CN"})",
       [](AppConfig& c) { c.language = Language::ZhCN; }},
      // The array form: declared order, `palette` fifth, missing trailing members defaulted.
      {R"(["/v", "light"])",
       [](AppConfig& c) {
         // Two elements fill the first two members; the other fifteen keep their defaults.
         c.vaultPath = "/v";
         c.theme = Theme::Light;
       }},
      {R"([null, "system", "default", "default", "paper-basalt", "zh-CN"])",
       [](AppConfig& c) {
         // `palette` still takes the fifth place in the array form although it is not written, so
         // the language must come sixth.
         c.palette = "paper-basalt";
         c.language = Language::ZhCN;
       }},
      {R"({"backup": {"last": {"V": [-1, false, "no", 0]}}})",
       [](AppConfig& c) { c.backup.last["V"] = BackupRecord{-1, false, "no", 0}; }},

      fails("", "EOF while parsing a value at line 1 column 0"),
      fails("  \n", "EOF while parsing a value"),
      fails("\xEF\xBB\xBF{}", "expected value"),
      fails(R"({} {})", "trailing characters at line 1 column 4"),
      fails(R"({"x": [1,})", ""),
      fails(R"("x")", "invalid type: string \"x\", expected struct AppConfig at line 1 column 3"),
      fails(R"({"theme": "blue"})", "unknown variant `blue`, expected one of `system`, `light`, `dark` at line 1"),
      fails(R"({"theme": "Dark"})", "unknown variant `Dark`"),
      fails(R"({"theme": null})", "invalid type: null, expected string or map"),
      fails(R"({"theme": {"dark": 1}})", "invalid type: integer `1`, expected unit"),
      fails(R"({"theme": "dark", "theme": "light"})", "duplicate field `theme` at line 1 column 25"),
      fails(R"({"outlineSound": null})", "invalid type: null, expected a boolean at line 1 column 21"),
      fails(R"({"outlineSound": "yes"})", "invalid type: string \"yes\", expected a boolean"),
      fails(R"({"mcpServer": {"port": 65536}})", "invalid value: integer `65536`, expected u16 at line 1 column 28"),
      fails(R"({"mcpServer": {"port": 70000}})", "invalid value: integer `70000`, expected u16"),
      fails(R"({"mcpServer": {"port": 13200.5}})", "invalid type: floating point `13200.5`, expected u16"),
      fails(R"({"mcpServer": {"token": null}})", "invalid type: null, expected a string"),
      fails(R"({"backup": {"last": {"V": {"atMs": 1, "ok": true, "detail": "x.zip"}}}})",
            "missing field `size` at line 1 column 68"),
      fails(R"({"backup": {"last": {"V": {"atMs": 1, "ok": true, "detail": "x", "size": -1}}}})",
            "invalid value: integer `-1`, expected u64"),
      fails(R"({"backup": {"last": {"V": [1, true, "x"]}}})",
            "invalid length 3, expected struct BackupRecord with 4 elements"),
      fails(R"({"backup": [null, {}, 1]})", "invalid length 3, expected fewer elements in array"),
      fails(R"({"cliAccess": {"/v": "write"}})",
            "unknown variant `write`, expected one of `off`, `readOnly`, `readWrite`, `full`"),
  };
  for (const Case& k : cases) {
    // All cases share the assertions below, so the input text is added to a failure to tell which
    // case broke.
    SCOPED_TRACE(k.text);
    auto got = read_settings_text(k.text);
    if (k.expected) {
      ASSERT_TRUE(got) << got.error().text();
      // Starting from fresh defaults and comparing whole records also catches a member that the
      // input should have left alone.
      AppConfig want = default_app_config();
      k.expected(want);
      EXPECT_EQ(*got, want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().text().starts_with(k.error)) << got.error().text();
      // Errors from text carry a position even where the listed prefix stops before it.
      EXPECT_TRUE(got.error().pos.has_value());
    }
  }
}

// Folds the outcome into one string, so a test line can expect either "ok" or an exact error.
// `expected` also selects the type to read; when reading fails its value is not looked at.
template <class T>
std::string arg_result(const nlohmann::json& value, const T& expected) {
  // Here `json` is the project's codec namespace; the test below gives the name to nlohmann::json
  // inside its own scope, so this call has to stay outside it.
  auto got = json::read_value<T>(value);
  if (!got) return got.error().text();
  return *got == expected ? "ok" : "other value";
}

// Command arguments come as JSON values: no positions in the messages.
TEST(SettingsRecordsTest, CommandArguments) {
  using nlohmann::json;
  // A short array is enough for a record with defaults: the command stays empty.
  EXPECT_EQ(arg_result(json::parse(R"(["custom"])"), ImageUpload{ImageUploadMode::Custom, ""}), "ok");
  EXPECT_EQ(arg_result(json::array(), ImageUpload{}), "ok");
  // ImageUpload has two members, so a third element is rejected, not ignored.
  EXPECT_EQ(arg_result(json::parse(R"(["local", "x", 1])"), ImageUpload{}),
            "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(arg_result(json::parse("[1]"), ImageUpload{}), "invalid type: integer `1`, expected string or map");
  EXPECT_EQ(arg_result(json::parse(R"(["custom", 1])"), ImageUpload{}), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(arg_result(json::parse(R"(["a4"])"), PdfSettings{PaperSize::A4, PageMargins::Normal}), "ok");
  // A bare string is not taken as the first member; only the array form ["a4"] is.
  EXPECT_EQ(arg_result(json("a4"), PdfSettings{}), "invalid type: string \"a4\", expected struct PdfSettings");
  EXPECT_EQ(arg_result(json::parse(R"({"fontSize": "large", "x": 1})"),
                       Typography{FontSize::Large, LineWidth::Wide, LineHeight::Normal}),
            "ok");
  EXPECT_EQ(arg_result(json(5), Typography{}), "invalid type: integer `5`, expected struct Typography");
  // With three variants the message says "one of"; with two, as for Language below, it joins them
  // with "or".
  EXPECT_EQ(arg_result(json("blue"), Theme::System), "unknown variant `blue`, expected one of `system`, `light`, `dark`");
  EXPECT_EQ(arg_result(json("fr"), Language::En), "unknown variant `fr`, expected `en` or `zh-CN`");
}

TEST(SettingsRecordsTest, BackupRecordCompact) {
  // Members must come out in declared order, not sorted by name, with no spaces between tokens.
  EXPECT_EQ(backup_record_to_compact(BackupRecord{-5, false, "disk \"full\"", 0}),
            R"({"atMs":-5,"ok":false,"detail":"disk \"full\"","size":0})");
  EXPECT_EQ(json::to_compact(Typography{}), R"({"fontSize":"normal","lineWidth":"wide","lineHeight":"normal"})");
}

}  // namespace
}  // namespace tamsel
