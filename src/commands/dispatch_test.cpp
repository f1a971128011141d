/*
 * Sends calls through a headless shell into a dispatcher with a small registry of test commands,
 * and compares the answers with the exact text the page would get. Some commands echo one
 * argument, to show how each type is read; others wait, sleep or throw, to show order and failure.
 * A test that needs one answer uses `call`; one that needs several calls in flight uses `send` and
 * then `wait_for`, which share a list of answers filled from the pools' threads.
 */
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_fixture.h"
#include "records/enums.h"
#include "records/outline_entry.h"

namespace tamsel::commands {
namespace {

using Answer = shell::HeadlessShell::Answer;

// Commands that read one argument `value` of one type each and answer what they read.
template <class T>
Reply echo(const Call& call) {
  auto value = call.arg<T>("value");
  // The refusal is passed on unchanged, so the answer shows the text the reader framed.
  if (!value) return reply_refusal(value.error());
  return reply_value(*value);
}
// `usize` and `u64` need echoes of their own: both read a `std::uint64_t` and differ only in the
// word their messages use, which the template's type could not tell apart.
Reply echo_usize(const Call& call) {
  auto value = call.usize("value");
  if (!value) return reply_refusal(value.error());
  return reply_value(*value);
}
Reply echo_u64(const Call& call) {
  auto value = call.u64("value");
  if (!value) return reply_refusal(value.error());
  return reply_value(*value);
}
// An absent key and a null both read as none, which is answered as "null".
Reply echo_optional_usize(const Call& call) {
  auto value = call.optional_usize("value");
  if (!value) return reply_refusal(value.error());
  return reply_value(*value);
}
// Reads `rel`, then `content`, as a note write does.
Reply two_keys(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  // Reached only once `rel` has been read, so a call lacking both keys is refused for `rel` alone.
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  return reply_null();
}
// Never looks at its call, so no payload can make it fail.
Reply no_keys(const Call&) { return reply_null(); }
// Fails with an `AppError`, the kind of failure that is answered as a record rather than a bare
// string.
Reply not_found(const Call&) { return reply_error(AppError::not_found("Missing.md")); }

// A gate that a test opens: the commands that wait on it finish only then.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  void open() {
    // The flag changes under the mutex, so a waiter that has just found the gate shut cannot miss
    // the notification before it sleeps.
    std::lock_guard lock(mutex);
    opened = true;
    opened_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate covers both a wakeup without cause and a gate opened before anyone waited.
    opened_cv.wait(lock, [this] { return opened; });
  }
};
// Global because a handler is a plain function pointer and cannot carry state. It stays open once
// opened, so a test that needs it shut must shut it first.
Gate gate;

Reply waits_for_gate(const Call&) {
  gate.wait();
  return reply_value(std::string("late"));
}
Reply answers_at_once(const Call&) { return reply_value(std::string("early")); }
// Holds the one request thread for long enough that a synchronous call sent right after it has to
// queue.
Reply slow(const Call&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return reply_value(std::string("slow"));
}
// The quotes and the line break are there to be escaped in the answer.
Reply throws_message(const Call&) { throw std::runtime_error("bad \"line\"\n"); }
// An int is no `std::exception`, so this reaches the dispatcher's catch-all branch.
Reply throws_nothing_said(const Call&) { throw 42; }

// The kinds matter to the tests: `waits` and `at_once` sit on different pools, while `slow` shares
// the request thread with `string`. `print_view_ready` has its own entry because the window rules
// go by the command's name. The dispatcher keeps only a span of this table, which therefore has to
// have static lifetime.
constexpr auto kTestRegistry = std::to_array<CommandEntry>({
    {"string", Kind::Sync, echo<std::string>, "value"},
    {"bool", Kind::Sync, echo<bool>, "value"},
    {"usize", Kind::Sync, echo_usize, "value"},
    {"u64", Kind::Sync, echo_u64, "value"},
    {"i64", Kind::Sync, echo<std::int64_t>, "value"},
    {"strings", Kind::Sync, echo<std::vector<std::string>>, "value"},
    {"theme", Kind::Sync, echo<Theme>, "value"},
    {"outline", Kind::Sync, echo<OutlineEntry>, "value"},
    {"optional_string", Kind::Sync, echo<std::optional<std::string>>, "value"},
    {"optional_usize", Kind::Sync, echo_optional_usize, "value"},
    {"two_keys", Kind::Sync, two_keys, "rel,content"},
    {"no_keys", Kind::Sync, no_keys, ""},
    {"not_found", Kind::Async, not_found, ""},
    {"waits", Kind::Async, waits_for_gate, ""},
    {"at_once", Kind::Blocking, answers_at_once, ""},
    {"slow", Kind::Sync, slow, ""},
    {"throws", Kind::Blocking, throws_message, ""},
    {"throws_int", Kind::Blocking, throws_nothing_said, ""},
    {"print_view_ready", Kind::Async, no_keys, ""},
});

