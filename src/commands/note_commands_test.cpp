/*
 * Runs the note commands through the application and checks the exact JSON answered, the files
 * left on disk, and whether SelfWrites knows a write as the application's own. A fixture opens a
 * fresh vault, and its helpers change notes directly on disk, which stands for a change from
 * outside. Tables of cases cover plain answers and refusals; the saves get longer tests that play
 * out a disk text, an editor text and their common base. Cases run from one table share the vault,
 * so later ones can build on what earlier ones made.
 */
#include "commands/note_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "trash_util.h"
#include "vault_store/history.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {
namespace fs = std::filesystem;

using Answer = shell::HeadlessShell::Answer;

// The application with a laid-out vault open at dir_/vault, and a folder beside the vault
// that nothing may ever write into.
class NoteCommands : public test::CommandFixture {
 protected:
  void SetUp() override {
    fs::create_directories(root());
    ASSERT_TRUE(vault_store::ensure_vault_layout(root()).has_value());
    fs::create_directories(outside());
    // Known content in a place that ../../outside reaches from the notes folder, so an escape
    // would find a real file.
    test::write_file(outside() / "secret.md", "outside");
    app_.state<AppState>().set_current_vault(root());
  }
  fs::path root() const { return dir_.path() / "vault"; }
  fs::path notes() const { return root() / "notes"; }
  fs::path outside() const { return dir_.path() / "outside"; }
  std::string read(const fs::path& path) const { return platform::read_file(path).value_or("<missing>"); }
  void note(std::string_view rel, std::string_view text) const { test::write_file(notes() / rel, text); }
  // SelfWrites holds the note's stamp as the file is now: its last write was recorded.
  bool recorded(std::string_view rel) {
    // canonical resolves links in the path and throws when the note is missing, so this is only
    // for notes that exist.
    const fs::path path = fs::canonical(notes() / rel);
    const std::optional<WriteStamp> stamp = states_.get<SelfWrites>().stamp(path);
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path).time_since_epoch());
    // Both length and time must agree: rewriting the same text leaves the length alone and shows
    // only in the time.
    return stamp && stamp->len == fs::file_size(path) && stamp->modified_ns == now.count();
  }
  // Whether the note's newest version is a distinct one, which later saves do not overwrite.
  bool newest_is_kept(std::string_view rel) const {
    const fs::path folder = history::history_dir(root(), rel);
    const std::vector<std::int64_t> times = history::list_snapshot_times(folder);
    // The times come oldest first, so back() is the newest version; a .keep file beside a snapshot
    // marks it as distinct. A note without versions answers false.
    return !times.empty() && fs::exists(folder / (std::to_string(times.back()) + ".keep"));
  }
  // The texts of a note's snapshots, oldest first.
  std::vector<std::string> snapshots(std::string_view rel) const {
    std::vector<std::string> texts;
    const fs::path folder = history::history_dir(root(), rel);
    for (std::int64_t time : history::list_snapshot_times(folder)) texts.push_back(read(folder / std::to_string(time)));
    return texts;
  }

  struct Case {
    const char* command;
    std::string args;
    const char* kind;  // nullptr: success
    std::string json;  // the answer, or the error's message
  };
  // Runs the cases in order on one vault without resetting it between them, so the order of a
  // table matters.
  void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " " + c.args);
      const shell::HeadlessShell::Answer answer = call(c.command, c.args);
      EXPECT_EQ(answer.kind, c.kind == nullptr ? shell::AnswerKind::Ok : shell::AnswerKind::Error);
      if (c.kind == nullptr) {
        EXPECT_EQ(answer.json_text, c.json);
      } else {
        // The message is put between the quotes as it stands, so a case has to write it already
        // escaped for JSON, for example with doubled backslashes.
        EXPECT_EQ(answer.json_text, R"({"kind":")" + std::string(c.kind) + R"(","message":")" + c.json + R"("})");
      }
    }
  }
};

void expect_ok(const Answer& answer, std::string_view json) {
  EXPECT_EQ(answer.kind, shell::AnswerKind::Ok) << answer.json_text;
  EXPECT_EQ(answer.json_text, json);
}

