#include "shell/ipc.h"

#include "records/json_writer.h"

namespace tamsel::shell {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) std::move(*this).fail_text(kDroppedText);
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) std::move(*this).fail_text(kDroppedText);
}

void Responder::answer(AnswerKind kind, std::string json_text) {
  if (!sink_) return;
  // Taken out first, so that the answer is given once even if the sink answers again.
  const std::unique_ptr<Sink> sink = std::move(sink_);
  (*sink)(kind, std::move(json_text));
}

void Responder::succeed(std::string json_text) && { answer(AnswerKind::Ok, std::move(json_text)); }

void Responder::fail_value(std::string json_text) && { answer(AnswerKind::Error, std::move(json_text)); }

void Responder::fail_text(std::string_view text) && {
  std::string out;
  json::append_string(out, text);
  answer(AnswerKind::Error, std::move(out));
}

std::variant<Payload, std::string> read_call_body(std::string_view command, std::string_view content_type,
                                                  std::string_view body) {
  // Parameters such as "; charset=utf-8" do not change the kind.
  const std::string_view type = content_type.substr(0, content_type.find(';'));
  if (type == "application/octet-stream") {
    return Payload(Bytes(body.begin(), body.end()));
  }
  // An empty body is a call without arguments.
  if (body.empty()) return Payload(json::Node{});
  auto node = json::parse_text(body);
  if (!node) {
    return "invalid JSON payload for command `" + std::string(command) + "`: " + node.error().text();
  }
  return Payload(std::move(*node));
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace tamsel::shell
