// One call of the page to the back end: a command name, one argument value (JSON, or raw
// bytes when the page sent bytes), the label of the calling window, and the responder
// that answers it.
//
// A Responder answers exactly once. It is move-only and consumed by its answer; one that is
// dropped unanswered answers the failure kDroppedText itself, so a page never waits for a
// call that went nowhere. Answers may be given from any thread: the shell behind the
// responder carries them back to the web view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/json_text.h"

namespace tamsel::shell {

// The largest body a call may carry.
inline constexpr std::size_t kMaxCallBytes = 64u * 1024u * 1024u;

inline constexpr std::string_view kDroppedText = "the command ended without answering";

// How an answer reached the page: Ok carries the result's JSON text; Error a JSON value
// (an error record {"kind","message"} or a bare JSON string) as JSON text.
enum class AnswerKind : std::uint8_t { Ok, Error };

class Responder {
 public:
  using Sink = std::function<void(AnswerKind kind, std::string json_text)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::make_unique<Sink>(std::move(sink))) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // The result as JSON text ("null" for none).
  void succeed(std::string json_text) &&;
  // A failure value as JSON text: an error record, or a JSON string.
  void fail_value(std::string json_text) &&;
  // A failure of the shell's own layer: the text as a bare JSON string.
  void fail_text(std::string_view text) &&;

  bool answered() const { return sink_ == nullptr; }

 private:
  void answer(AnswerKind kind, std::string json_text);
  std::unique_ptr<Sink> sink_;
};

// Raw bytes sent by the page instead of a JSON value.
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<json::Node, Bytes>;

struct Request {
  std::string command;
  Payload payload;
  // The label of the window whose web view the call arrived on: the shell sets it from
  // the view, never from anything the page sent.
  std::string window_label;
  Responder responder;
};

// The application's command handler: takes the request and answers it (now or later),
// giving true; or gives false, without answering, for a name it does not know.
using InvokeHandler = std::function<bool(Request& request)>;

// Reads a call's body: bytes when the page said so (Content-Type
// "application/octet-stream"), else JSON text. A malformed JSON body fails with
// "invalid JSON payload for command `{}`: {}" and the reader's text.
std::variant<Payload, std::string> read_call_body(std::string_view command, std::string_view content_type,
                                                  std::string_view body);

// "Command {} not found"
std::string command_not_found_text(std::string_view command);

}  // namespace tamsel::shell