void expect_error(const Answer& answer, std::string_view kind, std::string_view message) {
  EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
  EXPECT_EQ(answer.json_text, R"({"kind":")" + std::string(kind) + R"(","message":")" + std::string(message) + R"("})");
}

class NoVault : public test::CommandFixture {};

TEST_F(NoVault, EveryNoteCommandNeedsAnOpenVault) {
  // The arguments are complete because a command reads them before it asks for the vault;
  // save_note can leave out base, which is optional.
  const std::vector<std::pair<const char*, const char*>> calls = {
      {"read_note", R"({"rel":"a.md"})"},
      {"write_note", R"({"rel":"a.md","content":"x"})"},
      {"save_note", R"({"rel":"a.md","content":"x"})"},
      {"create_note", R"({"dir":"","title":"x"})"},
      {"create_folder", R"({"dir":"","name":"x"})"},
      {"rename_entry", R"({"rel":"a.md","name":"b"})"},
      {"move_entry", R"({"rel":"a.md","dir":""})"},
      {"delete_entry", R"({"rel":"a.md"})"},
      {"reveal_entry", R"({"rel":"a.md"})"},
      {"note_heads", R"({"rels":["a.md"]})"},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    expect_error(call(command, args), "no_vault", "no vault is open");
  }
}

TEST_F(NoteCommands, AnswersOfTheOneCallCommands) {
  note("Plan.md", "# Plan\n");
  note("Ideas.md", "See [[Plan]].\n");
  fs::create_directories(notes() / "Archive");
  // The cases build on each other. 2024 is made first, so the second folder becomes 2024 2;
  // renaming that one to 2024 finds both names taken and gives 2024 3. In the same way the empty
  // title follows Untitled.md and becomes Untitled 2.md, and renaming Archive/Plan.md to its own
  // name gives Plan 2.md. Moving Ideas.md to the folder it is already in changes nothing and lists
  // no rewrites.
  run_cases({
                {"read_note", R"({"rel":"Plan.md"})", nullptr, R"("# Plan\n")"},
                {"read_note", R"({"rel":"Archive\\..\\Plan.md"})", "invalid_path",
                 R"(invalid path: Archive\\..\\Plan.md)"},
                {"create_note", R"({"dir":"Archive","title":"Q3: plan/review?"})", nullptr,
                 R"("Archive/Q3 plan review.md")"},
                {"create_note", R"({"dir":"","title":"..."})", nullptr, R"("Untitled.md")"},
                {"create_note", R"({"dir":"","title":""})", nullptr, R"("Untitled 2.md")"},
                {"create_note", R"({"dir":"","title":"../../escape"})", nullptr, R"(".. escape.md")"},
                {"create_folder", R"({"dir":"Archive","name":"2024"})", nullptr, R"("Archive/2024")"},
                {"create_folder", R"({"dir":"Archive","name":"2024"})", nullptr, R"("Archive/2024 2")"},
                {"rename_entry", R"({"rel":"Archive/2024 2","name":"2024"})", nullptr,
                 R"({"next":"Archive/2024 3","rewrites":[],"files":[]})"},
                {"move_entry", R"({"rel":"Ideas.md","dir":""})", nullptr,
                 R"({"next":"Ideas.md","rewrites":[],"files":[]})"},
                {"move_entry", R"({"rel":"Plan.md","dir":"Archive"})", nullptr,
                 R"({"next":"Archive/Plan.md","rewrites":[{"from":"Plan.md","to":"Archive/Plan.md"}],)"
                 R"("files":["Ideas.md"]})"},
                {"rename_entry", R"({"rel":"Archive/Plan.md","name":"Plan"})", nullptr,
                 R"({"next":"Archive/Plan 2.md","rewrites":[{"from":"Archive/Plan.md","to":"Archive/Plan 2.md"}],)"
                 R"("files":["Ideas.md"]})"},
  });
  EXPECT_EQ(read(notes() / "Archive" / "Plan 2.md"), "# Plan\n");
  EXPECT_EQ(read(notes() / "Untitled.md"), "");
  EXPECT_TRUE(recorded("Untitled.md"));                          // the page lists a note it made itself
  EXPECT_NE(read(notes() / "Ideas.md"), "See [[Plan]].\n");  // rewritten to the new place
  EXPECT_FALSE(recorded("Ideas.md"));                           // a rewrite reaches the page as a change
}

// Bad rels and names never reach outside the vault and leave nothing behind.
TEST_F(NoteCommands, RefusalsOfBadPathsAndMissingEntries) {
  note("Plan.md", "p");
  note("Box/n.md", "n");
  // An existing file, so the refusal comes from the path being absolute and not from a missing
  // target.
  const std::string absolute = (outside() / "secret.md").string();
  // Paths that try to leave the notes folder give invalid_path, while well-formed paths to nothing
  // give not_found. A folder read as a note and a note used as a folder also count as not found.
  // The empty rel is refused for renaming, although an empty dir names the notes folder itself
  // when a note is created or moved.
  run_cases({
                {"read_note", R"({"rel":"../../outside/secret.md"})", "invalid_path",
                 "invalid path: ../../outside/secret.md"},
                {"write_note", R"({"rel":")" + absolute + R"(","content":"x"})", "invalid_path",
                 "invalid path: " + absolute},
                {"save_note", R"({"rel":"C:/secret.md","content":"x","base":"p"})", "invalid_path",
                 "invalid path: C:/secret.md"},
                {"create_note", R"({"dir":"..","title":"x"})", "invalid_path", "invalid path: .."},
                {"create_folder", R"({"dir":"/tmp","name":"x"})", "invalid_path", "invalid path: /tmp"},
                {"rename_entry", R"({"rel":"../vault/notes/Plan.md","name":"x"})", "invalid_path",
                 "invalid path: ../vault/notes/Plan.md"},
                {"move_entry", R"({"rel":"Plan.md","dir":"../../outside"})", "invalid_path",
                 "invalid path: ../../outside"},
                {"delete_entry", R"({"rel":"Box/../../Plan.md"})", "invalid_path", "invalid path: Box/../../Plan.md"},
                {"reveal_entry", R"({"rel":"/etc"})", "invalid_path", "invalid path: /etc"},
                {"read_note", R"({"rel":"Box"})", "not_found", "not found: Box"},
                {"read_note", R"({"rel":"none.md"})", "not_found", "not found: none.md"},
                {"create_note", R"({"dir":"Plan.md","title":"x"})", "not_found", "not found: Plan.md"},
                {"create_folder", R"({"dir":"Nowhere","name":"x"})", "not_found", "not found: Nowhere"},
                {"rename_entry", R"({"rel":"none.md","name":"x"})", "not_found", "not found: none.md"},
                {"rename_entry", R"({"rel":"","name":"x"})", "invalid_path", "invalid path: "},
                {"move_entry", R"({"rel":"none.md","dir":"Box"})", "not_found", "not found: none.md"},
                {"move_entry", R"({"rel":"Plan.md","dir":"Nowhere"})", "not_found", "not found: Nowhere"},
                {"move_entry", R"({"rel":"Box","dir":"Box"})", "invalid_input",
                 "invalid input: cannot move a folder into itself"},
                {"delete_entry", R"({"rel":"none.md"})", "not_found", "not found: none.md"},
                {"reveal_entry", R"({"rel":"none.md"})", "not_found", "not found: none.md"},
  });
  fs::create_directories(notes() / "Box" / "Sub");
  expect_error(call("move_entry", R"({"rel":"Box","dir":"Box/Sub"})"), "invalid_input",
               "invalid input: cannot move a folder into itself");

  EXPECT_EQ(test::files_under(outside()), (std::map<std::string, std::string>{{"secret.md", "outside"}}));
  // Box/Sub, made above, does not show because it is empty and only files are listed.
  EXPECT_EQ(test::files_under(notes()), (std::map<std::string, std::string>{{"Plan.md", "p"}, {"Box/n.md", "n"}}));
  EXPECT_EQ(states_.get<SelfWrites>().size(), 0u);
}

TEST_F(NoteCommands, WriteNoteOverwritesKeepsTheOldTextAndRecordsItsWrite) {
  note("a.md", "old");
  expect_ok(call("write_note", R"({"rel":"a.md","content":"new"})"), "null");
  EXPECT_EQ(read(notes() / "a.md"), "new");
  EXPECT_EQ(snapshots("a.md"), std::vector<std::string>{"old"});
  EXPECT_TRUE(recorded("a.md"));

  // The same text again is still a write, and recorded with the file's new stamp.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Moves the file's time back, so the stamp recorded above no longer fits and the second write
  // gets a clearly different time, however coarse the file system's clock is. The length stays 3
  // bytes, so only the time can tell the two writes apart.
  fs::last_write_time(notes() / "a.md", an_hour_ago);
  expect_ok(call("write_note", R"({"rel":"a.md","content":"new"})"), "null");
  EXPECT_GT(fs::last_write_time(notes() / "a.md"), an_hour_ago);
  EXPECT_TRUE(recorded("a.md"));
}

TEST_F(NoteCommands, WriteAndSaveOfAVanishedNoteCreateNothing) {
  // Neither command creates a missing note, with or without a base, so a save from the editor does
  // not bring back a note deleted meanwhile.
  expect_error(call("write_note", R"({"rel":"gone.md","content":"x"})"), "not_found", "not found: gone.md");
  expect_error(call("save_note", R"({"rel":"gone.md","content":"x"})"), "not_found", "not found: gone.md");
  expect_error(call("save_note", R"({"rel":"gone.md","content":"x","base":"y"})"), "not_found", "not found: gone.md");
  EXPECT_FALSE(fs::exists(notes() / "gone.md"));
  EXPECT_EQ(states_.get<SelfWrites>().size(), 0u);
}

TEST_F(NoteCommands, SaveNoteOutcomes) {
  const std::string base = "1\n2\n3\n4\n5\n";
  struct SaveCase {
    const char* name;
    std::string disk;
    std::string args;  // after rel
    std::string answer;
    std::string file;
    bool disk_kept;  // the disk's text became a distinct version
  };
  const std::vector<SaveCase> cases = {
      {"no base", "outside", R"("content":"mine")", R"({"kind":"saved"})", "mine", false},
      {"null base", "outside", R"("content":"mine","base":null)", R"({"kind":"saved"})", "mine", false},
      {"unchanged disk", base, R"("content":"one\n2\n3\n4\n5\n","base":"1\n2\n3\n4\n5\n")", R"({"kind":"saved"})",
       "one\n2\n3\n4\n5\n", false},
      {"disk already mine", "mine", R"("content":"mine","base":"1\n")", R"({"kind":"saved"})", "mine", false},
      {"other lines", "1\n2\n3\n4\nfive\n", R"("content":"one\n2\n3\n4\n5\n","base":"1\n2\n3\n4\n5\n")",
       R"({"kind":"merged","text":"one\n2\n3\n4\nfive\n","by":null})", "one\n2\n3\n4\nfive\n", true},
      {"editor unchanged", "1\n2\n3\n4\nfive\n", R"("content":"1\n2\n3\n4\n5\n","base":"1\n2\n3\n4\n5\n")",
       R"({"kind":"merged","text":"1\n2\n3\n4\nfive\n","by":null})", "1\n2\n3\n4\nfive\n", true},
      {"same line", "uno\n2\n3\n4\n5\n", R"("content":"one\n2\n3\n4\n5\n","base":"1\n2\n3\n4\n5\n")",
       R"({"kind":"kept","by":null})", "one\n2\n3\n4\n5\n", true},
      // The empty base is a text like any other, not "no base".
      {"empty base", "outside\n", R"("content":"mine\n","base":"")", R"({"kind":"kept","by":null})", "mine\n", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SaveCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // A note with a first version already, so that the save's own version shows its kind.
    const std::string rel = "n" + std::to_string(i) + ".md";
    note(rel, "seed");
    // Puts seed into the history as the first version. Its own text x never gets there, because
    // the next line replaces it directly on disk.
    expect_ok(call("write_note", R"({"rel":")" + rel + R"(","content":"x"})"), "null");
    note(rel, c.disk);
    // Snapshots are named by time, so the later clock sets the save's version apart from the
    // seed's.
    clock_.advance(1);
    expect_ok(call("save_note", R"({"rel":")" + rel + R"(",)" + c.args + "}"), c.answer);
    EXPECT_EQ(read(notes() / rel), c.file);
    EXPECT_TRUE(recorded(rel));
    // The disk's text is expected as a version in each case, even when the answer is a plain
    // saved; what differs is whether it is marked to stay.
    EXPECT_EQ(snapshots(rel), (std::vector<std::string>{"seed", c.disk}));
    EXPECT_EQ(newest_is_kept(rel), c.disk_kept);
  }
}

TEST_F(NoteCommands, SaveNoteNamesTheAgentThatWroteMeanwhile) {
  note("a.md", "1\n2\n3\n4\nfive\n");
  // The texts are those of the "other lines" case, which answers null for by; the log entry for
  // a.md is what makes the difference. The line end closes the entry, as the log holds one JSON
  // object per line.
  test::write_file(root() / ".tamsel" / "agent-log.jsonl",
                   R"({"kind":"write","at":1699999990000,"agent":"claude","rel":"a.md","before":null})"
                   "\n");
  expect_ok(call("save_note", R"({"rel":"a.md","content":"one\n2\n3\n4\n5\n","base":"1\n2\n3\n4\n5\n"})"),
            R"({"kind":"merged","text":"one\n2\n3\n4\nfive\n","by":"claude"})");
}

// Bytes that are not UTF-8 were never in the editor: they survive as a distinct version,
// which the saves that follow do not overwrite.
TEST_F(NoteCommands, SaveNoteKeepsBytesThatAreNotText) {
  note("a.md", "v1");
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v2"})"), "null");
  expect_ok(call("write_note", R"({"rel":"a.md","content":"v3"})"), "null");  // a rolling version of v2
  // The byte e9 opens a three-byte sequence in UTF-8 and nothing follows it, so the file is not
  // valid text.
  note("a.md", "caf\xe9");
  // The first save has base v3, which the disk no longer matches, yet the answer is saved and not
  // merged or kept. The next base is the text saved just before, and the last save gives none.
  for (const char* args : {R"({"rel":"a.md","content":"v4","base":"v3"})", R"({"rel":"a.md","content":"v5","base":"v4"})",
                           R"({"rel":"a.md","content":"v6"})"}) {
    clock_.advance(1000);
    expect_ok(call("save_note", args), R"({"kind":"saved"})");
  }
  EXPECT_EQ(read(notes() / "a.md"), "v6");
  const std::vector<std::string> kept = snapshots("a.md");
  EXPECT_NE(std::ranges::find(kept, "caf\xe9"), kept.end()) << ::testing::PrintToString(kept);
}