class Dispatch : public test::CommandFixture {
 protected:
  // Each test gets a new dispatcher, so its task numbers start again at 1. The handler given to
  // the shell holds a bare pointer to it, so nothing may be routed after the dispatcher is reset.
  Dispatch() {
    dispatcher_ = std::make_unique<Dispatcher>(app_, kTestRegistry);
    shell_.set_invoke_handler(dispatcher_->handler());
  }

  // Routes a call without waiting; every answer it gets is kept, in arrival order.
  void send(std::string_view command, std::string_view body, std::string_view label = "main") {
    // The body is parsed here, before routing, so `send` is only for bodies that are well formed;
    // a malformed one fails the assertion below.
    auto payload = shell::read_call_body(command, "application/json", body);
    ASSERT_TRUE(std::holds_alternative<shell::Payload>(payload)) << body;
    // Runs on whichever thread answers, perhaps after `send` has returned. That is why it owns a
    // copy of the name and takes the lock before touching the list.
    shell::Responder responder([this, name = std::string(command)](shell::AnswerKind, std::string text) {
      std::lock_guard lock(mutex_);
      answers_.push_back(name + " " + text);
      arrived_.notify_all();
    });
    shell_.route(shell::Request{std::string(command), std::get<shell::Payload>(std::move(payload)),
                                std::string(label), std::move(responder)});
  }
  // Gives up after ten seconds and returns what has come by then, so a missing answer fails the
  // caller's comparison rather than hanging the test. The list is copied under the lock and may
  // hold more than `count` answers.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() >= count; });
    return answers_;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> answers_;
};

// One call and its expected answer. For a refusal the text starts with the command's name and a
// closing backtick, because the shared frame ends just before the name.
struct Row {
  const char* command;
  const char* body;
  bool ok;
  const char* text;  // the answer's value: JSON for a success, the bare string of a refusal
};

