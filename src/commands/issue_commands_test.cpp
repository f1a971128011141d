/*
 * Checks the issue commands against a single note, t.md, comparing its whole text after each edit,
 * so that line ends, indents and neighbouring issues are covered as well. A test writes the note
 * and opens the vault with note(), builds the arguments with at() and sends them through ok() or
 * failed(). An issue is named by its exact words, so after an edit that changes them the next call
 * has to use the new ones. Whether anything was written is read off the note's history.
 */
#include "commands/issue_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "vault_store/history.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {

using shell::AnswerKind;
namespace fs = std::filesystem;

class IssueCommands : public test::CommandFixture {
 protected:
  // Lays out the vault but does not open it, so a test can see the answers without one. The check
  // is an EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor.
  IssueCommands() : root_(dir_.path() / "vault") {
    fs::create_directories(root_);
    EXPECT_TRUE(vault_store::ensure_vault_layout(root_).has_value());
  }

  void open() { app_.state<AppState>().set_current_vault(root_); }
  // Writes the note t.md and opens the vault.
  void note(std::string_view text) {
    test::write_file(root_ / "notes/t.md", text);
    open();
  }
  // value() throws when the file cannot be read, which fails the test.
  std::string text() { return platform::read_file(root_ / "notes/t.md").value(); }
  // Whether any edit has written t.md: every write keeps the text it replaced in history.
  bool written() { return !history::list_note_history(root_, "t.md").empty(); }

  // The arguments naming the issue on `line` of t.md by `text`, then `more` (JSON members).
  static std::string at(std::uint64_t line, std::string_view text, std::string_view more = "") {
    // The dump ends in a closing brace, and the extra members are put in just before it:
    // {"line":0,"rel":"t.md","text":"a"} with "status":"done" becomes
    // {"line":0,"rel":"t.md","text":"a","status":"done"}. They are not parsed here, so a test can
    // send values of a wrong type.
    nlohmann::json args = {{"rel", "t.md"}, {"line", line}, {"text", text}};
    std::string out = args.dump();
    if (!more.empty()) out.insert(out.size() - 1, "," + std::string(more));
    return out;
  }

  // Returns the answer's text even when the kind is wrong, so the caller's comparison still runs
  // and shows what came back.
  std::string ok(std::string_view command, std::string_view args) {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }
  std::string failed(std::string_view command, std::string_view args) {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }

  // Stamps in a note are local times, so the zone has to be fixed for the expected texts to hold
  // on every machine.
  test::TimeZone utc_{"UTC"};  // the fixture's clock reads 2023-11-14T22:13 there
  fs::path root_;
};

// The one answer for each way an issue can fail to be found: other words, another line, or a line
// past the end of the note.
constexpr const char* kGone = R"({"kind":"invalid_input","message":"invalid input: task no longer exists"})";

// One call and the exact JSON expected back.
struct Case {
  const char* command;
  std::string args;
  std::string answer;
};

TEST_F(IssueCommands, NoVaultIsAnsweredByEveryCommand) {
  for (const char* command : {"set_issue_status", "set_issue_priority", "replace_issue_text", "move_issue",
                              "remove_issue_notes"}) {
    // The members for all five commands are sent together; each command reads its own and ignores
    // the others. The arguments are valid, so only the vault is lacking.
    const std::string args = at(0, "a", R"("status":"done","newText":"b","targetLine":1,"targetText":"c","after":false)");
    EXPECT_EQ(failed(command, args), R"({"kind":"no_vault","message":"no vault is open"})") << command;
  }
}

