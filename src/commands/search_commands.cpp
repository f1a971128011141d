#include "commands/search_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "search/note_texts.h"
#include "search/search.h"
#include "search/vault_search.h"

namespace tamsel::commands {

namespace {

std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

Reply search_notes(const Call& call) {
  auto query = call.arg<std::string>("query");
  if (!query) return reply_refusal(query.error());
  auto limit = call.optional_usize("limit");
  if (!limit) return reply_refusal(limit.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // A given limit is taken as it is, 0 and values far above the number of notes included.
  return reply(run_text_search(*root, *query, limit->value_or(kDefaultSearchHits), call.state().note_texts()));
}

Reply search_vault(const Call& call) {
  auto query = call.arg<std::string>("query");
  if (!query) return reply_refusal(query.error());
  auto folder = call.arg<std::optional<std::string>>("folder");
  if (!folder) return reply_refusal(folder.error());
  auto tag = call.arg<std::optional<std::string>>("tag");
  if (!tag) return reply_refusal(tag.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // Empty or decorated filters are passed on as sent: the search decides what they mean.
  return reply(run_vault_search(*root, *query, as_view(*folder), as_view(*tag), call.app().services().clock,
                                call.state().note_texts()));
}

}  // namespace tamsel::commands
