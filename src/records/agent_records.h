// The records kept about agents: `Event` (one line of a vault's agent log: a claim, a
// note write, a tool call or a status line), `Session` (one running agent connection, the
// content of its session file) and `EventsPage` (one page of the log for the activity
// feed). All are written as compact JSON with their members in declared order; an Event
// carries its variant as a `kind` member written first.
//
// Reading is strict about what the log's readers rely on: `kind` exactly once and one of
// the four names, each declared member at most once, required members present, exact
// JSON types (integers without fraction or exponent). Members a record does not declare
// are skipped, so a line written by a newer program still reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_codec.h"

namespace tamsel {

// The four variants of an Event. They stand outside Event itself so that their default
// member values are complete where Event's variant needs them.
namespace agent_event {

// An agent claimed the task `title` in note `rel`.
struct Claim {
  std::int64_t at = 0;
  std::string agent;
  std::string rel;
  std::string title;
  friend bool operator==(const Claim&, const Claim&) = default;
};
// An agent wrote note `rel`; `before` names the history snapshot holding the replaced
// text, absent when that text was empty.
struct Write {
  std::int64_t at = 0;
  std::string agent;
  std::string rel;
  std::optional<std::int64_t> before;
  friend bool operator==(const Write&, const Write&) = default;
};
// An agent called `tool`; `rel` is the call's `path` argument when it was a string.
struct Call {
  std::int64_t at = 0;
  std::string agent;
  std::string tool;
  std::optional<std::string> rel;
  bool ok = false;
  friend bool operator==(const Call&, const Call&) = default;
};
// An agent set its status line.
struct Status {
  std::int64_t at = 0;
  std::string agent;
  std::string text;
  friend bool operator==(const Status&, const Status&) = default;
};

}  // namespace agent_event

struct Event {
  using Claim = agent_event::Claim;
  using Write = agent_event::Write;
  using Call = agent_event::Call;
  using Status = agent_event::Status;

  std::variant<Claim, Write, Call, Status> data;

  // The members every variant has.
  std::int64_t at() const;
  const std::string& agent() const;
  // The variant's `kind` name: "claim", "write", "call" or "status".
  std::string_view kind() const;

  friend bool operator==(const Event&, const Event&) = default;
};

struct Session {
  std::uint32_t pid = 0;
  std::string vault;
  std::string client;
  std::uint64_t startedMs = 0;
  friend bool operator==(const Session&, const Session&) = default;
};

struct EventsPage {
  std::vector<Event> events;
  std::uint64_t offset = 0;
  friend bool operator==(const EventsPage&, const EventsPage&) = default;
};

// The compact text of one event: one line of the log without its line end.
std::string serialize_event(const Event& event);
// The event one whole text holds (white space may surround the object).
json::ReadResult<Event> deserialize_event(std::string_view text);

// The compact text of one session: the whole content of its session file.
std::string serialize_session(const Session& session);
json::ReadResult<Session> deserialize_session(std::string_view text);

// The answer text of a page of the log: {"events":[...],"offset":N}.
std::string events_page_to_json(const EventsPage& page);

}  // namespace tamsel

namespace tamsel::json {

template <>
struct RecordTraits<Event::Claim> {
  static constexpr std::string_view name = "Claim";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("at", &Event::Claim::at), field("agent", &Event::Claim::agent),
                                            field("rel", &Event::Claim::rel), field("title", &Event::Claim::title)};
};
template <>
struct RecordTraits<Event::Write> {
  static constexpr std::string_view name = "Write";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("at", &Event::Write::at), field("agent", &Event::Write::agent),
                                            field("rel", &Event::Write::rel), field("before", &Event::Write::before)};
};
template <>
struct RecordTraits<Event::Call> {
  static constexpr std::string_view name = "Call";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("at", &Event::Call::at), field("agent", &Event::Call::agent), field("tool", &Event::Call::tool),
                 field("rel", &Event::Call::rel), field("ok", &Event::Call::ok)};
};
template <>
struct RecordTraits<Event::Status> {
  static constexpr std::string_view name = "Status";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("at", &Event::Status::at), field("agent", &Event::Status::agent),
                                            field("text", &Event::Status::text)};
};

// Event is a union: `kind` first, then the members of its variant.
template <>
struct Codec<Event> {
  static ReadResult<Event> read(const Node& node);
  static void write(Writer& w, const Event& event);
  static nlohmann::json to_value(const Event& event);
};

template <>
struct RecordTraits<Session> {
  static constexpr std::string_view name = "Session";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("pid", &Session::pid), field("vault", &Session::vault),
                                            field("client", &Session::client),
                                            field("startedMs", &Session::startedMs)};
};

template <>
struct RecordTraits<EventsPage> {
  static constexpr std::string_view name = "EventsPage";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("events", &EventsPage::events), field("offset", &EventsPage::offset)};
};

}  // namespace tamsel::json
