/*
 * Drives the vault, settings, window, deep-link, crash-list and usage commands by name through the
 * fixture's `call`, and compares the JSON text the page would get. A test prepares folders,
 * settings or a dialog answer first, because a command reads them while it runs. It then checks
 * the effects apart from the answer: files under the temporary folder, the open vault in
 * `AppState`, the saved settings, and the windows, dialogs and events the headless shell recorded.
 * Opening a vault goes through `startup`, `choose_vault` or `create_vault`, so `open_vault` is
 * tested through its callers and never called directly.
 */
#include "commands/vault_commands.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "vault_setup/guide.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

// The end of an `OpenedVault` answer under default settings. Answers are compared as text, so the
// names must stand in the order of `RecordTraits<OpenedVault>`, without spaces. The comma before
// and the brace after are the user's to add.
constexpr std::string_view kDisplay =
    R"("theme":"system","lightPalette":"default","darkPalette":"default","outlineSound":true,"cursorAnimation":true,"imageUpload":{"mode":"local","command":""})";

// Sets access and modification time alike, splitting milliseconds into seconds and nanoseconds:
// 1'000'500 gives 1000 s and 500'000'000 ns. `ms` must not be negative, as the remainder would
// then be a negative nanosecond count, which `utimensat` refuses. A failed ASSERT leaves only this
// helper; the calling test runs on, marked as failed.
void set_mtime_ms(const fs::path& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Flattens the tree in listing order, each node before its descendants. A node without "children"
// adds just its own `rel`.
std::vector<std::string> tree_rels(const nlohmann::json& nodes) {
  std::vector<std::string> rels;
  for (const auto& node : nodes) {
    rels.push_back(node["rel"]);
    if (node.contains("children")) {
      for (std::string& rel : tree_rels(node["children"])) rels.push_back(std::move(rel));
    }
  }
  return rels;
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

// The helpers keep three things apart that a test may need to tell from each other: the folder on
// disk, the path in the settings and the vault that is open now.
class VaultCommands : public test::CommandFixture {
 protected:
  // Only names the path. Nothing exists there until a test or `make_existing_vault` creates it.
  fs::path vault() const { return dir_.path() / "v"; }

  // A vault opened before: its application folder and one note with a known time.
  void make_existing_vault() {
    // The application folder is what marks the folder as a vault already in use. Without it,
    // opening would add the guide notes, and the tests that expect a tree of one note would fail.
    fs::create_directories(vault() / ".tamsel");
    test::write_file(vault() / "notes" / "a.md", "x");
    // A fixed time, so that `modifiedMs` can be compared exactly as 1000000.
    set_mtime_ms(vault() / "notes" / "a.md", 1'000'000);
  }

  // The dialog's answer has to be queued before the call, since the command asks for it while
  // running. `location` goes in unchanged, so a test can pass a trailing separator or a URL.
  Answer choose(const std::string& location) {
    shell_.script_dialog(shell::DialogAnswer{{location}, false});
    return call("choose_vault");
  }

  // Reads the settings, not `AppState`: a saved path says nothing about whether a vault is open.
  std::optional<std::string> saved_vault_path() { return settings_.load_config().vaultPath; }
  bool vault_is_open() { return app_.state<AppState>().vault_root().has_value(); }
};

// --- Opening a vault ---------------------------------------------------------------------------

TEST_F(VaultCommands, StartupOpensTheSavedVaultAndAnswersItsTree) {
  make_existing_vault();
  ASSERT_TRUE(settings_.set_vault_path(vault().string()));
  const Answer answer = call("startup");
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  // The path is put into the expected JSON as it is, which holds only while the temporary folder's
  // name needs no JSON escaping.
  EXPECT_EQ(answer.json_text, R"({"root":")" + vault().string() +
                                  R"(","name":"v","tree":[{"name":"a","rel":"a.md","kind":"note","modifiedMs":1000000}],)" +
                                  std::string(kDisplay) + "}");
  // An existing vault gets the layout and agent guide, never the guide notes.
  EXPECT_TRUE(fs::is_directory(vault() / ".tamsel" / "assets"));
  EXPECT_TRUE(fs::is_directory(vault() / ".tamsel" / "templates"));
  EXPECT_TRUE(fs::exists(vault() / "AGENTS.md"));
  EXPECT_TRUE(fs::exists(vault() / "CLAUDE.md"));
  EXPECT_FALSE(fs::exists(vault() / "notes" / "Welcome.md"));
  EXPECT_EQ(app_.state<AppState>().vault_root(), vault());
  // The vault's pictures, and only they, become loadable by the page.
  test::write_file(vault() / ".tamsel" / "assets" / "p.png", "png");
  EXPECT_TRUE(shell_.asset_scope().resolve(vault() / ".tamsel" / "assets" / "p.png"));
  EXPECT_FALSE(shell_.asset_scope().resolve(vault() / "notes" / "a.md"));
}

