/*
 * Drives the link and tag commands by name and JSON arguments and compares the exact JSON of the
 * answers. The fixture builds a vault on disk but leaves it closed, so a test opens it, with or
 * without sample notes, before expecting an analysis. The reading commands are checked against one
 * sample vault. Rewriting a mention is checked through the answer, the note's bytes and its
 * history, both when it succeeds and when it is refused.
 */
#include "commands/link_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "vault_store/history.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {

using shell::AnswerKind;

// The constructor lays out the vault without opening it, which the no-vault test relies on. dir_
// belongs to the base class and so exists before root_ is derived from it.
class LinkCommands : public test::CommandFixture {
 protected:
  LinkCommands() : root_(dir_.path() / "vault") {
    std::filesystem::create_directories(root_);
    EXPECT_TRUE(vault_store::ensure_vault_layout(root_).has_value());
  }

  void note(const std::string& rel, std::string_view text) { test::write_file(root_ / "notes" / rel, text); }
  std::string text_of(const std::string& rel) { return platform::read_file(root_ / "notes" / rel).value(); }
  void open() { app_.state<AppState>().set_current_vault(root_); }
  // A small vault: Ideas links to Plan once and names it twice in plain text (CRLF lines).
  void open_sample() {
    note("Plan.md", "# Plan\n#plan\n");
    note("Ideas.md", kIdeas);
    // #Work here and #work in Ideas differ only in case and are counted as one tag, work, with two
    // notes.
    note("Other.md", "Nothing #Work here #idea\n");
    note("A.md", "Plan A\n");
    open();
  }

  std::string ok(std::string_view command, std::string_view args = "{}") {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }
  std::string failed(std::string_view command, std::string_view args = "{}") {
    const auto answer = call(command, args);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << command << " " << args << ": " << answer.json_text;
    return answer.json_text;
  }

  static constexpr std::string_view kIdeas = "See [[Plan]] today\r\n> we plan nothing; Plan again\r\n#work\r\n";
  std::filesystem::path root_;
};

TEST_F(LinkCommands, NoVaultIsAnsweredByEveryCommand) {
  // Each set of arguments is complete, since arguments are read before the vault and a missing one
  // would be answered with a refusal instead.
  const char* calls[][2] = {{"note_backlinks", R"({"rel":"a.md"})"},
                            {"unlinked_mentions", R"({"rel":"a.md"})"},
                            {"link_mention", R"({"rel":"a.md","line":0,"text":"a","target":"b.md","href":"b.md"})"},
                            {"link_graph", "{}"},
                            {"list_tags", "{}"},
                            {"notes_with_tag", R"({"tag":"a"})"}};
  for (const auto& c : calls) {
    EXPECT_EQ(failed(c[0], c[1]), R"({"kind":"no_vault","message":"no vault is open"})") << c[0];
  }
}

TEST_F(LinkCommands, ReadingCommandsAnswerTheAnalysis) {
  open_sample();
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"note_backlinks", R"({"rel":"Plan.md"})",
       R"([{"rel":"Ideas.md","title":"Ideas","snippets":["See [[Plan]] today"],"count":1}])"},
      // The note need not exist.
      {"note_backlinks", R"({"rel":"Missing.md"})", "[]"},
      {"unlinked_mentions", R"({"rel":"Plan.md"})",
       R"([{"rel":"A.md","title":"A","lines":[{"line":0,"text":"Plan A"}],"count":1},)"
       R"({"rel":"Ideas.md","title":"Ideas","lines":[{"line":1,"text":"we plan nothing; Plan again"}],"count":1}])"},
      // A name of one character is never looked for.
      {"unlinked_mentions", R"({"rel":"A.md"})", "[]"},
      {"link_graph", "{}",
       R"({"nodes":[{"rel":"A.md","title":"A"},{"rel":"Ideas.md","title":"Ideas"},{"rel":"Other.md","title":"Other"},)"
       R"({"rel":"Plan.md","title":"Plan"}],"edges":[{"from":"Ideas.md","to":"Plan.md"}]})"},
      {"list_tags", "{}", R"([{"tag":"work","count":2},{"tag":"idea","count":1},{"tag":"plan","count":1}])"},
      {"notes_with_tag", R"({"tag":"work"})", R"(["Ideas.md","Other.md"])"},
      {"notes_with_tag", R"({"tag":"WORK"})", R"(["Ideas.md","Other.md"])"},
      {"notes_with_tag", R"({"tag":"#work"})", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(ok(c.command, c.args), c.answer) << c.command << " " << c.args;
}

