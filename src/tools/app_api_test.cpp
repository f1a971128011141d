/*
 * Checks how a run's vault, its access level and its day notes are found, using real folders and
 * links in a temporary directory. The fixture makes a vault V and a second folder W, and the tests
 * pass their own environment, settings and clock to the functions, so an expected result follows
 * from values written in the test. Relative vault names depend on the working folder, which the
 * test that uses them changes and restores through a guard object. Failures are compared by their
 * full message text.
 */
#include "tools/app_api.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

#include "platform/local_time.h"
#include "test_util.h"
#include "vault_store/layout.h"

namespace tamsel::cli {
namespace {

namespace fs = std::filesystem;

// Runs the test body in `folder` as the working folder, and goes back afterwards.
class WorkingFolder {
 public:
  // The old folder is saved in the initializer, which runs before the body changes the working
  // folder; swapped round, the destructor would go back to the new one.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  // Runs on an early ASSERT return too, and before the fixture's members are destroyed, so the
  // temporary directory is no longer the working folder when it goes away.
  ~WorkingFolder() { fs::current_path(previous_); }
  // A copy would switch the working folder back a second time, when the copy dies.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

class AgentToolsVaultContext : public ::testing::Test {
 protected:
  // W stays a bare folder without notes or .tamsel, and the tests still resolve it as a vault:
  // resolution asks for a folder, not for its contents.
  AgentToolsVaultContext() {
    fs::create_directories(vault / "notes");
    fs::create_directories(vault / ".tamsel");
    fs::create_directories(other);
  }
  AppConfig config_with(std::map<std::string, CliAccess> access) {
    AppConfig c = default_app_config();
    c.cliAccess = std::move(access);
    return c;
  }
  // A success gives "<ok>", so an unexpected success shows up as a text mismatch and no error is
  // read from a result that has none.
  std::string error_of(const Result<VaultContext>& r) { return r ? "<ok>" : r.error().message(); }

