#include "commands/upload_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "records/json_text.h"
#include "records/settings_records.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

class UploadCommands : public test::CommandFixture {
 protected:
  UploadCommands() {
    services_.env = test::env_of({{"APPDATA", (dir_.path() / "appdata").string()}, {"TMPDIR", tmp_.string()}});
  }
  // A command line that answers `url` and leaves a mark that it ran.
  std::string tool(std::string_view name, std::string_view url) {
    const fs::path path = dir_.path() / name;
    test::write_file(path, "#!/bin/sh\ntouch '" + (dir_.path() / (std::string(name) + ".ran")).string() +
                               "'\necho " + std::string(url) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  bool ran(std::string_view name) const { return fs::exists(dir_.path() / (std::string(name) + ".ran")); }
  void save(ImageUploadMode mode, const std::string& command) {
    ASSERT_TRUE(settings_.set_image_upload({mode, command}));
  }
  // upload_image called directly, as from the page of `label`.
  Reply upload_from(std::string_view label, std::string_view args) {
    auto node = json::parse_text(args);
    EXPECT_TRUE(node);
    const Call c("upload_image", shell::Payload(*node), std::string(label), app_);
    return upload_image(c);
  }
  static void expect(const Answer& answer, AnswerKind kind, std::string_view json) {
    EXPECT_EQ(answer.kind, kind) << answer.json_text;
    EXPECT_EQ(answer.json_text, json);
  }
  void TearDown() override { EXPECT_TRUE(!fs::exists(tmp_) || fs::is_empty(tmp_)); }

  fs::path tmp_ = dir_.path() / "tmp";
};

constexpr std::string_view kOff = R"({"kind":"invalid_input","message":"invalid input: upload service is off"})";

TEST_F(UploadCommands, GetAndSetTheUploadSetting) {
  expect(call("get_image_upload"), AnswerKind::Ok, R"({"mode":"local","command":""})");
  expect(call("set_image_upload", R"({"upload":{"mode":"custom","command":"  tool --public \t"}})", "settings"),
         AnswerKind::Ok, "null");
  expect(call("get_image_upload"), AnswerKind::Ok, R"({"mode":"custom","command":"tool --public"})");
  EXPECT_EQ(settings_.load_config().imageUpload, (ImageUpload{ImageUploadMode::Custom, "tool --public"}));
  expect(call("set_image_upload", R"({"upload":{"mode":"sftp","command":"x"}})", "settings"), AnswerKind::Error,
         R"("invalid args `upload` for command `set_image_upload`: unknown variant `sftp`, expected `local` or `custom`")");
  EXPECT_EQ(settings_.load_config().imageUpload.mode, ImageUploadMode::Custom);
}

TEST_F(UploadCommands, TheSavedCommandRunsOnlyInCustomMode) {
  expect(call("upload_image", R"({"data":"aGVsbG8=","extension":"png"})"), AnswerKind::Error, kOff);
  EXPECT_FALSE(fs::exists(tmp_));

  save(ImageUploadMode::Custom, tool("saved", "https://img.example/a.png"));
  expect(call("upload_image", R"({"data":"aGVsbG8=","extension":"png","command":null})"), AnswerKind::Ok,
         R"("https://img.example/a.png")");

  save(ImageUploadMode::Custom, "  ");
  expect(call("upload_image", R"({"data":"aGVsbG8=","extension":"png"})"), AnswerKind::Error,
         R"({"kind":"invalid_input","message":"invalid input: no upload command is configured"})");
  expect(call("upload_image", R"({"extension":"png"})"), AnswerKind::Error,
         R"("invalid args `data` for command `upload_image`: command upload_image missing required key data")");
}

// A command line sent by the page is the settings window's check of the command just saved;
// from any other window, or differing from the saved one, it never runs.
TEST_F(UploadCommands, ACommandSentByThePageRunsOnlyFromSettingsAndWhenItIsTheSavedOne) {
  const std::string saved = tool("saved", "https://saved.example/");
  const std::string sent = tool("sent", "https://sent.example/");
  const std::string with_sent = R"({"data":"aGVsbG8=","extension":"png","command":")" + sent + R"("})";
  const std::string with_saved = R"({"data":"aGVsbG8=","extension":"png","command":"  )" + saved + R"( "})";

  save(ImageUploadMode::Local, saved);
  expect(call("upload_image", with_sent, "main"), AnswerKind::Error,
         R"("argument `command` of command `upload_image` is not allowed from the window `main`")");
  EXPECT_EQ(upload_from("main", with_saved), Reply(std::unexpected(Failure(AppError::invalid_input("upload service is off")))));
  EXPECT_EQ(upload_from("settings", with_sent), Reply(std::unexpected(Failure(AppError::invalid_input("upload service is off")))));
  // Verify saves first, then checks: the saved command runs whatever the mode.
  EXPECT_EQ(upload_from("settings", with_saved), Reply(R"("https://saved.example/")"));

  save(ImageUploadMode::Custom, saved);
  EXPECT_EQ(upload_from("main", with_sent), Reply(R"("https://saved.example/")"));
  EXPECT_EQ(upload_from("settings", with_sent), Reply(R"("https://saved.example/")"));
  EXPECT_FALSE(ran("sent"));
}

// Only the settings page saves a command line to run; the main page may switch the upload
// off, and what it sends for the command is not kept.
TEST_F(UploadCommands, OnlyTheSettingsWindowSavesACommandLine) {
  const std::string evil = tool("evil", "https://evil.example/");
  expect(call("set_image_upload", R"({"upload":{"mode":"custom","command":")" + evil + R"("}})", "main"),
         AnswerKind::Error, R"("argument `upload` of command `set_image_upload` is not allowed from the window `main`")");
  expect(call("upload_image", R"({"data":"aGVsbG8=","extension":"png"})", "main"), AnswerKind::Error, kOff);

  save(ImageUploadMode::Custom, "saved --public");
  expect(call("set_image_upload", R"({"upload":{"mode":"local","command":")" + evil + R"("}})", "main"),
         AnswerKind::Ok, "null");
  EXPECT_EQ(settings_.load_config().imageUpload, (ImageUpload{ImageUploadMode::Local, "saved --public"}));
  EXPECT_FALSE(ran("evil"));
}

}  // namespace
}  // namespace tamsel::commands
