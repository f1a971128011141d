/*
 * Calls a HeadlessShell the way a page would and checks the kind and text of its answers. The
 * fixture builds the context, registers a few small application commands, hands their handler to
 * the shell and creates the main window, so each test starts from a fresh shell with that window
 * open. Calls go by name either to these commands or, with a plugin: prefix, to the shell's own.
 * Afterwards the tests read back what the shell recorded, such as emitted events, listeners,
 * dialogs and the exit code.
 */
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/command_table.h"

namespace tamsel::shell {
namespace {

using Kind = AnswerKind;

class HeadlessShellTest : public ::testing::Test {
 protected:
  HeadlessShellTest() : context_(build_generated_context(embedded_assets())), shell_(context_) {
    // The caller gets "[1]" only if call waits for an answer given after the handler has returned.
    // The responder has to move into the thread, because one left in the request would answer the
    // failure when it is destroyed.
    commands_.add("echo_later", [](Request& request) {
      // Answered from another thread, as an asynchronous command would.
      std::thread([r = std::move(request.responder)]() mutable { std::move(r).succeed("[1]"); }).detach();
    });
    // Leaves the responder in the request, so its destructor gives the kDroppedText failure.
    commands_.add("forget", [](Request&) {});
    commands_.add("label", [](Request& request) {
      std::move(request.responder).succeed("\"" + request.window_label + "\"");
    });
    commands_.add("bytes", [](Request& request) {
      const bool bytes = std::holds_alternative<Bytes>(request.payload);
      std::move(request.responder).succeed(bytes ? "true" : "false");
    });
    shell_.set_invoke_handler(commands_.handler());
    (void)shell_.create_window(main_window_config());
  }