TEST_F(VaultCommands, StartupWithoutAnExistingFolderAnswersNullAndKeepsTheSetting) {
  // Two ways to have no vault: first no path is saved at all, then the saved one leads to a
  // missing folder. Both answer null, whereas choosing a missing folder is an error.
  EXPECT_EQ(call("startup").json_text, "null");
  ASSERT_TRUE(settings_.set_vault_path((dir_.path() / "gone").string()));
  const Answer answer = call("startup");
  EXPECT_EQ(answer.kind, AnswerKind::Ok);
  EXPECT_EQ(answer.json_text, "null");
  // The path stays saved although it could not be opened, so a later start can still use it if the
  // folder is back.
  EXPECT_EQ(saved_vault_path(), (dir_.path() / "gone").string());
  EXPECT_FALSE(vault_is_open());
}

TEST_F(VaultCommands, ChoosingAPlainFolderWritesTheGuideNotesInTheSettingsLanguage) {
  for (const Language language : {Language::En, Language::ZhCN}) {
    const bool chinese = language == Language::ZhCN;
    SCOPED_TRACE(chinese ? "zh-CN" : "en");
    // Must come before the folder is opened, because the guide notes are written during opening,
    // in the language set at that moment.
    ASSERT_TRUE(settings_.set_language(language));
    // Each language needs a folder of its own: after the first opening the application folder
    // exists, and no guide notes would be written again. The second round also opens a vault while
    // another is open.
    const fs::path folder = dir_.path() / (chinese ? "zh" : "en");
    fs::create_directories(folder);
    const Answer answer = choose(folder.string());
    ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
    const auto opened = nlohmann::json::parse(answer.json_text);
    EXPECT_EQ(opened["root"], folder.string());
    const std::vector<std::string> rels = tree_rels(opened["tree"]);
    for (const guide::GuideNote& note : guide::guide_notes(chinese)) EXPECT_TRUE(contains(rels, note.rel)) << note.rel;
    // Checks one note of the other language, which works only as long as its `rel` does not also
    // occur among this language's notes.
    EXPECT_FALSE(contains(rels, guide::guide_notes(!chinese).front().rel));
    EXPECT_TRUE(fs::is_directory(folder / ".tamsel" / "templates"));
    EXPECT_TRUE(fs::exists(folder / "AGENTS.md"));
    EXPECT_EQ(saved_vault_path(), folder.string());
    EXPECT_EQ(app_.state<AppState>().vault_root(), folder);
  }
  EXPECT_EQ(shell_.dialogs().front().kind, shell::DialogRequest::Kind::PickFolder);
}

TEST_F(VaultCommands, ALegacyApplicationFolderIsMovedIntoPlaceAndMigratedWithoutGuideNotes) {
  // There is no `.tamsel` here, which for a plain folder would bring the guide notes. The legacy
  // folder takes its place before that is decided, so none are written.
  test::write_file(vault() / ".skeld" / "assets" / "p.png", "png");
  test::write_file(vault() / ".skeld" / "todos.json", R"([{"text":"buy milk","done":false}])");
  const Answer answer = choose(vault().string());
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  // The legacy to-dos are migrated once the folder is in place, and are the only note.
  EXPECT_EQ(tree_rels(nlohmann::json::parse(answer.json_text)["tree"]), std::vector<std::string>{"Todos.md"});
  // The old folder must be gone and its picture present under the new name: a move, not a copy.
  EXPECT_FALSE(fs::exists(vault() / ".skeld"));
  EXPECT_TRUE(fs::exists(vault() / ".tamsel" / "assets" / "p.png"));
  EXPECT_TRUE(fs::exists(vault() / "AGENTS.md"));
}

