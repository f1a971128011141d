/*
 * Runs the settings commands against a real settings file in the fixture's app folder and compares
 * answers and file text exactly. Expected files come from written(), which changes the default
 * record and passes it through the store's own writer; one test spells the bytes out as a check on
 * that writer. The other tests cover files that are old, partial or unreadable, arguments that are
 * refused and a save that fails.
 */
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "records/settings_records.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

class SettingsCommands : public test::CommandFixture {
 protected:
  fs::path config_file() const { return app_folder() / "config.json"; }
  // A failed read gives "<missing>", which equals no settings text, so a comparison fails with a
  // readable message.
  std::string config_text() const {
    auto text = platform::read_file(config_file());
    return text ? *text : "<missing>";
  }
  // The file the store writes for the default record with one change.
  template <class Change>
  static std::string written(Change change) {
    // The change works on a full default record, so a test names only the members it expects to
    // differ.
    AppConfig config = default_app_config();
    change(config);
    return write_settings_text(config);
  }
  // Both sides are JSON text: a string answer is compared with its quotes, as in "en", and a
  // setter's success is the text null.
  void expect_ok(const Answer& answer, std::string_view json) {
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
    EXPECT_EQ(answer.json_text, json);
  }
};

TEST_F(SettingsCommands, GettersAnswerTheDefaultsWithoutAFileAndCreateNone) {
  expect_ok(call("get_language"), R"("en")");
  expect_ok(call("get_typography"), R"({"fontSize":"normal","lineWidth":"wide","lineHeight":"normal"})");
  expect_ok(call("get_typewriter_scroll"), "true");
  expect_ok(call("get_paragraph_focus"), "false");
  expect_ok(call("get_usage_stats"), "true");
  // Checked after all five getters, so none of them may save the defaults it answers.
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(SettingsCommands, GettersAnswerTheStoredMembers) {
  // Each value differs from its default, so a getter that ignored the file would be caught.
  // Members missing from the file don't make it unreadable.
  test::write_file(config_file(), R"({"language":"zh-CN","typewriterScroll":false,"paragraphFocus":true,
    "usageStats":false,"typography":{"fontSize":"larger","lineWidth":"narrow","lineHeight":"loose"}})");
  expect_ok(call("get_language"), R"("zh-CN")");
  expect_ok(call("get_typography"), R"({"fontSize":"larger","lineWidth":"narrow","lineHeight":"loose"})");
  expect_ok(call("get_typewriter_scroll"), "false");
  expect_ok(call("get_paragraph_focus"), "true");
  expect_ok(call("get_usage_stats"), "false");
}

TEST_F(SettingsCommands, GetUsageStatsIgnoresDoNotTrack) {
  // The new environment replaces the fixture's as a whole, so APPDATA has to be given again beside
  // DO_NOT_TRACK.
  env_ = test::env_of({{"APPDATA", (dir_.path() / "appdata").string()}, {"DO_NOT_TRACK", "1"}});
  services_.env = env_;
  expect_ok(call("get_usage_stats"), "true");
}