  // Members are initialized in the order they are declared, so `dir` has to stay above the two
  // paths built from it.
  test::TempDir dir;
  fs::path vault = dir.path() / "V";
  fs::path other = dir.path() / "W";
  platform::Env no_env = test::env_of({});
};

TEST_F(AgentToolsVaultContext, TheVaultTextComesFromTheOptionThenTheEnvironmentThenTheSettings) {
  AppConfig settings = default_app_config();
  settings.vaultPath = other.string();
  const platform::Env env = test::env_of({{"TAMSEL_VAULT", vault.string()}});

  EXPECT_EQ(resolve_vault(env, other.string(), std::nullopt, settings)->root, other);
  EXPECT_EQ(resolve_vault(env, std::nullopt, std::nullopt, settings)->root, vault);
  // An empty TAMSEL_VAULT counts as not set, so the settings' W is used.
  EXPECT_EQ(resolve_vault(test::env_of({{"TAMSEL_VAULT", ""}}), std::nullopt, std::nullopt, settings)->root, other);
  // The byte 0xff is never valid UTF-8; a variable holding it is passed over for the settings'
  // path in the same way.
  EXPECT_EQ(resolve_vault(test::env_of({{"TAMSEL_VAULT", "\xff"}}), std::nullopt, std::nullopt, settings)->root, other);
  // The root is the text as given: nothing is canonicalised or trimmed.
  EXPECT_EQ(resolve_vault(no_env, vault.string() + "/", std::nullopt, settings)->root, fs::path(vault.string() + "/"));

  // An empty --vault is taken as it is and does not fall back.
  EXPECT_EQ(error_of(resolve_vault(env, std::string(), std::nullopt, settings)), "not found: vault folder not found: ");
  EXPECT_EQ(error_of(resolve_vault(no_env, std::nullopt, std::nullopt, default_app_config())),
            "not found: no vault: open one in Tamsel, pass --vault <folder>, or set TAMSEL_VAULT");
  // A path that exists but is a plain file is refused with the same message as a missing folder.
  const std::string file = (dir.path() / "file.txt").string();
  test::write_file(file, "x");
  EXPECT_EQ(error_of(resolve_vault(no_env, file, std::nullopt, settings)), "not found: vault folder not found: " + file);
}

// The result is the lower of the stored level and the cap, with readOnly standing in when nothing
// is stored. So full capped at readOnly gives readOnly, off capped at full stays off, and no entry
// with a cap of full still gives readOnly.
TEST_F(AgentToolsVaultContext, TheCapOnlyLowersTheStoredLevel) {
  struct Case {
    std::optional<CliAccess> stored;
    std::optional<CliAccess> cap;
    CliAccess expected;
  };
  const std::vector<Case> cases = {
      {CliAccess::Full, CliAccess::ReadOnly, CliAccess::ReadOnly},
      {CliAccess::Off, CliAccess::Full, CliAccess::Off},
      {CliAccess::ReadWrite, std::nullopt, CliAccess::ReadWrite},
      {std::nullopt, std::nullopt, CliAccess::ReadOnly},
      {std::nullopt, CliAccess::Full, CliAccess::ReadOnly},
      {std::nullopt, CliAccess::Off, CliAccess::Off},
  };
  for (const Case& c : cases) {
    std::map<std::string, CliAccess> table;
    // No stored level means no entry at all in the table, which is a different case from an entry
    // that says off.
    if (c.stored) table[vault.string()] = *c.stored;
    EXPECT_EQ(resolve_vault(no_env, vault.string(), c.cap, config_with(table))->access, c.expected);
  }
}

TEST_F(AgentToolsVaultContext, AccessIsFoundByTheCanonicalPathAndTheLowestMatchWins) {
  fs::create_directory_symlink(vault, dir.path() / "L");
  const std::string v = vault.string();
  // "./V", "V", "V/" and "L" in the cases below are relative, so they lead to the vault only while
  // the temporary directory is the working folder.
  WorkingFolder here(dir.path());
  struct Case {
    std::map<std::string, CliAccess> table;
    std::string run_with;
    CliAccess expected;
  };
  const std::vector<Case> cases = {
      // Naming the vault another way cannot lift what the user set for it.
      {{{v, CliAccess::Off}}, v + "/", CliAccess::Off},
      {{{v, CliAccess::Off}}, "./V", CliAccess::Off},
      {{{v, CliAccess::Off}}, "V", CliAccess::Off},
      {{{v, CliAccess::ReadOnly}}, (dir.path() / "L").string(), CliAccess::ReadOnly},
      {{{v, CliAccess::Off}}, dir.path().string() + "/W/../V", CliAccess::Off},
      // A stored key naming the vault another way applies too.
      {{{"./V/", CliAccess::Full}}, v, CliAccess::Full},
      // Several keys lead to the vault: the lowest level counts.
      {{{v, CliAccess::ReadOnly}, {(dir.path() / "L").string(), CliAccess::Full}}, "L", CliAccess::ReadOnly},
      {{{v, CliAccess::Full}, {"V/", CliAccess::Off}}, v, CliAccess::Off},
      // Other folders' entries do not count; a key that names nothing is compared as text.
      {{{other.string(), CliAccess::Full}}, v, CliAccess::ReadOnly},
      {{{dir.path().string() + "/gone", CliAccess::Full}}, v, CliAccess::ReadOnly},
      {{{"", CliAccess::Full}}, v, CliAccess::ReadOnly},
  };
  for (const Case& c : cases) {
    auto ctx = resolve_vault(no_env, c.run_with, std::nullopt, config_with(c.table));
    ASSERT_TRUE(ctx) << ctx.error().message();
    EXPECT_EQ(ctx->access, c.expected) << c.run_with;
    // The canonical path serves the access lookup alone: the root keeps the spelling the run was
    // given, such as "./V".
    EXPECT_EQ(ctx->root, fs::path(c.run_with));
  }
  // Neither side can be made canonical here, so the two are compared as text, and equal text is a
  // match.
  EXPECT_EQ(stored_cli_access({{"/no/such/folder", CliAccess::Full}}, "/no/such/folder"), CliAccess::Full);
}

TEST_F(AgentToolsVaultContext, TheCommandLineReadsTheSettingsFileItself) {
  // The folder is not created yet, so the first call below meets a missing file and the second a
  // broken one.
  const fs::path appdata = dir.path() / "appdata";
  const platform::Env env = test::env_of({{"APPDATA", appdata.string()}});
  // No file, and a file that is not JSON, count as the defaults.
  EXPECT_EQ(error_of(load_app_config_for_cli(env, std::nullopt, std::nullopt)),
            "not found: no vault: open one in Tamsel, pass --vault <folder>, or set TAMSEL_VAULT");
  test::write_file(appdata / "app.tamsel" / "config.json", "{not json");
  EXPECT_EQ(error_of(load_app_config_for_cli(env, std::nullopt, std::nullopt)),
            "not found: no vault: open one in Tamsel, pass --vault <folder>, or set TAMSEL_VAULT");

  test::write_file(appdata / "app.tamsel" / "config.json",
                   R"({"vaultPath": ")" + vault.string() + R"(", "cliAccess": {")" + vault.string() + R"(": "full"}})");
  // The file names the vault twice, as the open vault and as the key of its access level; both
  // have to be picked up for this to hold.
  EXPECT_EQ(*load_app_config_for_cli(env, std::nullopt, std::nullopt), (VaultContext{vault, CliAccess::Full}));
  EXPECT_EQ(*load_app_config_for_cli(env, std::nullopt, CliAccess::ReadWrite), (VaultContext{vault, CliAccess::ReadWrite}));
  EXPECT_EQ(app_config_dir_for_cli(env), appdata / "app.tamsel");
  EXPECT_FALSE(fs::exists(appdata / "app.tamsel" / "config.json.bad")) << "nothing is written";
}

TEST_F(AgentToolsVaultContext, DailyNoteDate) {
  platform::FixedClock clock(1'760'000'000'000);
  // Computed from the same clock as the calls below, so the expected date follows the machine's
  // time zone.
  const std::string today = *platform::local_date_today(clock);
  // The shape is checked, not the calendar: 2026-13-45 passes, while 2026-1-5 fails for its
  // missing digits. An empty or non-string date, and arguments that are null, mean today.
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {{{"date", "2026-10-18"}}, "2026-10-18"},
      {{{"date", "0000-00-00"}}, "0000-00-00"},
      {{{"date", "2026-13-45"}}, "2026-13-45"},
      {{{"date", ""}}, today},
      {{{"date", 20261018}}, today},
      {nlohmann::json::object(), today},
      {nlohmann::json(nullptr), today},
      {{{"date", "2026-1-5"}}, "invalid input: date must look like 2026-10-18"},
      {{{"date", "2026/10/18"}}, "invalid input: date must look like 2026-10-18"},
      {{{"date", "2026-10-1x"}}, "invalid input: date must look like 2026-10-18"},
  };
  for (const auto& [args, expected] : cases) {
    auto d = daily_note_date(args, clock);
    EXPECT_EQ(d ? *d : d.error().message(), expected) << args;
  }
}

TEST_F(AgentToolsVaultContext, DailyNoteCreatesTheFolderAndTheNoteOnlyWhenNeeded) {
  platform::FixedClock clock(1'760'000'000'000);
  // The fixture made no journal folder, so this call creates both the folder and the note; with an
  // empty initial text the note has zero bytes.
  EXPECT_EQ(*daily_note(vault, "2026-10-18", "", vault_store::WriteOrigin{}, clock), "journal/2026-10-18.md");
  EXPECT_EQ(fs::file_size(vault / "notes" / "journal" / "2026-10-18.md"), 0u);
  test::write_file(vault / "notes" / "journal" / "2026-10-18.md", "kept\n");
  // The day's note exists by now, so its rel comes back without a new note being made; the next
  // call, for a new date, does create one and gives it the template.
  EXPECT_EQ(*daily_note(vault, "2026-10-18", "template\n", vault_store::WriteOrigin{}, clock), "journal/2026-10-18.md");
  EXPECT_EQ(*daily_note(vault, "2026-10-19", "template\n", vault_store::WriteOrigin{}, clock), "journal/2026-10-19.md");
  std::ifstream in(vault / "notes" / "journal" / "2026-10-19.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "template\n");

  // A linked journal folder leading out of the vault is refused, and nothing lands there.
  fs::remove_all(vault / "notes" / "journal");
  // The real journal folder had to be removed first, since a link cannot be made under a name that
  // is taken.
  fs::create_directory_symlink(other, vault / "notes" / "journal");
  auto refused = daily_note(vault, "2026-10-20", "x", vault_store::WriteOrigin{}, clock);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid path: journal/2026-10-20.md points outside the vault");
  EXPECT_TRUE(fs::is_empty(other));
}

}  // namespace
}  // namespace tamsel::cli