TEST_F(VaultCommands, ReopeningTheOpenVaultChangesNothingInIt) {
  make_existing_vault();
  ASSERT_EQ(choose(vault().string()).kind, AnswerKind::Ok);
  // Taken after the first opening, which itself adds the layout and the agent guide. The
  // comparison covers file contents too, so a rewritten guide with other text would show as well
  // as an added file.
  const auto before = test::files_under(vault());
  // For `std::filesystem`, the last component of a path ending in a separator is empty, so the
  // name needs care here: "v" is expected, not the fallback "Vault".
  const Answer again = choose(vault().string() + "/");
  ASSERT_EQ(again.kind, AnswerKind::Ok) << again.json_text;
  EXPECT_EQ(nlohmann::json::parse(again.json_text)["name"], "v");  // a trailing separator names the same folder
  EXPECT_EQ(test::files_under(vault()), before);
}

TEST_F(VaultCommands, AFolderThatCannotBeLaidOutStaysClosed) {
  test::write_file(dir_.path() / "file", "x");
  // `blocked` itself is a proper folder, so it passes the first check and fails only when its
  // `notes` folder cannot be made. That gives `io` where the other cases give `vault_missing`.
  test::write_file(dir_.path() / "blocked" / "notes", "a file where the notes folder goes");
  struct Case {
    fs::path folder;
    std::string kind;
    std::string message_start;
  };
  // Only the first case pins the path inside the message; the others compare the fixed beginning.
  for (const Case& c : {Case{dir_.path() / "file", "vault_missing",
                             "vault folder is missing or unreadable: " + (dir_.path() / "file").string()},
                        Case{dir_.path() / "missing", "vault_missing", "vault folder is missing or unreadable: "},
                        Case{dir_.path() / "blocked", "io", "io error: "}}) {
    SCOPED_TRACE(c.folder.string());
    const Answer answer = choose(c.folder.string());
    ASSERT_EQ(answer.kind, AnswerKind::Error);
    const auto error = nlohmann::json::parse(answer.json_text);
    EXPECT_EQ(error["kind"], c.kind);
    EXPECT_TRUE(error["message"].get<std::string>().starts_with(c.message_start)) << error["message"];
    EXPECT_FALSE(vault_is_open());
    // Saving the path comes after the layout, so a refused folder must leave no trace in the
    // settings.
    EXPECT_EQ(saved_vault_path(), std::nullopt);
  }
  // The agent guide is written only once the layout stands.
  EXPECT_FALSE(fs::exists(dir_.path() / "blocked" / "AGENTS.md"));
}

TEST_F(VaultCommands, AVaultPathThatCannotBeSavedIsReportedAndTheVaultStillOpens) {
  make_existing_vault();
  fs::create_directories(app_folder() / "config.json");  // a folder where the settings file goes
  testing::internal::CaptureStderr();
  const Answer answer = choose(vault().string());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  EXPECT_EQ(nlohmann::json::parse(answer.json_text)["tree"].size(), 1u);
  EXPECT_TRUE(vault_is_open());
  EXPECT_NE(err.find("could not save the vault path"), std::string::npos) << err;
  // One line break means one reported line, so nothing else may be written to standard error
  // during the opening.
  EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
}

// --- The dialogs -------------------------------------------------------------------------------

TEST_F(VaultCommands, CancelledDialogsAnswerNullAndOpenNothing) {
  for (const char* command : {"choose_vault", "create_vault"}) {
    const Answer answer = call(command);  // no scripted answer: the user cancelled
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << command;
    EXPECT_EQ(answer.json_text, "null") << command;
  }
  EXPECT_FALSE(vault_is_open());
  // Not even a settings file may appear after a cancelled dialog.
  EXPECT_EQ(test::files_under(dir_.path()).size(), 0u);
  ASSERT_EQ(shell_.dialogs().size(), 2u);
  // Dialogs are kept in the order they were asked for, so index 1 belongs to `create_vault`. It
  // uses a save dialog, where the user can name a folder that does not exist yet.
  EXPECT_EQ(shell_.dialogs()[1].kind, shell::DialogRequest::Kind::Save);
  EXPECT_EQ(shell_.dialogs()[1].default_name, "Tamsel Vault");
}