// Each setter, from no file at all, writes the default record with exactly its one member
// changed, and answers null.
TEST_F(SettingsCommands, EverySetterWritesTheWholeFileWithItsOneMember) {
  // A command, its arguments and the full text the settings file must have afterwards.
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string file;
  };
  // Each switch is turned away from its default, so a setter that saved nothing new, or changed a
  // neighbouring switch, could not produce the expected text.
  const std::vector<Case> cases = {
      {"set_theme", R"({"theme":"dark"})", written([](AppConfig& c) { c.theme = Theme::Dark; })},
      {"set_light_palette", R"({"palette":"paper-textured"})",
       written([](AppConfig& c) { c.lightPalette = LightPalette::PaperTextured; })},
      {"set_dark_palette", R"({"palette":"neon-noir"})",
       written([](AppConfig& c) { c.darkPalette = DarkPalette::NeonNoir; })},
      {"set_language", R"({"language":"zh-CN"})", written([](AppConfig& c) { c.language = Language::ZhCN; })},
      {"set_outline_sound", R"({"enabled":false})", written([](AppConfig& c) { c.outlineSound = false; })},
      {"set_cursor_animation", R"({"enabled":false})", written([](AppConfig& c) { c.cursorAnimation = false; })},
      {"set_typography", R"({"typography":{"fontSize":"small","lineWidth":"narrow","lineHeight":"loose"}})",
       written([](AppConfig& c) { c.typography = {FontSize::Small, LineWidth::Narrow, LineHeight::Loose}; })},
      {"set_typewriter_scroll", R"({"enabled":false})", written([](AppConfig& c) { c.typewriterScroll = false; })},
      {"set_paragraph_focus", R"({"enabled":true})", written([](AppConfig& c) { c.paragraphFocus = true; })},
      {"set_usage_stats", R"({"enabled":false})", written([](AppConfig& c) { c.usageStats = false; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Every case starts from the defaults, so a change made by an earlier one can't show up in the
    // comparison. Removing a file that isn't there is no error.
    fs::remove(config_file());
    expect_ok(call(c.command, c.args), "null");
    EXPECT_EQ(config_text(), c.file);
  }
  // The exact bytes of one of them, so the shared helper above cannot hide a wrong layout.
  fs::remove(config_file());
  expect_ok(call("set_theme", R"({"theme":"dark"})"), "null");
  // Also fixes the order of the members, the indent of two spaces, null for paths that are not
  // set, and the lack of a newline at the end.
  EXPECT_EQ(config_text(), R"({
  "vaultPath": null,
  "theme": "dark",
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
})");
}

TEST_F(SettingsCommands, SettersKeepEachOthersChangesAndDropUnknownMembers) {
  test::write_file(config_file(), R"({"vaultPath":"/v","future":[1,{"x":2}]})");
  expect_ok(call("set_theme", R"({"theme":"light"})"), "null");
  expect_ok(call("set_language", R"({"language":"zh-CN"})"), "null");
  // The second setter loads what the first one saved, so both changes are there along with the
  // vault path. "future" has no place in the record, so it is lost with the first save.
  EXPECT_EQ(config_text(), written([](AppConfig& c) {
              c.vaultPath = "/v";
              c.theme = Theme::Light;
              c.language = Language::ZhCN;
            }));
}

TEST_F(SettingsCommands, ALegacyPaletteIsWrittenOutMigrated) {
  test::write_file(config_file(), R"({"palette":"paper-basalt"})");
  // This setter has nothing to do with palettes: the old member is translated when the file is
  // loaded, and saving the whole record writes the result. The single name "paper-basalt" becomes
  // a light and a dark palette.
  expect_ok(call("set_outline_sound", R"({"enabled":false})"), "null");
  EXPECT_EQ(config_text(), written([](AppConfig& c) {
              c.lightPalette = LightPalette::PaperTextured;
              c.darkPalette = DarkPalette::Basalt;
              c.outlineSound = false;
            }));
}

TEST_F(SettingsCommands, AnUnreadableFileGivesDefaultsAndTheFirstSetterReplacesIt) {
  test::write_file(config_file(), R"({"theme":"blue","language":"zh-CN"})");
  // One unknown value makes the whole file unreadable: "zh-CN" is valid, but because of the theme
  // "blue" the answer is the default language.
  expect_ok(call("get_language"), R"("en")");
  expect_ok(call("set_paragraph_focus", R"({"enabled":true})"), "null");
  // The save starts from the defaults too, so the file's language is not carried over.
  EXPECT_EQ(config_text(), written([](AppConfig& c) { c.paragraphFocus = true; }));
}

TEST_F(SettingsCommands, TypographyTakesDefaultsForWhatTheArgumentLeavesOut) {
  struct Case {
    std::string_view args;
    Typography stored;
  };
  // The record may come as a map or as an array, which is read by position: font size, line width,
  // line height. ["small","narrow"] thus leaves only the line height to its default. An enum may
  // also be written as a map from its name to null, and the unknown member "other" is passed over.
  const std::vector<Case> cases = {
      {R"({"typography":{"fontSize":"large"}})", {FontSize::Large, LineWidth::Wide, LineHeight::Normal}},
      {R"({"typography":["small","narrow"]})", {FontSize::Small, LineWidth::Narrow, LineHeight::Normal}},
      {R"({"typography":{}})", {}},
      {R"({"typography":[]})", {}},
      {R"({"typography":{"fontSize":{"larger":null},"other":1}})", {FontSize::Larger, LineWidth::Wide, LineHeight::Normal}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A stored value that the argument leaves out is not kept.
    ASSERT_TRUE(settings_.set_typography({FontSize::Small, LineWidth::Narrow, LineHeight::Loose}));
    expect_ok(call("set_typography", c.args), "null");
    // Small, narrow and loose were stored just before, so a member that was kept instead of reset
    // would show.
    EXPECT_EQ(settings_.load_config().typography, c.stored);
  }
}

TEST_F(SettingsCommands, RefusedArgumentsAnswerTheReadersTextAndLeaveTheFileAlone) {
  // The refusal is given as plain text; the test encodes it as JSON before it compares.
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string_view refusal;
  };
  // Names are matched with their case, so "Dark" is unknown. A missing argument is reported under
  // the key the command asks for, not the one that was sent. Typography is lenient about missing
  // members but refuses a fourth array element or the same field twice.
  const std::vector<Case> cases = {
      {"set_theme", R"({"theme":"Dark"})",
       "invalid args `theme` for command `set_theme`: unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {"set_theme", R"({"theme":null})",
       "invalid args `theme` for command `set_theme`: invalid type: null, expected string or map"},
      {"set_theme", R"({"theme":{"dark":1}})",
       "invalid args `theme` for command `set_theme`: invalid type: integer `1`, expected unit"},
      {"set_language", R"({"language":"fr"})",
       "invalid args `language` for command `set_language`: unknown variant `fr`, expected `en` or `zh-CN`"},
      {"set_light_palette", R"({"lightPalette":"paper"})",
       "invalid args `palette` for command `set_light_palette`: command set_light_palette missing required key "
       "palette"},
      {"set_dark_palette", R"({"palette":"paper"})",
       "invalid args `palette` for command `set_dark_palette`: unknown variant `paper`, expected one of `default`, "
       "`basalt`, `tokyo-techno`, `early-ember`, `neon-noir`"},
      {"set_outline_sound", R"({"enabled":"yes"})",
       "invalid args `enabled` for command `set_outline_sound`: invalid type: string \"yes\", expected a boolean"},
      {"set_usage_stats", R"({"enabled":1})",
       "invalid args `enabled` for command `set_usage_stats`: invalid type: integer `1`, expected a boolean"},
      {"set_cursor_animation", "{}",
       "invalid args `enabled` for command `set_cursor_animation`: command set_cursor_animation missing required "
       "key enabled"},
      {"set_typography", R"({"typography":{"fontSize":"huge"}})",
       "invalid args `typography` for command `set_typography`: unknown variant `huge`, expected one of `small`, "
       "`normal`, `large`, `larger`"},
      {"set_typography", R"({"typography":{"fontSize":"small","fontSize":"large"}})",
       "invalid args `typography` for command `set_typography`: duplicate field `fontSize`"},
      {"set_typography", R"({"typography":["small","narrow","loose","wide"]})",
       "invalid args `typography` for command `set_typography`: invalid length 4, expected fewer elements in array"},
      {"set_typography", R"({"typography":"small"})",
       "invalid args `typography` for command `set_typography`: invalid type: string \"small\", expected struct "
       "Typography"},
  };
  // "future" gives away any save: the store would drop it, so an unchanged text shows that nothing
  // was written, not merely that the theme stayed the same.
  const std::string before = R"({"theme":"light","future":true})";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.args));
    test::write_file(config_file(), before);
    const Answer answer = call(c.command, c.args);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << answer.json_text;
    // The refusal is a bare JSON string, and encoding it here escapes the quotes inside texts such
    // as string "yes".
    EXPECT_EQ(answer.json_text, json::to_compact(std::string(c.refusal)));
    EXPECT_EQ(config_text(), before);
  }
}

TEST_F(SettingsCommands, AFailedSaveIsTheSettersError) {
  // The store can't read a folder as the settings file or put a file in its place, so the argument
  // is accepted and the save is what fails.
  fs::create_directories(config_file());  // a folder where the settings file goes
  const Answer answer = call("set_theme", R"({"theme":"dark"})");
  ASSERT_EQ(answer.kind, AnswerKind::Error) << answer.json_text;
  // Only the kind is compared; the message is left open.
  EXPECT_EQ(nlohmann::json::parse(answer.json_text)["kind"], "io") << answer.json_text;
  // The failed save must leave what it found in place, even where that is a folder.
  EXPECT_TRUE(fs::is_directory(config_file()));
}

}  // namespace
}  // namespace tamsel::commands
