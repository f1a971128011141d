/*
 * Drives the history and export commands through the fixture's headless shell, comparing each
 * answer's JSON text and then looking at the files on disk. The first test class starts with a
 * laid-out vault set as the current one; the second leaves it unset to see the refusal. A save
 * keeps the text it replaces, so the version made by writing "v2" holds "v1". A version's file is
 * named after the clock's time in milliseconds, so a test chooses the names by advancing the clock
 * between calls, and moving such a step changes the expected times.
 */
#include "commands/history_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "vault_store/history.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {
namespace fs = std::filesystem;

using Answer = shell::HeadlessShell::Answer;

// Must equal the time the fixture's clock starts at: expected version names are sums on it, such
// as kT0 + 10, and some tests spell the same number out in JSON.
constexpr std::int64_t kT0 = 1'700'000'000'000;  // the fixture's clock

// The vault lies in a subfolder of the temporary directory, which leaves room beside it for files
// outside the vault, such as an export's target.
class HistoryCommands : public test::CommandFixture {
 protected:
  void SetUp() override {
    fs::create_directories(root());
    // A failure here is fatal and ends SetUp, and GoogleTest then skips the test's body, so no
    // test runs against a half-made vault.
    ASSERT_TRUE(vault_store::ensure_vault_layout(root()).has_value());
    app_.state<AppState>().set_current_vault(root());
  }
  fs::path root() const { return dir_.path() / "vault"; }
  fs::path notes() const { return root() / "notes"; }
  fs::path history() const { return root() / ".tamsel" / "history"; }
  void note(std::string_view rel, std::string_view text) const { test::write_file(notes() / rel, text); }
  // The times come back oldest first, as the first test expects, while the note_history command
  // answers newest first.
  std::vector<std::int64_t> times(std::string_view rel) const {
    return history::list_snapshot_times(history::history_dir(root(), rel));
  }
  // A history folder that was never made counts as empty. The exists check has to come first,
  // since fs::is_empty throws for a path that does not exist.
  bool history_is_empty() const { return !fs::exists(history()) || fs::is_empty(history()); }
  // A version asked for is marked by a file beside its text, named after its time with ".keep"
  // added; one made by a young rolling save has none.
  bool kept(std::string_view rel, std::int64_t time) const {
    return fs::exists(history() / rel / (std::to_string(time) + ".keep"));
  }
  void expect_ok(const Answer& answer, std::string_view json) const {
    EXPECT_EQ(answer.kind, shell::AnswerKind::Ok) << answer.json_text;
    EXPECT_EQ(answer.json_text, json);
  }
  // Kind and message are pasted in without escaping, so a message with a quote or a backslash in
  // it would not match the JSON answered.
  void expect_error(const Answer& answer, std::string_view kind, std::string_view message) const {
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
    EXPECT_EQ(answer.json_text,
              R"({"kind":")" + std::string(kind) + R"(","message":")" + std::string(message) + R"("})");
  }
};

TEST_F(HistoryCommands, SnapshotKeepsTheCurrentTextOnceAsADistinctVersion) {
  note("a.md", "v1");
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v2"})"), "null");  // first version: v1
  clock_.advance(10);
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v3"})"), "null");  // a young rolling version: v2
  clock_.advance(10);
  expect_ok(call("snapshot_note", R"({"rel":"a.md"})"), "null");
  // Asked for again with the text and the clock unchanged: answered null as before, and the list
  // below stays at three versions.
  expect_ok(call("snapshot_note", R"({"rel":"a.md"})"), "null");
  const std::vector<std::int64_t> expected = {kT0, kT0 + 10, kT0 + 20};
  ASSERT_EQ(times("a.md"), expected);
  // Only the version at kT0 + 20 was asked for. The one ten milliseconds before it came from a
  // save and has no mark.
  EXPECT_FALSE(kept("a.md", kT0 + 10));
  EXPECT_TRUE(kept("a.md", kT0 + 20));
  EXPECT_EQ(platform::read_file(history() / "a.md" / std::to_string(kT0 + 20)), "v3");

  // Later saves make versions of their own instead of overwriting the one asked for.
  clock_.advance(10);
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v4"})"), "null");
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v5"})"), "null");
  // Both saves happen at kT0 + 30 and add one version between them: three before, four after. The
  // version at kT0 + 20 must still read "v3".
  EXPECT_EQ(times("a.md").size(), 4u);
  EXPECT_EQ(platform::read_file(history() / "a.md" / std::to_string(kT0 + 20)), "v3");
}

