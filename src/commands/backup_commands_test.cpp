/*
 * Runs the backup commands on a temporary vault and backup folder and compares replies, stored
 * settings, dialogs shown and events sent. Clock and time zone are fixed, so archive names and
 * record times are known beforehand. Tests that need a vault open it themselves, which leaves the
 * others free to show what happens without one. After a refusal the settings are read again to
 * prove that nothing was saved.
 */
#include "commands/backup_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_fixture.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

// The vault folder's name, then date, hour and minute: 1'700'000'000 seconds after the epoch is
// 2023-11-14 22:13:20 in UTC, and the seconds are dropped.
constexpr std::string_view kArchive = "v-2023-11-14-2213.zip";  // the fixture's clock in UTC

class BackupCommands : public test::CommandFixture {
 protected:
  fs::path vault() const { return dir_.path() / "v"; }
  fs::path folder() const { return dir_.path() / "backups"; }
  // Called by each test that wants a vault and not from a SetUp, as two tests check commands with
  // none open. Writing the note also gives the vault a file to back up.
  void open_vault() {
    test::write_file(vault() / "notes" / "a.md", "a");
    app_.state<AppState>().set_current_vault(vault());
  }
  // Going through the JSON library escapes whatever the temporary path contains.
  std::string folder_arg(const fs::path& path) const {
    return nlohmann::json{{"folder", path.string()}}.dump();
  }
  // Keeps only the backup events, so other events the shell sends can't upset the counts.
  std::vector<shell::HeadlessShell::Emitted> backup_events() const {
    std::vector<shell::HeadlessShell::Emitted> out;
    for (const auto& e : shell_.emitted()) {
      if (e.event == "tamsel-backup") out.push_back(e);
    }
    return out;
  }
  // The empty suggestions hold only while the home folder has no cloud-drive folder in it; the one
  // test that creates such a folder writes out its expected reply itself.
  static std::string status(const std::string& folder_json, const std::string& last_json) {
    return R"({"folder":)" + folder_json + R"(,"suggestions":[],"last":)" + last_json + "}";
  }

  // Archive names carry local time, so without a fixed zone kArchive would match only on machines
  // set to UTC.
  test::TimeZone tz_{"UTC"};
};

TEST_F(BackupCommands, EveryVaultCommandNeedsAnOpenVault) {
  const std::string no_vault = R"({"kind":"no_vault","message":"no vault is open"})";
  for (const char* command : {"get_backup", "set_backup_folder", "run_backup_now"}) {
    // The folder argument is meant for set_backup_folder; the other two commands don't read it.
    const Answer answer = call(command, R"({"folder":null})");
    EXPECT_EQ(answer.kind, AnswerKind::Error) << command;
    EXPECT_EQ(answer.json_text, no_vault) << command;
  }
  // The dialog is shown first, and only then the vault looked for.
  shell_.script_dialog(shell::DialogAnswer{{folder().string()}, false});
  EXPECT_EQ(call("choose_backup_folder").json_text, no_vault);
  EXPECT_EQ(shell_.dialogs().size(), 1u);
  // The folder picked in the dialog was not saved, since the missing vault ended the call before
  // that step.
  EXPECT_FALSE(settings_.load_config().backup.folder);
}