TEST_F(IssueCommands, EveryEditFindsItsIssueOrRefuses) {
  note("- [ ] Write docs\n");
  // The target is the issue itself, which move_issue would refuse with another message. Since the
  // answer below is that the issue is gone, the issue is looked for before the two are compared.
  const std::string all = R"("status":"done","newText":"b","targetLine":0,"targetText":"Write docs","after":true)";
  for (const char* command : {"set_issue_status", "set_issue_priority", "replace_issue_text", "move_issue",
                              "remove_issue_notes"}) {
    // The text must match byte for byte, on the line given.
    for (const std::string& args : {at(0, "write docs", all), at(0, " Write docs", all), at(1, "Write docs", all),
                                    at(18446744073709551615u, "Write docs", all)}) {
      // The last address uses the largest 64-bit line number, which must count as a line that is
      // not there and not wrap round to a real one.
      EXPECT_EQ(failed(command, args), kGone) << command << " " << args;
    }
    // A bad rel and a note that does not exist are told apart from an issue that is gone.
    const Case rels[] = {
        {command, R"({"rel":"../t.md","line":0,"text":"Write docs",)" + all + "}",
         R"({"kind":"invalid_path","message":"invalid path: ../t.md"})"},
        {command, R"({"rel":"/t.md","line":0,"text":"Write docs",)" + all + "}",
         R"({"kind":"invalid_path","message":"invalid path: /t.md"})"},
        {command, R"({"rel":"gone.md","line":0,"text":"Write docs",)" + all + "}",
         R"({"kind":"not_found","message":"not found: gone.md"})"},
    };
    for (const Case& c : rels) EXPECT_EQ(failed(c.command, c.args), c.answer) << c.command << " " << c.args;
  }
  // After all the refusals the note is unchanged, and its history is empty too.
  EXPECT_EQ(text(), "- [ ] Write docs\n");
  EXPECT_FALSE(written());
}