TEST_F(HistoryCommands, SnapshotOfNothingToKeepWritesNothing) {
  note("empty.md", "");
  // The byte E9 would open a three-byte UTF-8 sequence, but the text ends there, so this note is
  // not valid UTF-8.
  note("bytes.md", "caf\xe9");
  fs::create_directories(notes() / "Folder");
  // In order: no such note, an empty one, one that is not UTF-8, a folder, and the empty rel. Each
  // is answered with null, not with an error.
  for (const char* rel : {"none.md", "empty.md", "bytes.md", "Folder", ""}) {
    expect_ok(call("snapshot_note", R"({"rel":")" + std::string(rel) + R"("})"), "null");
  }
  EXPECT_TRUE(history_is_empty());
  // Not even the write lock's file appears, so a call with nothing to keep leaves no trace in the
  // vault.
  EXPECT_FALSE(fs::exists(root() / test::kWriteLockFile));
}

TEST_F(HistoryCommands, ReadAndListVersions) {
  note("Box/a.md", "v1");
  expect_ok(call("write_note", R"({"rel":"Box/a.md","content":"v2"})"), "null");
  // 200 seconds pass, so the versions are named 1700000000000, holding "v1", and 1700000200000,
  // holding "v2". The current text "three" is in neither.
  clock_.advance(200'000);
  expect_ok(call("write_note", R"({"rel":"Box/a.md","content":"three"})"), "null");
  // An agent's write between the two versions names the newer one.
  test::write_file(root() / ".tamsel" / "agent-log.jsonl",
                   R"({"kind":"write","at":1700000100000,"agent":"claude","rel":"Box/a.md","before":null})"
                   "\n");

  expect_ok(call("read_history_snapshot", R"({"rel":"Box/a.md","timestamp":1700000000000})"), R"("v1")");
  // The JSON escape gives a single backslash, and a rel written that way names the same note as
  // Box/a.md.
  expect_ok(call("read_history_snapshot", R"({"rel":"Box\\a.md","timestamp":1700000200000})"), R"("v2")");
  expect_ok(call("note_history", R"({"rel":"Box/a.md"})"),
            R"([{"timestamp":1700000200000,"size":2,"agent":"claude"},{"timestamp":1700000000000,"size":2}])");
  // A note without history has an empty list, which is no error; asking for one version that does
  // not exist is.
  expect_ok(call("note_history", R"({"rel":"Box/none.md"})"), "[]");
  expect_error(call("read_history_snapshot", R"({"rel":"Box/a.md","timestamp":5})"), "not_found",
               "not found: Box/a.md");
}

// A rel that could lead out of the history folder is refused before any folder is touched:
// here a file beside the history folder that a ".." would reach.
TEST_F(HistoryCommands, BadRelsAreRefusedBeforeTheHistoryIsTouched) {
  // From the history folder, "../decoy" leads to this folder, and its file is named like the
  // timestamp 5 asked for below. A rel joined without the check would therefore be answered with
  // this text.
  test::write_file(root() / ".tamsel" / "decoy" / "5", "not a version");
  note("a.md", "text");
  // A ".." at the start, a longer way round through the vault's root, an absolute path, a drive
  // letter, and a ".." that climbs out only after an ordinary folder name.
  for (const char* rel : {"../decoy", "../../.tamsel/decoy", "/etc", "C:/a.md", "a/../../x.md"}) {
    SCOPED_TRACE(rel);
    const std::string message = std::string("invalid path: ") + rel;
    expect_error(call("snapshot_note", R"({"rel":")" + std::string(rel) + R"("})"), "invalid_path", message);
    expect_error(call("note_history", R"({"rel":")" + std::string(rel) + R"("})"), "invalid_path", message);
    expect_error(call("read_history_snapshot", R"({"rel":")" + std::string(rel) + R"(","timestamp":5})"),
                 "invalid_path", message);
  }
  EXPECT_TRUE(history_is_empty());
}

TEST_F(HistoryCommands, TimestampsAreSigned64BitIntegers) {
  // A fraction, the number one above the largest signed 64-bit value, and a number written as a
  // string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.5", "invalid type: floating point `1.5`, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("5")", R"(invalid type: string \"5\", expected i64)"},
  };
  for (const auto& [value, text] : cases) {
    const Answer answer = call("read_history_snapshot", R"({"rel":"a.md","timestamp":)" + value + "}");
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
    // A refused argument is answered with a bare JSON string, not with an object of kind and
    // message. The expected words are set between quotes as they are, which is why the third case
    // carries its own quotes already escaped.
    EXPECT_EQ(answer.json_text, R"("invalid args `timestamp` for command `read_history_snapshot`: )" + text + "\"");
  }
  // The extremes of the range are read, and simply name no version.
  for (const char* value : {"-9223372036854775808", "9223372036854775807"}) {
    expect_error(call("read_history_snapshot", R"({"rel":"a.md","timestamp":)" + std::string(value) + "}"),
                 "not_found", "not found: a.md");
  }
}