TEST_F(VaultCommands, CreateVaultMakesTheNamedFolderAndOpensIt) {
  // The parent `deep` does not exist either, so the command has to make both levels.
  const fs::path folder = dir_.path() / "deep" / "Tamsel Vault";
  shell_.script_dialog(shell::DialogAnswer{{"file://" + folder.string()}, false});
  const Answer answer = call("create_vault");
  ASSERT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
  EXPECT_EQ(nlohmann::json::parse(answer.json_text)["name"], "Tamsel Vault");
  // The new folder had no application folder, so it gets the guide notes, in English under the
  // default settings.
  EXPECT_TRUE(fs::exists(folder / "notes" / "Welcome.md"));

  // An existing folder is opened as it is.
  make_existing_vault();
  shell_.script_dialog(shell::DialogAnswer{{vault().string()}, false});
  EXPECT_EQ(nlohmann::json::parse(call("create_vault").json_text)["tree"].size(), 1u);
}

TEST_F(VaultCommands, DialogResultsThatGiveNoFolderAreRefused) {
  test::write_file(dir_.path() / "taken", "x");
  struct Case {
    const char* command;
    std::string location;
    std::string json;
  };
  // The same kind of obstacle gives different errors: a plain file is `io` for `create_vault`,
  // which tries to make a folder there, but `vault_missing` for `choose_vault`. An empty `json`
  // means that only the error's kind is compared.
  for (const Case& c : {Case{"create_vault", (dir_.path() / "taken").string(), ""},
                        Case{"create_vault", "https://example.org/v", R"({"kind":"invalid_path","message":"invalid path: URL is not a valid path"})"},
                        Case{"choose_vault", "https://example.org/v", R"({"kind":"invalid_path","message":"invalid path: URL is not a valid path"})"}}) {
    SCOPED_TRACE(c.location);
    shell_.script_dialog(shell::DialogAnswer{{c.location}, false});
    const Answer answer = call(c.command);
    EXPECT_EQ(answer.kind, AnswerKind::Error);
    if (c.json.empty()) {
      EXPECT_EQ(nlohmann::json::parse(answer.json_text)["kind"], "io") << answer.json_text;
    } else {
      EXPECT_EQ(answer.json_text, c.json);
    }
  }
  EXPECT_FALSE(vault_is_open());
}

// --- The tree and the settings -------------------------------------------------------------------

TEST_F(VaultCommands, LoadTreeListsTheOpenVault) {
  // Without a vault this is an error, unlike `startup`, which answers null.
  EXPECT_EQ(call("load_tree").json_text, R"({"kind":"no_vault","message":"no vault is open"})");
  make_existing_vault();
  ASSERT_EQ(choose(vault().string()).kind, AnswerKind::Ok);
  // Added after the vault was opened, so the answer below cannot be the tree listed at opening.
  test::write_file(vault() / "notes" / "b.md", "");
  set_mtime_ms(vault() / "notes" / "b.md", 2'000'000);
  EXPECT_EQ(call("load_tree").json_text,
            R"([{"name":"a","rel":"a.md","kind":"note","modifiedMs":1000000},)"
            R"({"name":"b","rel":"b.md","kind":"note","modifiedMs":2000000}])");
  // The vault folder itself stays and the vault is still open; losing `notes` alone is enough for
  // `vault_missing`.
  fs::remove_all(vault() / "notes");
  EXPECT_EQ(nlohmann::json::parse(call("load_tree").json_text)["kind"], "vault_missing");
}

TEST_F(VaultCommands, GetSettingsNamesTheOpenVaultNotTheSavedOne) {
  ASSERT_TRUE(settings_.set_language(Language::ZhCN));
  // A saved path that was never opened. It must not show up in the first answer, where both vault
  // fields are null.
  ASSERT_TRUE(settings_.set_vault_path("/somewhere/else"));
  // `kDisplay` cannot be reused here, because `SettingsView` has `language` between the palettes
  // and `outlineSound`.
  const std::string settings =
      R"("theme":"system","lightPalette":"default","darkPalette":"default","language":"zh-CN","outlineSound":true,"cursorAnimation":true,"imageUpload":{"mode":"local","command":""})";
  EXPECT_EQ(call("get_settings", "{}", "settings").json_text,
            "{" + settings + R"(,"vaultPath":null,"vaultName":null})");
  make_existing_vault();
  ASSERT_EQ(choose(vault().string()).kind, AnswerKind::Ok);
  EXPECT_EQ(call("get_settings").json_text,
            "{" + settings + R"(,"vaultPath":")" + vault().string() + R"(","vaultName":"v"})");
}