  // Declared before shell_, because members are initialised in declaration order and shell_ is
  // built from it.
  ApplicationContext context_;
  HeadlessShell shell_;
  CommandTable commands_;
};

TEST_F(HeadlessShellTest, RoutesApplicationCommandsByExactName) {
  EXPECT_EQ(shell_.call("main", "echo_later", "{}").json_text, "[1]");
  EXPECT_EQ(shell_.call("settings", "label", "{}").json_text, "\"settings\"");
  // Wrong case, a leading space, a trailing space and an unknown name: the lookup neither trims
  // nor folds, and the failure repeats the name as sent.
  for (const char* name : {"Echo_later", " echo_later", "echo_later ", "nope"}) {
    const auto a = shell_.call("main", name, "{}");
    EXPECT_EQ(a.kind, Kind::Error);
    EXPECT_EQ(a.json_text, "\"Command " + std::string(name) + " not found\"");
  }
  // Application commands are not looked up in the permission tables.
  EXPECT_EQ(shell_.call("anything", "label", "{}").json_text, "\"anything\"");
}

TEST_F(HeadlessShellTest, AnswersEveryCallExactlyOnce) {
  // A command that drops its request without answering still answers the page.
  const auto dropped = shell_.call("main", "forget", "{}");
  EXPECT_EQ(dropped.kind, Kind::Error);
  EXPECT_EQ(dropped.json_text, "\"the command ended without answering\"");

  int answers = 0;
  {
    // The move empties r, the first succeed empties moved, and the second finds no sink and
    // returns. Both destructors then stay silent too, so the count read after the block is 1.
    Responder r([&](AnswerKind, std::string) { ++answers; });
    Responder moved = std::move(r);
    std::move(moved).succeed("null");
    std::move(moved).succeed("null");
  }
  EXPECT_EQ(answers, 1);
}

TEST_F(HeadlessShellTest, ReadsBodiesAsJsonOrBytes) {
  EXPECT_EQ(shell_.call("main", "bytes", "\x01\x02", "application/octet-stream").json_text, "true");
  EXPECT_EQ(shell_.call("main", "bytes", "{}", "application/json; charset=utf-8").json_text, "false");
  // An empty body becomes a default Node before the parser is reached, so it is neither bytes nor
  // malformed.
  EXPECT_EQ(shell_.call("main", "bytes", "").json_text, "false");
  const auto malformed = shell_.call("main", "bytes", "{\"a\":");
  EXPECT_EQ(malformed.kind, Kind::Error);
  EXPECT_EQ(malformed.json_text.rfind("\"invalid JSON payload for command `bytes`: ", 0), 0u) << malformed.json_text;
}

TEST_F(HeadlessShellTest, ChecksShellCommandsAndRunsTheGrantedOnes) {
  const auto close = shell_.call("main", "plugin:window|close", "{}");
  EXPECT_EQ(close.kind, Kind::Error);
  EXPECT_EQ(close.json_text, "\"Command plugin:window|close not allowed by ACL\"");
  EXPECT_EQ(shell_.call("main", "plugin:window|title", "{}").json_text, "\"Tamsel\"");
  EXPECT_EQ(shell_.call("main", "plugin:app|version", "{}").json_text, "\"0.17.0\"");
  EXPECT_EQ(shell_.call("main", "plugin:app|identifier", "{}").json_text, "\"app.tamsel\"");

  EXPECT_EQ(shell_.call("main", "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})").json_text,
            "\"Not allowed to open url file:///etc/passwd\"");
  EXPECT_EQ(shell_.call("main", "plugin:opener|open_url", R"({"url":"https://example.com/"})").json_text, "null");
  EXPECT_EQ(shell_.opened_urls(), std::vector<std::string>{"https://example.com/"});

  EXPECT_EQ(shell_.call("main", "plugin:event|emit", R"({"event":"tamsel:settings-changed","payload":{"a":1}})").json_text,
            "null");
  EXPECT_EQ(shell_.call("main", "plugin:event|emit_to", R"({"target":"settings","event":"x","payload":2})").json_text,
            "null");
  const auto bad = shell_.call("main", "plugin:event|emit", R"({"event":"a b"})");
  EXPECT_EQ(bad.kind, Kind::Error);
  const auto emitted = shell_.emitted();
  // Two and not three: the event named "a b" was refused and left no record.
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].target, "");
  EXPECT_EQ(emitted[0].payload, "{\"a\":1}");
  EXPECT_EQ(emitted[1].target, "settings");
}

TEST_F(HeadlessShellTest, KeepsListenersPerWindow) {
  const auto id = shell_.call("main", "plugin:event|listen", R"({"event":"tamsel-backup","handler":0})");
  ASSERT_EQ(id.kind, Kind::Ok);
  EXPECT_EQ(shell_.listeners_of("tamsel-backup", ""), std::vector<std::string>{"main"});
  EXPECT_TRUE(shell_.listeners_of("tamsel-backup", "settings").empty());
  // The answer to listen is JSON text, so the identifier is joined into the arguments as it
  // stands, without quotes.
  EXPECT_EQ(shell_.call("main", "plugin:event|unlisten", R"({"event":"tamsel-backup","eventId":)" + id.json_text + "}")
                .json_text,
            "null");
  EXPECT_TRUE(shell_.listeners_of("tamsel-backup", "").empty());
}

TEST_F(HeadlessShellTest, AnswersDialogsFromItsScript) {
  shell_.script_dialog(DialogAnswer{{"/tmp/a.md", "/tmp/b.md"}, false});
  EXPECT_EQ(shell_.call("main", "plugin:dialog|open", R"({"multiple":true,"filters":[{"name":"Markdown","extensions":["md"]}]})")
                .json_text,
            R"(["/tmp/a.md","/tmp/b.md"])");
  // The one scripted answer was used up by open, so save finds none and answers null. The request
  // is still recorded, which makes three dialogs below.
  EXPECT_EQ(shell_.call("main", "plugin:dialog|save", R"({"defaultPath":"Note.html"})").json_text, "null");
  shell_.script_dialog(DialogAnswer{{}, true});
  EXPECT_EQ(shell_.call("main", "plugin:dialog|ask", R"({"message":"Sure?"})").json_text, "true");
  const auto dialogs = shell_.dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].filters.front().second, std::vector<std::string>{"md"});
  EXPECT_EQ(dialogs[1].default_name, "Note.html");
  EXPECT_EQ(dialogs[2].message, "Sure?");
}

TEST_F(HeadlessShellTest, ClosingTheMainWindowEndsWithZero) {
  ASSERT_TRUE(shell_.create_window(WindowConfig{.label = "settings", .title = "Settings"}).has_value());
  EXPECT_FALSE(shell_.create_window(WindowConfig{.label = "settings"}).has_value());
  ASSERT_TRUE(shell_.window_action("settings", WindowAction::Close).has_value());
  // Closing settings leaves the exit code unset; closing main sets it to 0, and main then takes no
  // further actions.
  EXPECT_FALSE(shell_.exit_code().has_value());
  ASSERT_TRUE(shell_.window_action("main", WindowAction::Close).has_value());
  EXPECT_EQ(shell_.exit_code(), 0);
  EXPECT_FALSE(shell_.window_action("main", WindowAction::Show).has_value());
}

}  // namespace
}  // namespace tamsel::shell