TEST_F(LinkCommands, GraphOfAnEmptyVault) {
  open();
  EXPECT_EQ(ok("link_graph"), R"({"nodes":[],"edges":[]})");
  EXPECT_EQ(ok("list_tags"), "[]");
}

TEST_F(LinkCommands, LinkMentionRewritesOnlyTheMention) {
  open_sample();
  // Line and text are given just as unlinked_mentions lists them; the text has to match the line
  // for the rewrite to go ahead.
  EXPECT_EQ(ok("link_mention", R"({"rel":"Ideas.md","line":1,"text":"we plan nothing; Plan again",)"
                               R"("target":"Plan.md","href":"Plan.md"})"),
            "null");
  // The first mention becomes the link and keeps its own small letter; the second Plan, the quote
  // mark and the CRLF ends stay.
  EXPECT_EQ(text_of("Ideas.md"), "See [[Plan]] today\r\n> we [plan](Plan.md) nothing; Plan again\r\n#work\r\n");
  // The text it replaced is kept in the note's history.
  const auto history = history::list_note_history(root_, "Ideas.md");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history::read_snapshot(root_, "Ideas.md", history[0].timestamp).value(), kIdeas);
}

TEST_F(LinkCommands, LinkMentionRefusalsLeaveTheNote) {
  open_sample();
  // The arguments of a mention of Plan in Ideas as listed, with `rel`, `line` and `href`
  // given as JSON texts.
  const auto args = [](std::string_view rel, std::string_view line, std::string_view href) {
    return std::string(R"({"rel":)") + std::string(rel) + R"(,"line":)" + std::string(line) +
           R"(,"text":"we plan nothing; Plan again","target":"Plan.md","href":)" + std::string(href) + "}";
  };
  const std::string bad_target = R"({"kind":"invalid_input","message":"invalid input: invalid link target"})";
  const std::string changed =
      R"({"kind":"invalid_input","message":"invalid input: the mention has changed since it was listed"})";
  struct Case {
    std::string args;
    std::string answer;
  };
  const Case cases[] = {
      {args(R"("Ideas.md")", "1", R"("   ")"), bad_target},
      {args(R"("Ideas.md")", "1", R"("a\nb")"), bad_target},
      {args(R"("Ideas.md")", "0", R"("Plan.md")"), changed},
      {args(R"("Ideas.md")", "18446744073709551615", R"("Plan.md")"), changed},
      {args(R"("../Ideas.md")", "1", R"("Plan.md")"), R"({"kind":"invalid_path","message":"invalid path: ../Ideas.md"})"},
      {args(R"("/Ideas.md")", "1", R"("Plan.md")"), R"({"kind":"invalid_path","message":"invalid path: /Ideas.md"})"},
      {args(R"("Gone.md")", "1", R"("Plan.md")"), R"({"kind":"not_found","message":"not found: Gone.md"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed("link_mention", c.args), c.answer) << c.args;
  // A line edited since the listing is refused too.
  EXPECT_EQ(failed("link_mention", R"({"rel":"Ideas.md","line":1,"text":"we plan nothing","target":"Plan.md","href":"x"})"),
            R"({"kind":"invalid_input","message":"invalid input: the mention has changed since it was listed"})");
  // Checked once after all the refusals: a stray write or history entry by any of them would show
  // here.
  EXPECT_EQ(text_of("Ideas.md"), kIdeas);
  EXPECT_TRUE(history::list_note_history(root_, "Ideas.md").empty());

  // These fail while the arguments are decoded, so the answer is a bare JSON string instead of an
  // object with kind and message.
  EXPECT_EQ(failed("link_mention", R"({"rel":"Ideas.md","line":-1,"text":"a","target":"b","href":"c"})"),
            R"("invalid args `line` for command `link_mention`: invalid value: integer `-1`, expected usize")");
  EXPECT_EQ(failed("link_mention", R"({"rel":"Ideas.md","line":1,"text":"a","target":"b"})"),
            R"("invalid args `href` for command `link_mention`: command link_mention missing required key href")");
}

}  // namespace
}  // namespace tamsel::commands