// --- Export ------------------------------------------------------------------------------------

TEST_F(HistoryCommands, ExportWritesTheGivenTextWhereTheUserChoseAndMayThenBeRevealed) {
  note("sub/Plan.md", "on disk");
  const fs::path target = dir_.path() / "out" / "Plan copy.md";
  fs::create_directories(target.parent_path());
  // The path as a JSON string, used both as the argument sent and as the answer expected, so that
  // any escaping agrees on both sides.
  const std::string quoted = nlohmann::json(target.string()).dump();
  // Nothing exported yet: the file may not be revealed, although it exists.
  test::write_file(target, "before");
  expect_error(call("reveal_export", R"({"path":)" + quoted + "}"), "invalid_path",
               "invalid path: not an exported file");

  shell_.script_dialog(shell::DialogAnswer{{target.string()}, false});
  expect_ok(call("export_note", R"({"rel":"sub/Plan.md","content":"from the editor"})"), quoted);
  // The dialog is offered only the last part of the rel, without its folder "sub".
  EXPECT_EQ(shell_.dialogs().back().default_name, "Plan.md");
  // The file gets the content passed in the call, not the note's text on disk, so edits not yet
  // saved are exported too.
  EXPECT_EQ(*platform::read_file(target), "from the editor");
  // The same path was refused above; the export in between is what allows it now.
  expect_ok(call("reveal_export", R"({"path":)" + quoted + "}"), "null");
  // Gone afterwards: not found, with the path.
  fs::remove(target);
  expect_error(call("reveal_export", R"({"path":)" + quoted + "}"), "not_found",
               "not found: " + target.string());
}

TEST_F(HistoryCommands, ExportAsksNothingForAMissingNoteAndWritesNothingWhenCancelled) {
  for (const char* rel : {"gone.md", ""}) {
    // The empty rel is answered as a note that was not found, with nothing after the colon and
    // space.
    expect_error(call("export_note", R"({"rel":")" + std::string(rel) + R"(","content":"x"})"), "not_found",
                 "not found: " + std::string(rel));
  }
  expect_error(call("export_note", R"({"rel":"../x.md","content":"x"})"), "invalid_path", "invalid path: ../x.md");
  // All three refusals came before the user was asked anything.
  EXPECT_TRUE(shell_.dialogs().empty());
  note("a.md", "text");
  // An answer without a path stands for a cancelled dialog.
  shell_.script_dialog(shell::DialogAnswer{});
  expect_ok(call("export_note", R"({"rel":"a.md","content":"x"})"), "null");
  EXPECT_EQ(shell_.dialogs().size(), 1u);
  // A cancelled export records no file, so there is nothing that could be revealed later.
  EXPECT_TRUE(app_.state<ExportedFiles>().files.empty());
}

// Has no SetUp of its own, so no vault is set as current.
class HistoryWithoutVault : public test::CommandFixture {};

TEST_F(HistoryWithoutVault, EveryHistoryCommandNeedsAnOpenVault) {
  // Covers the three commands that work on the history. Their arguments are complete, so the lack
  // of a vault is the only reason left for an error.
  for (const auto& [command, args] : std::vector<std::pair<const char*, const char*>>{
           {"snapshot_note", R"({"rel":"a.md"})"},
           {"read_history_snapshot", R"({"rel":"a.md","timestamp":1})"},
           {"note_history", R"({"rel":"a.md"})"}}) {
    const Answer answer = call(command, args);
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error) << command;
    EXPECT_EQ(answer.json_text, R"({"kind":"no_vault","message":"no vault is open"})") << command;
  }
}

}  // namespace
}  // namespace tamsel::commands