// --- Windows -----------------------------------------------------------------------------------

TEST_F(VaultCommands, ShowInMainRestoresTheMainWindowAndTellsItsPage) {
  for (const char* what : {"whatsNew", "import"}) {
    // The call comes from the settings window, yet the actions and the event below must reach
    // `main`.
    const Answer answer = call("show_in_main", std::string(R"({"what":")") + what + R"("})", "settings");
    EXPECT_EQ(answer.json_text, "null") << what;
  }
  const auto main = shell_.window("main");
  ASSERT_TRUE(main);
  using shell::WindowAction;
  // Each call gives the same three steps in this order, so two calls give six.
  EXPECT_EQ(main->actions, (std::vector<WindowAction>{WindowAction::Unminimize, WindowAction::Show, WindowAction::Focus,
                                                      WindowAction::Unminimize, WindowAction::Show, WindowAction::Focus}));
  std::vector<std::string> payloads;
  // Picks out this one event for the main window, so other emitted events do not disturb the
  // comparison. Payloads are JSON text, which is why the expected words keep their quotes.
  for (const auto& e : shell_.emitted()) {
    if (e.event == "tamsel-show" && e.target == "main") payloads.push_back(e.payload);
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{R"("whatsNew")", R"("import")"}));
}

TEST_F(VaultCommands, ShowInMainRefusesOtherWords) {
  // Words must match exactly: "Import" and "whatsnew" differ from the accepted ones only in case.
  for (const char* what : {"Import", "whatsnew", "", "settings"}) {
    const Answer answer = call("show_in_main", std::string(R"({"what":")") + what + R"("})");
    EXPECT_EQ(answer.kind, AnswerKind::Error);
    EXPECT_EQ(answer.json_text,
              std::string(R"({"kind":"invalid_input","message":"invalid input: unknown dialog: )") + what + R"("})");
  }
  // The word is checked before the page is told, so a refusal emits nothing.
  EXPECT_TRUE(shell_.emitted().empty());
}

TEST_F(VaultCommands, OpenSettingsWindowMakesTheWindowOnceThenBringsItForward) {
  EXPECT_EQ(call("open_settings_window").json_text, "null");
  const auto made = shell_.window("settings");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->config.page, "index.html");
  EXPECT_EQ(made->config.title, "Settings");
  EXPECT_EQ(made->config.width, 920);
  EXPECT_EQ(made->config.height, 660);
  EXPECT_EQ(made->config.min_width, 640);
  EXPECT_EQ(made->config.min_height, 460);
  EXPECT_EQ(call("open_settings_window").json_text, "null");
  // The main window and one settings window: the second call added none.
  EXPECT_EQ(shell_.window_labels().size(), 2u);
  using shell::WindowAction;
  // These three actions come from the second call alone; making the window records none.
  EXPECT_EQ(shell_.window("settings")->actions,
            (std::vector<WindowAction>{WindowAction::Unminimize, WindowAction::Show, WindowAction::Focus}));
}

// --- Deep links --------------------------------------------------------------------------------

TEST_F(VaultCommands, TakeOpenLinksHandsEachLinkOverOnce) {
  // Replaces the whole queue under its mutex. The lock ends with the lambda, so it is free again
  // when the command runs.
  auto queue = [&](std::vector<std::string> links) {
    std::lock_guard lock(app_.state<PendingLinks>().mutex);
    app_.state<PendingLinks>().links = std::move(links);
  };
  queue({"tamsel://open?note=a"});
  // A link that cannot be followed becomes an entry of the list, and the command itself does not
  // fail.
  EXPECT_EQ(call("take_open_links").json_text, R"([{"kind":"invalid","reason":"open a vault first"}])");
  make_existing_vault();
  ASSERT_EQ(choose(vault().string()).kind, AnswerKind::Ok);
  // `note=a` becomes `a.md`, and `line=1` brings that line's text, "x". In the search, each `+`
  // stands for a space and the ends are trimmed, so `+plan+` becomes "plan".
  queue({"tamsel://open?note=a&line=1", "tamsel://search?q=+plan+"});
  EXPECT_EQ(call("take_open_links").json_text,
            R"([{"kind":"note","rel":"a.md","text":"x"},{"kind":"search","query":"plan"}])");
  EXPECT_EQ(call("take_open_links").json_text, "[]");
}

// --- The crash-recovery list ---------------------------------------------------------------------

TEST_F(VaultCommands, OpeningNotesAreKeptUntilTakenOnce) {
  const fs::path file = app_folder() / "opening.json";
  // The keys hold a line break and a backslash, so they come back unchanged only if the file keeps
  // JSON escapes. The file holds the bare list, without the `keys` wrapper.
  EXPECT_EQ(call("set_opening_notes", R"({"keys":["/v\nnote","c:\\d"]})").json_text, "null");
  EXPECT_EQ(platform::read_file(file).value(), R"(["/v\nnote","c:\\d"])");
  EXPECT_EQ(call("take_crashed_notes").json_text, R"(["/v\nnote","c:\\d"])");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(call("take_crashed_notes").json_text, "[]");
}

TEST_F(VaultCommands, AnEmptyListRemovesTheFile) {
  const fs::path file = app_folder() / "opening.json";
  EXPECT_EQ(call("set_opening_notes", R"({"keys":[]})").json_text, "null");  // no file: nothing to remove
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(call("set_opening_notes", R"({"keys":["k"]})").json_text, "null");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(call("set_opening_notes", R"({"keys":[]})").json_text, "null");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(call("take_crashed_notes").json_text, "[]");
}

TEST_F(VaultCommands, AFileThatIsNoListOfStringsIsTakenAsEmptyAndRemoved) {
  const fs::path file = app_folder() / "opening.json";
  // In turn an object, a list of a number, a list cut short, an empty file and a byte that is not
  // UTF-8. Removing the file matters as much as the empty answer: otherwise the same unreadable
  // file would be met again at each later call.
  for (const char* text : {"{}", "[1]", "[\"a\"", "", "\xff"}) {
    test::write_file(file, text);
    EXPECT_EQ(call("take_crashed_notes").json_text, "[]") << text;
    EXPECT_FALSE(fs::exists(file)) << text;
  }
}

TEST_F(VaultCommands, AListThatCannotBeWrittenIsAnIoError) {
  // With a file in the folder's place, `opening.json` can be neither written nor read. Writing
  // reports that, while taking the list answers an empty one.
  test::write_file(app_folder(), "a file where the per-user folder goes");
  const Answer answer = call("set_opening_notes", R"({"keys":["k"]})");
  EXPECT_EQ(answer.kind, AnswerKind::Error);
  EXPECT_EQ(nlohmann::json::parse(answer.json_text)["kind"], "io") << answer.json_text;
  EXPECT_EQ(call("take_crashed_notes").json_text, "[]");
  // An argument of the wrong type is refused as a bare string, not as an object with `kind` and
  // `message`.
  EXPECT_EQ(call("set_opening_notes", R"({"keys":"k"})").json_text,
            R"("invalid args `keys` for command `set_opening_notes`: invalid type: string \"k\", expected a sequence")");
}

// --- Usage -------------------------------------------------------------------------------------

TEST_F(VaultCommands, RecordUsageCountsOnlyTheListedEvents) {
  // Only the first spelling counts. The total of 1 below shows that case is not folded and spaces
  // are not trimmed, while the ignored events still answer null like the counted one.
  for (const char* event : {R"({"event":"zoom"})", R"({"event":"Zoom"})", R"({"event":" zoom"})", R"({"event":"nope"})"}) {
    const Answer answer = call("record_usage", event);
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << event;
    EXPECT_EQ(answer.json_text, "null") << event;
  }
  // The counts are read from disk below, so they have to be flushed first.
  usage_.flush();
  const auto files = test::files_under(app_folder() / "usage");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files.begin()->second.find(R"("zoom":1)"), std::string::npos) << files.begin()->second;
  EXPECT_EQ(files.begin()->second.find("nope"), std::string::npos);
}

TEST_F(VaultCommands, RecordUsageWithoutItsEventIsRefusedAsText) {
  // A missing argument is an error, unlike an unknown event name, which is silently ignored.
  const Answer answer = call("record_usage", "{}");
  EXPECT_EQ(answer.kind, AnswerKind::Error);
  EXPECT_EQ(answer.json_text,
            R"("invalid args `event` for command `record_usage`: command record_usage missing required key event")");
}

}  // namespace
}  // namespace tamsel::commands
