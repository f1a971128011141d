/*
 * Drives the print commands as the page would, with JSON calls into a headless shell, then checks
 * the answers, windows, events and prints that come out. The fixture opens a vault holding one
 * small picture, and its helpers build the start call and the print window's report. Jobs are
 * numbered from 1 within a test, so the ids passed to the report depend on how many starts
 * succeeded before it.
 */
#include "commands/print_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "platform/file_io.h"

namespace tamsel::commands {
namespace {
namespace fs = std::filesystem;

using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

class PrintCommands : public test::CommandFixture {
 protected:
  void SetUp() override {
    fs::create_directories(vault() / ".tamsel" / "assets");
    // Three bytes of text stand in for a picture; their base64 form, UE5H, is what the HTML test
    // looks for.
    test::write_file(vault() / ".tamsel" / "assets" / "p.png", "PNG");
    app_.state<AppState>().set_current_vault(vault());
  }
  fs::path vault() const { return dir_.path() / "vault"; }

  Answer start(const std::string& kind, const fs::path& root, std::string_view markdown = "# Note") {
    const nlohmann::json args = {
        {"markdown", markdown}, {"vaultRoot", root.string()}, {"defaultName", "Note"}, {"kind", kind}};
    return call("start_print_export", args.dump());
  }
  // The default headings hold one entry as an object and one as a pair, so both forms are accepted
  // in passing. The call leaves out missingImages.
  Answer ready(std::uint64_t id, std::string_view body = "<p>x</p>", std::string_view label = "print",
               std::string_view headings = R"([{"text":"T","parent":-1},["U",0]])") {
    // The headings go in as raw text, which lets a test send a malformed list; the body is quoted
    // by the JSON library.
    const std::string args = R"({"id":)" + std::to_string(id) + R"(,"bodyHtml":)" + nlohmann::json(body).dump() +
                             R"(,"pageCss":"","headings":)" + std::string(headings) + "}";
    return call("print_view_ready", args, label);
  }
  // Gives target and payload joined by a space, in the order sent, so one string comparison covers
  // both.
  std::vector<std::string> events_named(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& e : shell_.emitted()) {
      if (e.event == name) out.push_back(e.target + " " + e.payload);
    }
    return out;
  }
  // Compares the exact text, so member order and spacing count too.
  static void expect_ok(const Answer& answer, std::string_view json = "null") {
    EXPECT_EQ(answer.kind, AnswerKind::Ok) << answer.json_text;
    EXPECT_EQ(answer.json_text, json);
  }
};

TEST_F(PrintCommands, OnlyTheOpenVaultOrAnOpenedNotesFolderServesAsTheRoot) {
  const fs::path outside = dir_.path() / "elsewhere";
  fs::create_directories(outside);
  test::write_file(outside / "n.md", "# n");
  // The folder elsewhere already holds a note here but is refused, because the note isn't
  // authorised yet; the same folder passes at the end of the test.
  for (const fs::path& root : {dir_.path(), fs::path("/"), outside, dir_.path() / "missing", fs::path("")}) {
    const Answer answer = start("html", root);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << root;
    EXPECT_EQ(nlohmann::json::parse(answer.json_text)["kind"], "invalid_path") << root;
  }
  // Refused before anything was asked or stored.
  EXPECT_TRUE(shell_.dialogs().empty());
  expect_ok(call("current_print_job"), "null");
  EXPECT_FALSE(shell_.window("print"));

  // The vault, however it is spelled; the folder of an authorised outside note.
  fs::create_directory_symlink(vault(), dir_.path() / "vault-link");
  expect_ok(start("clipboard", dir_.path() / "vault-link"));
  expect_ok(start("clipboard", vault() / "."));
  // The check asks about paths under the resolved folder, so the note is remembered in its
  // canonical form.
  app_.state<AppState>().remember_authorized_path(fs::canonical(outside / "n.md"));
  expect_ok(start("clipboard", outside));
  // Three starts succeeded, so the last job has id 3: the five refusals used up no number, and
  // each new start took the place of the one before.
  EXPECT_EQ(nlohmann::json::parse(call("current_print_job").json_text)["id"], 3);
}

TEST_F(PrintCommands, AnHtmlExportRunsFromTheDialogThroughThePrintWindowToARevealableFile) {
  // Cancelled: nothing stored, no window, no event; an older job stays pending.
  expect_ok(start("pdf", vault()));
  // An answer without a path plays the user cancelling.
  shell_.script_dialog(shell::DialogAnswer{});
  expect_ok(start("html", vault()));
  EXPECT_EQ(shell_.dialogs().back().default_name, "Note.html");
  EXPECT_EQ(nlohmann::json::parse(call("current_print_job").json_text)["id"], 1);
  // The single event belongs to the PDF start; the cancelled export added none.
  EXPECT_EQ(events_named("tamsel-print").size(), 1u);

  const fs::path target = dir_.path() / "Note.html";
  shell_.script_dialog(shell::DialogAnswer{{target.string()}, false});
  expect_ok(start("html", vault()));
  ASSERT_TRUE(shell_.window("print"));
  // The HTML export needs the window only to render, so it stays hidden, even though the PDF start
  // before it used a visible one.
  EXPECT_FALSE(shell_.window("print")->visible);
  // The report comes from the print window only.
  const Answer from_main = ready(2, "<p>x</p>", "main");
  EXPECT_EQ(from_main.kind, AnswerKind::Error);
  EXPECT_EQ(from_main.json_text, R"("command `print_view_ready` is not allowed from the window `main`")");
  // The refused report left job 2 pending, so the same id works now from the right window.
  expect_ok(ready(2, "<img src=\"asset://localhost/.tamsel/assets/p.png\">"));
  const std::string html = *platform::read_file(target);
  EXPECT_NE(html.find("<img src=\"data:image/png;base64,UE5H\">"), std::string::npos) << html;
  // Quoted by the JSON library so that a path with characters needing escapes still matches the
  // payload.
  const std::string quoted = nlohmann::json(target.string()).dump();
  EXPECT_EQ(events_named("tamsel-export-done"),
            std::vector<std::string>{std::string("main ") + R"({"path":)" + quoted + R"(,"missingImages":[]})"});
  // Works because finishing the export recorded the file through record_export.
  expect_ok(call("reveal_export", R"({"path":)" + quoted + "}"));
  expect_ok(call("current_print_job"), "null");
  // A finished job is cleared, so a second report with its id finds none. This error is an object,
  // while the window refusal above was a plain string.
  const Answer again = ready(2);
  EXPECT_EQ(again.json_text, R"({"kind":"other","message":"no print job"})");
}

TEST_F(PrintCommands, APdfIsPrintedByThePrintWindowWithTheStoredPaperAndMargins) {
  expect_ok(call("get_pdf_settings"), R"({"paper":"system","margins":"normal"})");
  expect_ok(call("set_pdf_settings", R"({"pdf":{"paper":"a4","margins":"wide"}})"));
  expect_ok(start("pdf", vault()));
  ASSERT_TRUE(shell_.window("print"));
  EXPECT_TRUE(shell_.window("print")->visible);
  expect_ok(ready(1));
  const auto prints = shell_.prints();
  // Printing waits for the report: one ready call gives one print, with Wide turned into 20 mm.
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].label, "print");
  EXPECT_EQ(prints[0].setup, (shell::PrintSetup{shell::PrintSetup::Paper::A4, 20}));
  expect_ok(call("hide_print_window", "{}", "print"));
  // Hiding keeps the window, which can still be looked up here.
  EXPECT_FALSE(shell_.window("print")->visible);

  // A member left out takes its default, not its stored value; a bad value changes nothing.
  expect_ok(call("set_pdf_settings", R"({"pdf":{"margins":"narrow"}})"));
  // The paper went from a4 back to system because the call named only the margins.
  expect_ok(call("get_pdf_settings"), R"({"paper":"system","margins":"narrow"})");
  EXPECT_EQ(call("set_pdf_settings", R"({"pdf":{"paper":"a3"}})").kind, AnswerKind::Error);
  expect_ok(call("get_pdf_settings"), R"({"paper":"system","margins":"narrow"})");
}

TEST_F(PrintCommands, MalformedHeadingsAreRefusedAndAWindowlessHideIsNothing) {
  // No print window exists yet, and the answer is still null.
  expect_ok(call("hide_print_window"));
  expect_ok(start("clipboard", vault()));
  // The entry lacks its parent, which makes the list malformed.
  const Answer bad = ready(1, "<p>x</p>", "print", R"([{"text":"T"}])");
  EXPECT_EQ(bad.kind, AnswerKind::Error);
  // A leading quote marks a plain string, the form an argument refusal takes, and not an error
  // object.
  EXPECT_EQ(bad.json_text.front(), '"') << bad.json_text;
  // The job is still there for a well-formed report.
  expect_ok(ready(1));
  // One event shows that the refused report sent nothing to the page.
  ASSERT_EQ(events_named("tamsel-rich-text").size(), 1u);
}

}  // namespace
}  // namespace tamsel::commands