// Covers each reader with values it takes and values it refuses, then the cases where the payload
// has no such member at all.
TEST_F(Dispatch, ArgumentReadersAnswerTheirValueOrTheirFramedFailure) {
  // Builds the whole refusal for a missing `value`, in which the command's name appears twice.
  const auto missing = [](const char* command) {
    return "invalid args `value` for command `" + std::string(command) + "`: command " + command +
           " missing required key value";
  };
  const std::string frame = "invalid args `value` for command `";
  // The number rows sit at the limits. 18446744073709551615 is 2^64 - 1, the largest that fits;
  // one more is read as a floating point number and so has the wrong type. A 3.0 is refused
  // although it is whole, while -1 is an integer of the wrong value. For `i64`,
  // 9223372036854775808 is one too large but still reported as an integer. The `outline` rows show
  // a record read from an object in any key order, extra keys ignored, or from an array by
  // position.
  const Row rows[] = {
      {"string", R"({"value":"x"})", true, R"("x")"},
      {"string", R"({"value":""})", true, R"("")"},
      {"string", R"({"other":1,"value":"x","more":[]})", true, R"("x")"},
      {"string", R"({"value":null})", false, "string`: invalid type: null, expected a string"},
      {"string", R"({"value":5})", false, "string`: invalid type: integer `5`, expected a string"},
      {"bool", R"({"value":false})", true, "false"},
      {"bool", R"({"value":"true"})", false, "bool`: invalid type: string \"true\", expected a boolean"},
      {"usize", R"({"value":18446744073709551615})", true, "18446744073709551615"},
      {"usize", R"({"value":3.0})", false, "usize`: invalid type: floating point `3.0`, expected usize"},
      {"usize", R"({"value":-1})", false, "usize`: invalid value: integer `-1`, expected usize"},
      {"usize", R"({"value":18446744073709551616})", false,
       "usize`: invalid type: floating point `1.8446744073709552e+19`, expected usize"},
      {"usize", R"({"value":1e300})", false, "usize`: invalid type: floating point `1e+300`, expected usize"},
      {"usize", R"({"value":0.000001})", false, "usize`: invalid type: floating point `1e-6`, expected usize"},
      {"usize", R"({"value":"3"})", false, "usize`: invalid type: string \"3\", expected usize"},
      {"u64", R"({"value":-1})", false, "u64`: invalid value: integer `-1`, expected u64"},
      {"i64", R"({"value":-9223372036854775808})", true, "-9223372036854775808"},
      {"i64", R"({"value":9223372036854775808})", false,
       "i64`: invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", R"({"value":1e3})", false, "i64`: invalid type: floating point `1000.0`, expected i64"},
      {"strings", R"({"value":["b","a"]})", true, R"(["b","a"])"},
      {"strings", R"({"value":["a",1]})", false, "strings`: invalid type: integer `1`, expected a string"},
      {"strings", R"({"value":"a"})", false, "strings`: invalid type: string \"a\", expected a sequence"},
      {"theme", R"({"value":"dark"})", true, R"("dark")"},
      {"theme", R"({"value":{"light":null}})", true, R"("light")"},
      {"theme", R"({"value":"Dark"})", false,
       "theme`: unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {"theme", R"({"value":5})", false, "theme`: invalid type: integer `5`, expected string or map"},
      {"outline", R"({"value":{"parent":-1,"text":"A","extra":true}})", true, R"({"text":"A","parent":-1})"},
      {"outline", R"({"value":["A",0]})", true, R"({"text":"A","parent":0})"},
      {"outline", R"({"value":{"text":"A"}})", false, "outline`: missing field `parent`"},
      {"optional_string", R"({})", true, "null"},
      {"optional_string", R"({"value":null})", true, "null"},
      {"optional_string", R"({"value":"x"})", true, R"("x")"},
      {"optional_string", R"({"value":5})", false,
       "optional_string`: invalid type: integer `5`, expected a string"},
      {"optional_usize", R"({"value":null})", true, "null"},
      {"optional_usize", R"({"value":-1})", false, "optional_usize`: invalid value: integer `-1`, expected usize"},
      {"no_keys", R"([1,2])", true, "null"},
  };
  for (const Row& row : rows) {
    const Answer answer = call(row.command, row.body);
    // A success is compared as JSON text directly. A refusal is plain text, so it is framed and
    // then encoded, which escapes quotes such as those around "true".
    const std::string expected = row.ok ? row.text : json::to_compact(frame + row.text);
    EXPECT_EQ(answer.kind, row.ok ? shell::AnswerKind::Ok : shell::AnswerKind::Error) << row.command << row.body;
    EXPECT_EQ(answer.json_text, expected) << row.command << " " << row.body;
  }

  // An absent key, an argument value that is no object, and no body at all read alike.
  for (const char* body : {"{}", "[\"x\"]", "\"value\"", ""}) {
    EXPECT_EQ(call("string", body).json_text, json::to_compact(missing("string"))) << body;
  }
  // Only the first failing argument is named.
  EXPECT_EQ(call("two_keys", "{}").json_text,
            R"("invalid args `rel` for command `two_keys`: command two_keys missing required key rel")");
  // With `rel` readable, the refusal moves on to the next key.
  EXPECT_EQ(call("two_keys", R"({"rel":"a.md"})").json_text,
            R"("invalid args `content` for command `two_keys`: command two_keys missing required key content")");
  // A bytes body fails the first payload argument; a command without any still runs.
  EXPECT_EQ(shell_.call("main", "two_keys", "\x01\x02", "application/octet-stream").json_text,
            R"("invalid args `rel` for command `two_keys`: command two_keys expected a value for key rel but the IPC call used a bytes payload")");
  // The bytes payload is refused only when an argument is looked up, and this command looks none
  // up.
  const Answer no_args = shell_.call("main", "no_keys", "\x01", "application/octet-stream");
  EXPECT_EQ(no_args.kind, shell::AnswerKind::Ok);
  EXPECT_EQ(no_args.json_text, "null");
}

// Tells apart two errors: a command that ran and failed, answered as a record, and a name that
// matched nothing, answered as a bare string.
TEST_F(Dispatch, CommandFailuresAreRecordsAndNamesMatchExactly) {
  const Answer failed = call("not_found");
  EXPECT_EQ(failed.kind, shell::AnswerKind::Error);
  EXPECT_EQ(failed.json_text, R"({"kind":"not_found","message":"not found: Missing.md"})");

  // Near misses of `string`: another letter case, spaces around it, a missing letter and a tab.
  // The body is one that `string` would accept, so only the name can be the cause.
  for (const char* name : {"String", " string", "string ", "strin", "string\t"}) {
    const Answer answer = call(name, R"({"value":"x"})");
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
    EXPECT_EQ(answer.json_text, json::to_compact("Command " + std::string(name) + " not found")) << name;
  }
}

TEST_F(Dispatch, EveryCallIsAnsweredOnceWhateverItsBodyOrKind) {
  const Answer malformed = call("string", R"({"value": [1,)");
  // Only the start is compared, since the rest is the parser's own detail.
  EXPECT_TRUE(malformed.json_text.starts_with(R"("invalid JSON payload for command `string`: )")) << malformed.json_text;
  // One byte over the limit.
  EXPECT_EQ(call("string", std::string(shell::kMaxCallBytes + 1, ' ')).json_text,
            R"("the call's payload is larger than 64 MiB")");

  // Calls of every kind and outcome at once: each gets one answer, none is dropped.
  const char* const mix[][2] = {{"string", R"({"value":"x"})"}, {"string", "{}"},  {"at_once", "{}"},
                                {"throws", "{}"},               {"not_found", "{}"}, {"nope", "{}"},
                                {"print_view_ready", "{}"}};
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& [command, body] : mix) send(command, body);
  }
  // 20 rounds of 7 calls make 140 answers. That includes `nope`, which the dispatcher declines,
  // and `print_view_ready`, which is refused because `send` uses the window `main` by default.
  const std::size_t expected = kRounds * std::size(mix);
  EXPECT_EQ(wait_for(expected).size(), expected);
  // The destructor joins the pools, so a second answer from any command would be in the list by
  // now; the count is therefore compared again.
  dispatcher_.reset();  // every running command has finished
  std::lock_guard lock(mutex_);
  EXPECT_EQ(answers_.size(), expected);
  // The count alone would not be enough, as a text for a dropped call would be counted like any
  // other answer.
  for (const std::string& answer : answers_) EXPECT_EQ(answer.find(shell::kDroppedText), std::string::npos) << answer;
}

TEST_F(Dispatch, AsynchronousCallsAnswerInTheOrderTheyFinish) {
  // Shut again in case an earlier run in this process left it open. No command is waiting yet, so
  // the lock is not needed.
  gate.opened = false;
  send("waits", "{}");
  send("at_once", "{}");
  // `waits` was sent first but cannot answer while the gate is shut, so the one answer has to be
  // from the other pool.
  EXPECT_EQ(wait_for(1), std::vector<std::string>{R"(at_once "early")"});
  gate.open();
  EXPECT_EQ(wait_for(2), (std::vector<std::string>{R"(at_once "early")", R"(waits "late")"}));

  // Synchronous calls keep their delivery order, a slow one first.
  send("slow", "{}");
  // Sent while `slow` still holds the request thread. On a pool with several threads this one
  // would answer first.
  send("string", R"({"value":"quick"})");
  // The list is never cleared, so the two earlier answers are expected again in front.
  EXPECT_EQ(wait_for(4), (std::vector<std::string>{R"(at_once "early")", R"(waits "late")", R"(slow "slow")",
                                                   R"(string "quick")"}));
}

TEST_F(Dispatch, AThrowingCommandAnswersATaskFailureAndTheBridgeGoesOn) {
  // Checks that the failure is a record of kind "other" and gives its message with the JSON
  // encoding of the record undone.
  const auto message_of = [](const Answer& answer) {
    EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
    const nlohmann::json record = nlohmann::json::parse(answer.json_text);
    EXPECT_EQ(record["kind"], "other");
    return record["message"].get<std::string>();
  };
  // The backslashes belong to the message itself: the thrown text was quoted as JSON inside it,
  // and parsing the record removes only the outer layer. The number is 1 because this is the new
  // dispatcher's first call.
  EXPECT_EQ(message_of(call("throws")), R"(task 1 panicked with message "bad \"line\"\n")");
  // The counter moved on by one, and without a message the text ends after "panicked".
  EXPECT_EQ(message_of(call("throws_int")), "task 2 panicked");
  EXPECT_EQ(call("string", R"({"value":"still here"})").json_text, R"("still here")");
}

// The rule is tried from both sides: a command kept from `main`, and one kept from `print`.
TEST_F(Dispatch, ACallFromAWindowThatMayNotMakeItIsRefusedBeforeItRuns) {
  EXPECT_EQ(call("print_view_ready", "{}", "main").json_text,
            R"("command `print_view_ready` is not allowed from the window `main`")");
  // The same command from its permitted window; "null" is its handler's own reply, so it did run.
  EXPECT_EQ(call("print_view_ready", "{}", "print").json_text, "null");
  EXPECT_EQ(call("string", R"({"value":"x"})", "print").json_text,
            R"("command `string` is not allowed from the window `print`")");
  // A name that is not registered is declined first, whichever window sent it.
  EXPECT_EQ(call("nope", "{}", "print").json_text, R"("Command nope not found")");
}

}  // namespace
}  // namespace tamsel::commands
