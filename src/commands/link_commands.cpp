/*
 * Answers requests about links and tags in the same steps each time: decode the arguments, fetch
 * the open vault's root, run one analysis or rewrite on it, and turn the result into a reply. The
 * first step that fails ends the request, so a bad argument is reported before a closed vault.
 * Argument failures go through reply_refusal and vault failures through reply_error, which reach
 * the page in different forms. Nothing is kept here between calls.
 */
#include "commands/link_commands.h"

#include <cstdint>
#include <string>

#include "links/backlinks.h"
#include "links/graph.h"
#include "links/mentions.h"
#include "markdown/tags.h"

namespace tamsel::commands {

Reply note_backlinks(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(collect_backlinks(*root, *rel));
}

Reply unlinked_mentions(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(find_unlinked_mentions(*root, *rel));
}

Reply link_mention(const Call& call) {
  auto rel = call.arg<std::string>("rel");
  if (!rel) return reply_refusal(rel.error());
  auto line = call.usize("line");
  if (!line) return reply_refusal(line.error());
  auto text = call.arg<std::string>("text");
  if (!text) return reply_refusal(text.error());
  auto target = call.arg<std::string>("target");
  if (!target) return reply_refusal(target.error());
  auto href = call.arg<std::string>("href");
  if (!href) return reply_refusal(href.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(convert_mention_to_link(*root, *rel, *line, *text, *target, *href, call.app().services().clock));
}

Reply link_graph(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The graph arrives as finished JSON text, so it becomes the reply as it stands; reply() would
  // encode the string again and the page would get a quoted text instead of an object.
  Result<std::string> graph = link_graph_json(*root);
  if (!graph) return reply_error(graph.error());
  return std::move(*graph);
}

Reply list_tags(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(count_tags(*root));
}

Reply notes_with_tag(const Call& call) {
  auto tag = call.arg<std::string>("tag");
  if (!tag) return reply_refusal(tag.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(find_notes_with_tag(*root, *tag));
}

}  // namespace tamsel::commands