TEST_F(NoteCommands, ArgumentsAreReadInOrderAndByType) {
  // The first case has a content of the wrong type as well, yet rel is reported, because it is
  // read first. A base may be null or left out, but not a number. No note a.md is needed: the
  // arguments fail before the vault is touched.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"content":1})", "invalid args `rel` for command `save_note`: command save_note missing required key rel"},
      {R"({"rel":"a.md","content":null})", "invalid args `content` for command `save_note`: invalid type: null, expected a string"},
      {R"({"rel":"a.md","content":"x","base":5})",
       "invalid args `base` for command `save_note`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& [args, text] : cases) {
    const Answer answer = call("save_note", args);
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
    EXPECT_EQ(answer.json_text, nlohmann::json(text).dump()) << args;
  }
}

TEST_F(NoteCommands, DeleteEntrySendsItToTheRecycleBin) {
  fs::path trash;
  // Returns the reason why no private trash can be used, or an empty text with trash filled in. It
  // runs before the first deletion, and without a private trash the test is skipped.
  if (const std::string problem = test::private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  note("Attic-notecmd/n.md", "n");
  fs::create_symlink(outside() / "secret.md", notes() / "linked.md");
  expect_ok(call("delete_entry", R"({"rel":"Attic-notecmd"})"), "null");
  expect_ok(call("delete_entry", R"({"rel":"linked.md"})"), "null");
  EXPECT_FALSE(fs::exists(notes() / "Attic-notecmd"));
  // symlink_status looks at the link itself; a plain exists would follow it and also report false
  // for a link left behind with its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(notes() / "linked.md")));
  EXPECT_EQ(read(trash / "files" / "Attic-notecmd" / "n.md"), "n");
  // Trashing a link takes the link, never the note it leads to.
  EXPECT_EQ(read(outside() / "secret.md"), "outside");
}

// A link in the notes folder is a note of the vault where it stands: the page reads it and
// renames or moves the link itself, never the file it leads to.
TEST_F(NoteCommands, LinksToNotesOutsideAreHandledAsLinks) {
  fs::create_directories(notes() / "Box");
  fs::create_symlink(outside() / "secret.md", notes() / "linked.md");
  expect_ok(call("read_note", R"({"rel":"linked.md"})"), R"("outside")");
  // A rename lists its own path change under rewrites even when no note links to the entry, which
  // is why files is empty here.
  expect_ok(call("rename_entry", R"({"rel":"linked.md","name":"renamed"})"),
            R"({"next":"renamed.md","rewrites":[{"from":"linked.md","to":"renamed.md"}],"files":[]})");
  expect_ok(call("move_entry", R"({"rel":"renamed.md","dir":"Box"})"),
            R"({"next":"Box/renamed.md","rewrites":[{"from":"renamed.md","to":"Box/renamed.md"}],"files":[]})");
  EXPECT_TRUE(fs::is_symlink(notes() / "Box" / "renamed.md"));
  EXPECT_EQ(test::files_under(outside()), (std::map<std::string, std::string>{{"secret.md", "outside"}}));
}

TEST_F(NoteCommands, RevealEntryShowsTheEntryInTheFileManager) {
  std::vector<fs::path> shown;
  // Takes the place of the file manager and collects the paths. The command looks the hook up at
  // each call, so the replacement further down takes effect at once.
  services_.reveal = [&shown](const fs::path& path) -> Result<void> {
    shown.push_back(path);
    return {};
  };
  note("Box/n.md", "n");
  expect_ok(call("reveal_entry", R"({"rel":"Box/n.md"})"), "null");
  expect_ok(call("reveal_entry", R"({"rel":"Box"})"), "null");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(fs::weakly_canonical(shown[0]), fs::weakly_canonical(notes() / "Box" / "n.md"));
  EXPECT_EQ(fs::weakly_canonical(shown[1]), fs::weakly_canonical(notes() / "Box"));
  EXPECT_TRUE(shell_.opened_urls().empty());
  services_.reveal = [](const fs::path&) -> Result<void> { return std::unexpected(AppError::other("no file manager")); };
  const auto failed = call("reveal_entry", R"({"rel":"Box/n.md"})");
  EXPECT_EQ(failed.kind, shell::AnswerKind::Error);
  EXPECT_EQ(failed.json_text, R"({"kind":"other","message":"no file manager"})");
}

TEST_F(NoteCommands, NoteHeadsLeaveOutWhatCannotBeRead) {
  // The block between the --- lines and the blank line after it are left out of the head, so the
  // text starts at # A.
  note("a.md", "---\ntags: x\n---\n\n# A\nbody");
  note("b.md", "B");
  fs::create_directories(notes() / "Folder");
  expect_ok(call("note_heads", R"({"rels":[]})"), "[]");
  // The answer follows the order of the request, b before a, and skips the missing note, the path
  // outside and the folder without an error.
  expect_ok(call("note_heads", R"({"rels":["b.md","none.md","../x.md","Folder","a.md"]})"),
            R"([{"rel":"b.md","text":"B"},{"rel":"a.md","text":"# A\nbody"}])");
}

}  // namespace
}  // namespace tamsel::commands