TEST_F(BackupCommands, SettingAndClearingTheFolder) {
  open_vault();
  EXPECT_EQ(call("get_backup").json_text, status("null", "null"));

  // Kept as given, trailing separator and all.
  const std::string given = folder().string() + "/";
  const Answer set = call("set_backup_folder", nlohmann::json{{"folder", given}}.dump());
  ASSERT_EQ(set.kind, AnswerKind::Ok) << set.json_text;
  EXPECT_EQ(set.json_text, status(nlohmann::json(given).dump(), "null"));
  // Nothing earlier in the test made this folder, so accepting it also created it.
  EXPECT_TRUE(fs::is_directory(folder()));

  // Refusals leave the stored folder as it was.
  struct Refusal {
    std::string args;
    std::string answer;
  };
  // The first two come from the folder check and are error objects. The third fails while the
  // argument is read, before any check, and is a bare string.
  const std::vector<Refusal> refusals = {
      {folder_arg(vault() / "notes" / "b"),
       R"({"kind":"invalid_input","message":"invalid input: the backup folder can't be inside the vault"})"},
      {R"({"folder":"rel/b"})",
       R"({"kind":"invalid_input","message":"invalid input: the backup folder must be an absolute path"})"},
      {R"({"folder":5})", R"("invalid args `folder` for command `set_backup_folder`: invalid type: integer `5`, expected a string")"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(call("set_backup_folder", r.args).json_text, r.answer) << r.args;
    EXPECT_EQ(settings_.load_config().backup.folder, given);
  }
  // The refusal came before the folder was created, so a bad choice leaves nothing behind in the
  // vault.
  EXPECT_FALSE(fs::exists(vault() / "notes" / "b"));

  // Clearing keeps the records.
  ASSERT_TRUE(settings_.record_backup(vault().string(), BackupRecord{1, true, "x.zip", 2}));
  const std::string record = R"({"atMs":1,"ok":true,"detail":"x.zip","size":2})";
  EXPECT_EQ(call("set_backup_folder", R"({"folder":null})").json_text, status("null", record));
  // Leaving the key out clears the folder just as null does.
  EXPECT_EQ(call("set_backup_folder", "{}").json_text, status("null", record));
}

TEST_F(BackupCommands, AFolderThatCannotTakeFilesIsRefused) {
  open_vault();
  // Root may write into any folder whatever its mode; a folder in the probe file's place
  // cannot be written as a file by anyone.
  fs::create_directories(folder() / ".tamsel-write-test");
  // The path itself is acceptable here and only the trial write fails; the system's own message is
  // passed on to the page.
  EXPECT_EQ(call("set_backup_folder", folder_arg(folder())).json_text,
            R"j({"kind":"other","message":"the backup folder isn't writable: Is a directory (os error 21)"})j");
  // The trial write comes before the save, so the setting is still empty.
  EXPECT_FALSE(settings_.load_config().backup.folder);
}

TEST_F(BackupCommands, RunBackupNowRecordsAndAnnouncesEveryRun) {
  open_vault();
  // Without a folder: a failed run, recorded and announced.
  EXPECT_EQ(call("run_backup_now").json_text,
            R"({"kind":"invalid_input","message":"invalid input: choose a backup folder first"})");
  const std::string failed = R"({"atMs":1700000000000,"ok":false,"detail":"invalid input: choose a backup folder first","size":0})";
  // A failed run becomes the last entry too, so the page can show the failure after the call has
  // ended.
  EXPECT_EQ(call("get_backup").json_text, status("null", failed));
  ASSERT_EQ(backup_events().size(), 1u);
  EXPECT_EQ(backup_events()[0].payload, failed);
  EXPECT_EQ(backup_events()[0].target, "");

  ASSERT_TRUE(settings_.set_backup_folder(folder().string()));
  const Answer answer = call("run_backup_now");
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  // The size is taken from the disk because it isn't known beforehand. file_size throws if no
  // archive of that name exists, so this line also proves the name.
  const std::uint64_t size = fs::file_size(folder() / kArchive);
  const std::string ok = R"({"atMs":1700000000000,"ok":true,"detail":")" + std::string(kArchive) +
                         R"(","size":)" + std::to_string(size) + "}";
  EXPECT_EQ(answer.json_text, status(nlohmann::json(folder().string()).dump(), ok));
  // The failed run's event is still in the list, so the second one belongs to this run.
  ASSERT_EQ(backup_events().size(), 2u);
  EXPECT_EQ(backup_events()[1].payload, ok);
  // Recorded under the root as it was opened.
  EXPECT_EQ(settings_.load_config().backup.last.at(vault().string()), (BackupRecord{1'700'000'000'000, true, std::string(kArchive), size}));
}

