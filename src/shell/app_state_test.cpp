/*
 * Drives the managed states and the outside-note functions through an AppHandle joined to a
 * headless shell, with files written in a temporary folder. A call on the handle changes the
 * states, the asset scope and the shell, and the tests read the outcome back from those three
 * places. Each test gets its own fixture, so authorised paths, emitted events and recorded writes
 * do not carry over. Expected note paths are built from the temporary folder's path and compared
 * with canonical ones, so that folder's own path has to be canonical.
 */
#include "shell/app_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "shell/headless_shell.h"
#include "test_util.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

class AppStateTest : public ::testing::Test {
 protected:
  // Leaves out states_, which is default-constructed before app_ takes its address. The services
  // are given no watchers, reveal function or backup threads. The main window is created here
  // because opening notes acts on it.
  AppStateTest()
      : env_(test::env_of({{"APPDATA", (dir_.path() / "appdata").string()}})),
        settings_(env_, clock_, diagnostics_),
        usage_(env_, clock_),
        services_{clock_, env_, settings_, usage_},
        context_(shell::build_generated_context(shell::embedded_assets())),
        shell_(context_),
        app_(shell_, states_, services_) {
    (void)shell_.create_window(shell::main_window_config());
  }

  // Declaration order matters: members are built from top to bottom, and the environment needs the
  // folder's path, the settings and usage need the environment and clock, and services_ and app_
  // keep references or pointers to what stands above them. Destruction runs in reverse, so the
  // folder goes last.
  test::TempDir dir_;
  platform::Env env_;
  platform::FixedClock clock_{0};
  std::ostringstream diagnostics_;
  SettingsStore settings_;
  usage::UsageCounter usage_;
  AppServices services_;
  shell::ApplicationContext context_;
  shell::HeadlessShell shell_;
  ManagedStates states_;
  AppHandle app_;
};

TEST_F(AppStateTest, HasNoVaultUntilOneIsOpened) {
  const auto root = app_.state<AppState>().vault_root();
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().kind(), AppError::Kind::NoVault);
  EXPECT_EQ(root.error().message(), "no vault is open");
  // Without an open vault the comparison is false for any folder, not an error.
  EXPECT_FALSE(is_current_vault(app_, "/v"));
  app_.state<AppState>().set_current_vault("/home/u/Vault");
  // A trailing or doubled separator names the same components, so both spellings match; a
  // different letter case or one component more does not.
  EXPECT_TRUE(is_current_vault(app_, "/home/u/Vault/"));
  EXPECT_TRUE(is_current_vault(app_, "/home/u//Vault"));
  EXPECT_FALSE(is_current_vault(app_, "/home/u/vault"));
  EXPECT_FALSE(is_current_vault(app_, "/home/u/Vault/notes"));
}

TEST_F(AppStateTest, OpensTheMarkdownArgumentsAndSkipsTheRest) {
  test::write_file(dir_.path() / "Plan.md", "# Plan\n");
  test::write_file(dir_.path() / "sub" / "Notes.MarkDown", "x");
  test::write_file(dir_.path() / "todo.txt", "x");
  // A folder with a Markdown name passes the name rule but is no regular file, so it has to be
  // skipped.
  fs::create_directories(dir_.path() / "folder.md");
  // Relative arguments are resolved against the last parameter, not the test's working folder. Of
  // the eight arguments three survive: Plan.md, the mixed-case Notes.MarkDown, and Plan.md again
  // by its absolute path.
  open_markdown_args(app_, {"tamsel://open?note=a", "todo.txt", "missing.md", "folder.md", "", "Plan.md",
                            "sub/Notes.MarkDown", (dir_.path() / "Plan.md").string()},
                     dir_.path());
  // Argument order is kept and the repeated note stays in the list, although the authorised set
  // holds its path once.
  const std::vector<ExternalNote> expected = {
      {(dir_.path() / "Plan.md").string(), "Plan"},
      {(dir_.path() / "sub" / "Notes.MarkDown").string(), "Notes"},
      {(dir_.path() / "Plan.md").string(), "Plan"},
  };
  const auto emitted = shell_.emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].event, "open-markdown");
  // An empty target stands for every window.
  EXPECT_EQ(emitted[0].target, "");
  EXPECT_EQ(emitted[0].payload, json::to_compact(expected));
  EXPECT_EQ(app_.state<AppState>().take_opened_files(), expected);
  // The first take moved the list out, so a second one finds nothing.
  EXPECT_TRUE(app_.state<AppState>().take_opened_files().empty());
  EXPECT_TRUE(app_.state<AppState>().is_authorized(dir_.path() / "Plan.md"));
  // The page may load the pictures beside the notes, and nothing else there.
  test::write_file(dir_.path() / "pic.png", "png");
  EXPECT_TRUE(shell_.asset_scope().resolve(dir_.path() / "pic.png").has_value());
  EXPECT_FALSE(shell_.asset_scope().resolve(dir_.path() / "Plan.md").has_value());
  EXPECT_FALSE(shell_.asset_scope().resolve(dir_.path() / "todo.txt").has_value());
  const auto main = shell_.window("main");
  ASSERT_TRUE(main.has_value());
  // The vector comparison fixes the order as well: show, un-minimise, then focus.
  EXPECT_EQ(main->actions, (std::vector<shell::WindowAction>{shell::WindowAction::Show, shell::WindowAction::Unminimize,
                                                             shell::WindowAction::Focus}));
}

