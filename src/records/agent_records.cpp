/*
 * Turns agent events, sessions and pages of events into compact JSON and back. Session and
 * EventsPage rely wholly on their declared fields, while Event has its own codec: reading finds
 * `kind` first and then reads the same object again as the chosen variant, and writing puts `kind`
 * before the variant's members. The order of the variant's alternatives ties the two directions
 * together, since kKindNames and the numbers given to read_alternative both follow it.
 */
#include "records/agent_records.h"

#include <array>
#include <type_traits>

namespace tamsel {

namespace {

// The kind names, in the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kKindNames = {"claim", "write", "call", "status"};

}  // namespace

std::int64_t Event::at() const {
  return std::visit([](const auto& e) { return e.at; }, data);
}

// The lambda names its return type because it would otherwise return a copy, and the reference
// handed out would dangle. The result lives only as long as this event's data is unchanged.
const std::string& Event::agent() const {
  return std::visit([](const auto& e) -> const std::string& { return e.agent; }, data);
}

// An Event holding a Call has index 2, which gives "call". A new or moved alternative needs the
// same change in kKindNames and in Codec<Event>::read.
std::string_view Event::kind() const { return kKindNames[data.index()]; }

std::string serialize_event(const Event& event) { return json::to_compact(event); }

json::ReadResult<Event> deserialize_event(std::string_view text) { return json::read_text<Event>(text); }

std::string serialize_session(const Session& session) { return json::to_compact(session); }

json::ReadResult<Session> deserialize_session(std::string_view text) { return json::read_text<Session>(text); }

std::string events_page_to_json(const EventsPage& page) { return json::to_compact(page); }

}  // namespace tamsel

namespace tamsel::json {

namespace {

// Reads the members of one variant from the event's object; `kind` is not among the
// variant's declared members, so the record reader skips it like any other stranger.
template <std::size_t I>
ReadResult<Event> read_alternative(const Node& node) {
  using Alternative = std::variant_alternative_t<I, decltype(Event::data)>;
  auto v = detail::read_record<Alternative>(node);
  if (!v) return std::unexpected(v.error());
  return Event{std::move(*v)};
}

// Writes the members into an object the caller has already begun, which lets `kind` stand before
// them. The comma fold runs from left to right, so the order in RecordTraits is the order in the
// text.
template <class T>
void write_members(Writer& w, const T& record) {
  std::apply(
      [&](const auto&... f) {
        ((w.key(f.name), Codec<typename std::decay_t<decltype(f)>::Type>::write(w, record.*(f.member))), ...);
      },
      RecordTraits<T>::fields);
}

}  // namespace

ReadResult<Event> Codec<Event>::read(const Node& node) {
  if (node.type != Type::Object) return std::unexpected(invalid_type(node, "internally tagged enum Event"));
  const Member* kind = nullptr;
  // The scan goes on after the first match so that a second `kind` is noticed; the record reader
  // skips that name and would let it pass.
  for (const Member& m : node.members) {
    if (m.name != "kind") continue;
    if (kind != nullptr) return std::unexpected(detail::duplicate_field(m));
    kind = &m;
  }
  if (kind == nullptr) return std::unexpected(detail::missing_field(node, "kind"));
  if (kind->value.type != Type::String) return std::unexpected(invalid_type(kind->value, "variant identifier"));
  const std::string_view name = kind->value.string;
  if (name == kKindNames[0]) return read_alternative<0>(node);
  if (name == kKindNames[1]) return read_alternative<1>(node);
  if (name == kKindNames[2]) return read_alternative<2>(node);
  if (name == kKindNames[3]) return read_alternative<3>(node);
  return std::unexpected(ReadError{unknown_variant_message(name, kKindNames), kind->value.end});
}

void Codec<Event>::write(Writer& w, const Event& event) {
  w.begin_object();
  w.key("kind");
  w.string(event.kind());
  std::visit([&](const auto& e) { write_members(w, e); }, event.data);
  w.end_object();
}

// `kind` can be added last here, because a nlohmann::json object keeps its keys sorted by name,
// not in order of insertion.
nlohmann::json Codec<Event>::to_value(const Event& event) {
  nlohmann::json out = std::visit([](const auto& e) { return detail::record_to_value(e); }, event.data);
  out["kind"] = std::string(event.kind());
  return out;
}

}  // namespace tamsel::json
