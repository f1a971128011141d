/*
 * Builds the JSON for failed commands and for deep links, whose members after `kind` depend on the
 * link's variant.
 */
#include "records/vault_records.h"


namespace tamsel {

nlohmann::json app_error_to_value(const AppError& err) {
  return nlohmann::json{{"kind", std::string(err.kind_string())}, {"message", err.message()}};
}

}  // namespace tamsel

namespace tamsel::json {

void Codec<OpenLink>::write(Writer& w, const OpenLink& link) {
  w.begin_object();
  w.key("kind");
  switch (link.kind) {
    case OpenLink::Kind::Note:
      w.string("note");
      w.key("rel");
      w.string(link.rel);
      w.key("text");
      // The key is already written, so an absent text must still produce a value: null.
      Codec<std::optional<std::string>>::write(w, link.text);
      break;
    case OpenLink::Kind::Folder:
      w.string("folder");
      w.key("rel");
      w.string(link.rel);
      break;
    case OpenLink::Kind::Search:
      w.string("search");
      w.key("query");
      w.string(link.query);
      break;
    case OpenLink::Kind::Invalid:
      w.string("invalid");
      w.key("reason");
      w.string(link.reason);
      break;
  }
  w.end_object();
}

// Parses the text that write produces, so both forms keep the same members; nlohmann::json sorts
// object keys, so the written order is not kept.
nlohmann::json Codec<OpenLink>::to_value(const OpenLink& link) {
  Writer w;
  write(w, link);
  return nlohmann::json::parse(w.text());
}

}  // namespace tamsel::json