// With no note accepted, neither the event nor the window actions may happen, so a deep link alone
// does not raise the window here.
TEST_F(AppStateTest, NothingHappensWithoutAMarkdownFile) {
  test::write_file(dir_.path() / "a.txt", "x");
  open_markdown_args(app_, {"tamsel://open?note=a", (dir_.path() / "a.txt").string()}, dir_.path());
  EXPECT_TRUE(shell_.emitted().empty());
  EXPECT_TRUE(shell_.window("main")->actions.empty());
}

TEST_F(AppStateTest, AuthorisesOnlyExistingMarkdownFiles) {
  test::write_file(dir_.path() / "a.txt", "x");
  // Each case fails at a different check: canonicalising, then the regular-file test, then the
  // name.
  EXPECT_EQ(authorize_external_path(app_, dir_.path() / "none.md").error().kind(), AppError::Kind::NotFound);
  // The error carries the canonical path, so the "." that was appended is gone from the expected
  // text.
  EXPECT_EQ(authorize_external_path(app_, dir_.path() / "." ).error(), AppError::invalid_path(dir_.path().string()));
  EXPECT_EQ(authorize_external_path(app_, dir_.path() / "a.txt").error(),
            AppError::invalid_input("only .md and .markdown files can be opened"));
  // Only the last extension is dropped, so ".v2" stays in the title; the root has no file name and
  // falls back to "Untitled".
  EXPECT_EQ(external_note_title("/x/Notes.v2.md"), "Notes.v2");
  EXPECT_EQ(external_note_title("/x/README"), "README");
  EXPECT_EQ(external_note_title("/"), "Untitled");
}

TEST_F(AppStateTest, SelfWritesKeepAtMost513Entries) {
  SelfWrites& writes = app_.state<SelfWrites>();
  // Files 0 to 512 fill the map to 513 entries, because the write that finds exactly 512 held does
  // not empty it. File 513 finds 513 held, so the map is cleared and that one write remains.
  for (int i = 0; i < 514; ++i) {
    const fs::path file = dir_.path() / ("n" + std::to_string(i) + ".md");
    test::write_file(file, "text");
    writes.record_self_write(file);
  }
  EXPECT_EQ(writes.size(), 1u);
  const auto stamp = writes.stamp(dir_.path() / "n513.md");
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->len, 4u);
  EXPECT_TRUE(stamp->modified_ns.has_value());
  // A missing file has no metadata to stamp, so the count stays at 1.
  writes.record_self_write(dir_.path() / "missing.md");
  EXPECT_EQ(writes.size(), 1u);
}

// The note lies in the same vault but outside `.tamsel/assets`, so allowing the vault's assets
// must not expose it.
TEST_F(AppStateTest, LetsThePageSeeTheVaultsPictures) {
  const fs::path vault = dir_.path() / "V";
  test::write_file(vault / ".tamsel" / "assets" / "a.png", "png");
  test::write_file(vault / "notes" / "a.md", "x");
  allow_vault_assets(app_, vault);
  EXPECT_TRUE(shell_.asset_scope().resolve(vault / ".tamsel" / "assets" / "a.png").has_value());
  EXPECT_FALSE(shell_.asset_scope().resolve(vault / "notes" / "a.md").has_value());
}

}  // namespace
}  // namespace tamsel
