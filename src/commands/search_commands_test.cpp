/*
 * Runs both searches by command name with a JSON payload and compares the answers, mostly as exact
 * text. Each test writes its notes into a fresh vault and opens it before searching; only the
 * first leaves it closed. The cases cover ranking, hit limits, refused arguments and the folder
 * and tag filters, which reach the search as they were sent.
 */
#include "commands/search_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "command_fixture.h"
#include "vault_store/layout.h"

namespace tamsel::commands {
namespace {

using shell::AnswerKind;

class SearchCommands : public test::CommandFixture {
 protected:
  // The vault is laid out but not opened, so that a test can check the answer without one.
  SearchCommands() : root_(dir_.path() / "vault") {
    std::filesystem::create_directories(root_);
    EXPECT_TRUE(vault_store::ensure_vault_layout(root_).has_value());
  }

  void note(const std::string& rel, std::string_view text) { test::write_file(root_ / "notes" / rel, text); }
  void open() { app_.state<AppState>().set_current_vault(root_); }

  // The answer of a call that must succeed, or of one that must fail.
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

  std::filesystem::path root_;
};

// The query is valid because arguments are read before the vault is looked up; a missing one would
// be refused first.
TEST_F(SearchCommands, NoVaultIsAnsweredBeforeAnySearch) {
  for (const char* command : {"search_notes", "search_vault"}) {
    EXPECT_EQ(failed(command, R"({"query":"plan"})"), R"({"kind":"no_vault","message":"no vault is open"})");
  }
}

// Both notes contain the word, but a hit in the title ranks above one in the text. The title hit
// shows the start of the note as its snippet.
TEST_F(SearchCommands, SearchNotesAnswersRankedHits) {
  note("Plan.md", "the first draft\n");
  note("Ideas.md", "a plan for later\n");
  open();
  EXPECT_EQ(ok("search_notes", R"({"query":"plan"})"),
            R"([{"rel":"Plan.md","title":"Plan","snippet":"the first draft\n","titleMatch":true,"term":"plan"},)"
            R"({"rel":"Ideas.md","title":"Ideas","snippet":"a plan for later","titleMatch":false,"term":"plan"}])");
}

TEST_F(SearchCommands, SearchNotesLimits) {
  // 35 notes lie above the default of 30, so a missing or null limit visibly cuts the list while a
  // limit of 1000 returns them all.
  for (int i = 0; i < 35; ++i) note("n" + std::to_string(i) + ".md", "common word\n");
  open();
  const auto count = [&](std::string_view args) { return nlohmann::json::parse(ok("search_notes", args)).size(); };
  EXPECT_EQ(count(R"({"query":"common"})"), 30u);
  EXPECT_EQ(count(R"({"query":"common","limit":null})"), 30u);
  EXPECT_EQ(count(R"({"query":"common","limit":0})"), 0u);
  EXPECT_EQ(count(R"({"query":"common","limit":1000})"), 35u);
  // The largest limit neither overflows nor makes room for that many hits.
  EXPECT_EQ(count(R"({"query":"common","limit":18446744073709551615})"), 35u);
  // A blank or empty query matches nothing; it does not list every note.
  EXPECT_EQ(count(R"({"query":"   ","limit":5})"), 0u);
  EXPECT_EQ(count(R"({"query":""})"), 0u);
}

// These answers are bare JSON strings, not objects with a kind. The number 2.0 is refused although
// it is whole, because the limit must be written as an integer.
TEST_F(SearchCommands, ArgumentsAreRefusedAsText) {
  open();
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"search_notes", R"({})",
       R"("invalid args `query` for command `search_notes`: command search_notes missing required key query")"},
      {"search_notes", R"({"query":"a","limit":-1})",
       R"("invalid args `limit` for command `search_notes`: invalid value: integer `-1`, expected usize")"},
      {"search_notes", R"({"query":"a","limit":2.0})",
       R"("invalid args `limit` for command `search_notes`: invalid type: floating point `2.0`, expected usize")"},
      {"search_vault", R"({"query":"a","folder":3})",
       R"("invalid args `folder` for command `search_vault`: invalid type: integer `3`, expected a string")"},
      {"search_vault", R"({"query":"a","tag":true})",
       R"("invalid args `tag` for command `search_vault`: invalid type: boolean `true`, expected a string")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.command, c.args), c.answer) << c.args;
}

TEST_F(SearchCommands, SearchVaultPassesFiltersUnchanged) {
  note("Work/Plan.md", "---\ntags: [work]\n---\nship the plan\n");
  note("Home/List.md", "plan the garden\n");
  open();
  const std::string all = ok("search_vault", R"({"query":"plan"})");
  EXPECT_EQ(nlohmann::json::parse(all)["totalNotes"], 2);
  // Absent, null and empty filters all mean none.
  for (const char* args : {R"({"query":"plan","folder":null,"tag":null})", R"({"query":"plan","folder":"","tag":""})"}) {
    // Comparing the whole text, not just the counts, shows that null and empty filters change
    // nothing in the answer.
    EXPECT_EQ(ok("search_vault", args), all) << args;
  }
  EXPECT_EQ(ok("search_vault", R"({"query":"plan","folder":"/Work/"})"),
            R"({"notes":[{"rel":"Work/Plan.md","title":"Plan","titleMatch":true,"lines":[{"line":3,"parts":)"
            R"([{"text":"ship the ","hit":false},{"text":"plan","hit":true}],"reveal":"ship the plan"}],"more":0}],)"
            R"("totalLines":1,"totalNotes":1})");
  // The tag matches without regard to its # or to case, so "#WORK" finds the note tagged work, the
  // same one the folder filter finds. Likewise the slashes around "/Work/" above are ignored, but
  // a folder that climbs out with ".." is an error.
  EXPECT_EQ(ok("search_vault", R"({"query":"plan","tag":"#WORK"})"),
            ok("search_vault", R"({"query":"plan","folder":"Work"})"));
  EXPECT_EQ(ok("search_vault", R"({"query":""})"), R"({"notes":[],"totalLines":0,"totalNotes":0})");
  EXPECT_EQ(failed("search_vault", R"({"query":"plan","folder":"../outside"})"),
            R"({"kind":"invalid_path","message":"invalid path: ../outside"})");
}

}  // namespace
}  // namespace tamsel::commands
