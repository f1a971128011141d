#include "commands/template_commands.h"

#include <string>
#include <vector>

#include "documents/reveal.h"
#include "platform/fs.h"
#include "vault_store/app_data.h"
#include "vault_store/templates.h"

namespace tamsel::commands {

Reply list_templates(const Call& call) {
  // The page offers no templates rather than an error before a vault is open.
  auto root = call.state().vault_root();
  if (!root) return reply_value(std::vector<std::string>());
  return reply_value(templates::list_template_names(*root));
}

Reply read_template(const Call& call) {
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(templates::read_template_file(*root, *name));
}

Reply write_template(const Call& call) {
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(templates::write_template_file(*root, *name, *content));
}

Reply reveal_templates(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // Not created here: a folder the user deleted stays deleted until the vault is opened.
  auto folder = platform::canonical_path(templates::templates_dir(*root));
  if (!folder) return reply_error(AppError::other("reveal: " + folder.error().payload()));
  // The file manager shows the templates folder inside `.tamsel`.
  const auto& reveal = call.app().services().reveal;
  const Result<void> shown = reveal ? reveal(*folder) : documents::show_in_file_manager(*folder);
  if (!shown) return reply_error(AppError::other("reveal: " + shown.error().payload()));
  return reply_null();
}

Reply read_app_data(const Call& call) {
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(app_data::read_app_data_file(*root, *name));
}

Reply write_app_data(const Call& call) {
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(app_data::write_app_data_file(*root, *name, *content));
}

}  // namespace tamsel::commands