TEST_F(IssueCommands, ArgumentsAreRefusedAsText) {
  note("- [ ] a\n");
  // Refused arguments come back as a bare JSON string. Values are not converted: 3.0 is no line
  // number although it is whole, 1 is no boolean, and "none" is no priority, since clearing one is
  // done with null.
  const Case cases[] = {
      {"set_issue_status", at(0, "a", R"("status":"open")"),
       R"("invalid args `status` for command `set_issue_status`: unknown variant `open`, expected one of `todo`, `doing`, `done`, `canceled`")"},
      {"set_issue_status", at(0, "a"),
       R"("invalid args `status` for command `set_issue_status`: command set_issue_status missing required key status")"},
      {"set_issue_priority", at(0, "a", R"("priority":"none")"),
       R"("invalid args `priority` for command `set_issue_priority`: unknown variant `none`, expected one of `urgent`, `high`, `medium`, `low`")"},
      {"move_issue", at(0, "a", R"("targetLine":3.0,"targetText":"a","after":true)"),
       R"("invalid args `targetLine` for command `move_issue`: invalid type: floating point `3.0`, expected usize")"},
      {"move_issue", at(0, "a", R"("targetLine":0,"targetText":"a","after":1)"),
       R"("invalid args `after` for command `move_issue`: invalid type: integer `1`, expected a boolean")"},
      {"remove_issue_notes", R"({"rel":"t.md","line":-1,"text":"a"})",
       R"("invalid args `line` for command `remove_issue_notes`: invalid value: integer `-1`, expected usize")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.command, c.args), c.answer) << c.args;
  EXPECT_FALSE(written());
}

TEST_F(IssueCommands, SetIssueStatus) {
  note("# T\n- [ ] write docs +claude ◷2023-11-01T10:00\n- [/] other +bot\n");
  // Setting the status it has, with nothing to change in its words, writes nothing.
  EXPECT_EQ(ok("set_issue_status", at(2, "other +bot", R"("status":"doing")")), "null");
  EXPECT_FALSE(written());

  // The words that name the issue are everything behind the checkbox, its markers and stamps
  // included.
  EXPECT_EQ(ok("set_issue_status", at(1, "write docs +claude ◷2023-11-01T10:00", R"("status":"doing")")), "null");
  EXPECT_EQ(text(), "# T\n- [/] write docs +claude ◷2023-11-01T10:00\n- [/] other +bot\n");
  EXPECT_EQ(ok("set_issue_status", at(1, "write docs +claude ◷2023-11-01T10:00", R"("status":"done")")), "null");
  // Finishing takes "+claude" out and records it as "✓by:claude" after the time. The creation
  // stamp and the other issue stay as they are.
  EXPECT_EQ(text(), "# T\n- [x] write docs ◷2023-11-01T10:00 ✓2023-11-14T22:13 ✓by:claude\n- [/] other +bot\n");
  // Done again later keeps the first stamp.
  clock_.advance(3'600'000);
  EXPECT_EQ(ok("set_issue_status", at(1, "write docs ◷2023-11-01T10:00 ✓2023-11-14T22:13 ✓by:claude",
                                      R"("status":"done")")),
            "null");
  EXPECT_EQ(text(), "# T\n- [x] write docs ◷2023-11-01T10:00 ✓2023-11-14T22:13 ✓by:claude\n- [/] other +bot\n");
  EXPECT_EQ(ok("set_issue_status", at(1, "write docs ◷2023-11-01T10:00 ✓2023-11-14T22:13 ✓by:claude",
                                      R"("status":"canceled")")),
            "null");
  // Canceling drops the finish stamp together with the name behind it. The new stamp reads 23:13,
  // as the clock moved on by 3,600,000 ms, one hour.
  EXPECT_EQ(text(), "# T\n- [-] write docs ◷2023-11-01T10:00 ✗2023-11-14T23:13\n- [/] other +bot\n");
  EXPECT_EQ(ok("set_issue_status", at(1, "write docs ◷2023-11-01T10:00 ✗2023-11-14T23:13", R"("status":"todo")")),
            "null");
  // Back to open, the cancel stamp goes and the creation stamp stays. The "+claude" removed on
  // finishing does not come back.
  EXPECT_EQ(text(), "# T\n- [ ] write docs ◷2023-11-01T10:00\n- [/] other +bot\n");
}

TEST_F(IssueCommands, SetIssuePriority) {
  // The line ends in a carriage return and a line feed, and each edit has to keep both.
  note("- [ ] fix !MED bug\r\n");
  EXPECT_EQ(ok("set_issue_priority", at(0, "fix !MED bug", R"("priority":"medium")")), "null");
  // "!MED" was already understood as medium, yet the note is written: the marker moves to the end
  // and gets its full spelling.
  EXPECT_EQ(text(), "- [ ] fix bug !medium\r\n");
  EXPECT_EQ(ok("set_issue_priority", at(0, "fix bug !medium", R"("priority":"urgent")")), "null");
  EXPECT_EQ(text(), "- [ ] fix bug !urgent\r\n");
  // Null takes the marker out together with the space before it.
  EXPECT_EQ(ok("set_issue_priority", at(0, "fix bug !urgent", R"("priority":null)")), "null");
  EXPECT_EQ(text(), "- [ ] fix bug\r\n");
  // The page's edits are not kept as distinct versions: the third write within two minutes
  // replaces the snapshot of the second.
  EXPECT_EQ(history::list_note_history(root_, "t.md").size(), 2u);
}

TEST_F(IssueCommands, ClearingAnAbsentPriorityWritesNothing) {
  note("- [ ] fix bug\n");
  // No priority is sent at all, which is read like null.
  EXPECT_EQ(ok("set_issue_priority", at(0, "fix bug")), "null");
  EXPECT_FALSE(written());
}

TEST_F(IssueCommands, ReplaceIssueText) {
  note("# T\r\n  * [/] old words !high\r\n");
  // The new words lose the blanks and the line break around them. The priority was part of the old
  // words and goes with them, while the indent, the asterisk, the status and the line end stay.
  EXPECT_EQ(ok("replace_issue_text", at(1, "old words !high", R"("newText":"  new words \n")")), "null");
  EXPECT_EQ(text(), "# T\r\n  * [/] new words\r\n");
  // The same text is written all the same.
  EXPECT_EQ(ok("replace_issue_text", at(1, "new words", R"("newText":"new words")")), "null");
  EXPECT_TRUE(written());

  const std::string invalid = R"({"kind":"invalid_input","message":"invalid input: invalid task text"})";
  // Refused before the note is read, so also for an issue that no longer exists.
  EXPECT_EQ(failed("replace_issue_text", at(7, "gone", R"("newText":"two\nlines")")), invalid);
  // Nothing is left of this text after trimming, and an issue without words is refused.
  EXPECT_EQ(failed("replace_issue_text", at(1, "new words", R"("newText":" \n ")")), invalid);
  EXPECT_EQ(text(), "# T\r\n  * [/] new words\r\n");
}

TEST_F(IssueCommands, MoveIssueMovesItsBlock) {
  // Lines from zero: a is 0 with its notes on 1 and 2, b is 3, c is 4, and c1 is 5, nested under
  // c.
  note("- [ ] a\n  a note 1\n  a note 2\n- [ ] b\n- [ ] c\n  - [ ] c1\n");
  // Just before the issue that follows its block: no change, nothing written.
  EXPECT_EQ(ok("move_issue", at(0, "a", R"("targetLine":3,"targetText":"b","after":false)")), "null");
  EXPECT_FALSE(written());
  // The target is found here, so the answer is about the move itself and not that the issue is
  // gone.
  EXPECT_EQ(failed("move_issue", at(0, "a", R"("targetLine":0,"targetText":"a","after":true)")),
            R"({"kind":"invalid_input","message":"invalid input: cannot move a task into itself"})");
  // c1 is indented under c while a stands at the left edge, and only issues at the same depth can
  // be placed next to each other.
  EXPECT_EQ(failed("move_issue", at(5, "c1", R"("targetLine":0,"targetText":"a","after":false)")),
            R"({"kind":"invalid_input","message":"invalid input: tasks are nested differently"})");
  // The target's line is checked like the issue's own: the largest number is past the end, not an
  // overflow.
  EXPECT_EQ(failed("move_issue", at(0, "a", R"("targetLine":18446744073709551615,"targetText":"b","after":false)")),
            kGone);
  EXPECT_FALSE(written());

  // Down past the target's own block, the notes moving along.
  EXPECT_EQ(ok("move_issue", at(0, "a", R"("targetLine":4,"targetText":"c","after":true)")), "null");
  EXPECT_EQ(text(), "- [ ] b\n- [ ] c\n  - [ ] c1\n- [ ] a\n  a note 1\n  a note 2\n");
  EXPECT_EQ(ok("move_issue", at(3, "a", R"("targetLine":0,"targetText":"b","after":false)")), "null");
  EXPECT_EQ(text(), "- [ ] a\n  a note 1\n  a note 2\n- [ ] b\n- [ ] c\n  - [ ] c1\n");
}

TEST_F(IssueCommands, RemoveIssueNotesKeepsNestedTasks) {
  note("- [ ] a\n  note\n  - [ ] nested\n    nested note\n  more\n\n  after blank\n- [ ] b\n");
  // b has no notes, so the count is 0 and the note is not written.
  EXPECT_EQ(ok("remove_issue_notes", at(7, "b")), "0");
  EXPECT_FALSE(written());
  // The two lines removed are "note" and "more". The nested issue keeps its own note, and the
  // blank line ends the notes of a, so the text after it stays although it is indented.
  EXPECT_EQ(ok("remove_issue_notes", at(0, "a")), "2");
  EXPECT_EQ(text(), "- [ ] a\n  - [ ] nested\n    nested note\n\n  after blank\n- [ ] b\n");
  // Doing it again finds nothing more to remove.
  EXPECT_EQ(ok("remove_issue_notes", at(0, "a")), "0");
}

TEST_F(IssueCommands, RelsAreCheckedByTheirWordsOnly) {
  // The page's rels are checked lexically: a folder the user linked into the notes folder is
  // part of the vault for the page, wherever it lies.
  test::write_file(dir_.path() / "outside/x.md", "- [ ] far\n");
  // The link lies inside the notes folder and its target beside the vault.
  fs::create_directory_symlink(dir_.path() / "outside", root_ / "notes/linked");
  open();
  EXPECT_EQ(ok("set_issue_status", R"({"rel":"linked/x.md","line":0,"text":"far","status":"doing"})"), "null");
  // The edit goes through the link and reaches the file it leads to.
  EXPECT_EQ(platform::read_file(dir_.path() / "outside/x.md").value(), "- [/] far\n");
  // Here the words of the rel climb out: "linked/.." leads back to the notes folder and the next
  // ".." above it. A link along the way does not change that.
  EXPECT_EQ(failed("set_issue_status", R"({"rel":"linked/../../x.md","line":0,"text":"far","status":"doing"})"),
            R"({"kind":"invalid_path","message":"invalid path: linked/../../x.md"})");
}

}  // namespace
}  // namespace tamsel::commands