TEST_F(BackupCommands, ASecondBackupWhileOneRunsIsRefusedUnrecorded) {
  open_vault();
  ASSERT_TRUE(settings_.set_backup_folder(folder().string()));
  // Setting the flag by hand plays the part of a run in progress, with no need for a second
  // thread.
  app_.state<BackupGuard>().running = true;
  EXPECT_EQ(call("run_backup_now").json_text, R"({"kind":"other","message":"a backup is already running"})");
  EXPECT_TRUE(backup_events().empty());
  EXPECT_TRUE(settings_.load_config().backup.last.empty());
  EXPECT_TRUE(app_.state<BackupGuard>().running);  // still the other run's
  app_.state<BackupGuard>().running = false;
  // Once the flag is released a run goes through, and it must clear the flag again when it ends,
  // or every later backup would be refused.
  EXPECT_EQ(call("run_backup_now").kind, AnswerKind::Ok);
  EXPECT_FALSE(app_.state<BackupGuard>().running);
}

TEST_F(BackupCommands, ChoosingTheFolder) {
  open_vault();
  // An answer without paths is how a cancelled dialog looks.
  shell_.script_dialog(shell::DialogAnswer{{}, false});
  EXPECT_EQ(call("choose_backup_folder").json_text, "null");
  EXPECT_FALSE(settings_.load_config().backup.folder);
  EXPECT_EQ(shell_.dialogs().back().kind, shell::DialogRequest::Kind::PickFolder);

  // The vault's own hidden folder is no exception to the rule against backing up inside the vault.
  shell_.script_dialog(shell::DialogAnswer{{(vault() / ".tamsel" / "b").string()}, false});
  EXPECT_EQ(call("choose_backup_folder").json_text,
            R"({"kind":"invalid_input","message":"invalid input: the backup folder can't be inside the vault"})");
  EXPECT_FALSE(settings_.load_config().backup.folder);

  shell_.script_dialog(shell::DialogAnswer{{"file://" + folder().string()}, false});
  const Answer answer = call("choose_backup_folder");
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  EXPECT_EQ(answer.json_text, status(nlohmann::json(folder().string()).dump(), "null"));
  EXPECT_EQ(settings_.load_config().backup.folder, folder().string());
}

TEST_F(BackupCommands, RevealingTheFolderNeedsNoVault) {
  EXPECT_EQ(call("reveal_backup_folder").json_text, R"({"kind":"not_found","message":"not found: backup folder"})");
  // Stored directly in the settings and not through set_backup_folder, which would have created
  // the folder and hidden the missing-folder case.
  ASSERT_TRUE(settings_.set_backup_folder(folder().string()));
  EXPECT_EQ(call("reveal_backup_folder").json_text,
            R"j({"kind":"other","message":"No such file or directory (os error 2)"})j");
  fs::create_directories(folder());
  EXPECT_EQ(call("reveal_backup_folder").json_text, "null");
  // Exactly one entry: the two failed calls before it opened nothing.
  EXPECT_EQ(shell_.opened_urls(), std::vector<std::string>{folder().string()});
}

// A suggestion names a subfolder of the drive folder found at home. That subfolder need not exist,
// as the test creates only the drive folder, and suggesting it doesn't set it: folder stays null.
TEST_F(BackupCommands, SuggestionsComeFromTheHomeFolder) {
  open_vault();
  fs::create_directories(dir_.path() / "home" / "Dropbox");
  EXPECT_EQ(call("get_backup").json_text,
            R"({"folder":null,"suggestions":[{"label":"Dropbox","path":")" +
                (dir_.path() / "home" / "Dropbox" / "Tamsel Backups").string() + R"("}],"last":null})");
}

}  // namespace
}  // namespace tamsel::commands
