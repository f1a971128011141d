/*
 * Answers the page's picture commands by reading the arguments, calling the code for assets or
 * documents and turning its result into a reply. Two kinds of failure are kept apart: an argument
 * that cannot be read goes back through reply_refusal, a later failure through reply_error. The
 * asset commands look for the open vault only after reading their arguments, so a bad argument is
 * reported even when no vault is open. The other commands work on a path or source and need no
 * vault.
 */
#include "commands/image_commands.h"

#include "commands/dialogs.h"
#include "documents/image_sources.h"
#include "documents/open_image.h"
#include "platform/file_io.h"
#include "vault_store/assets.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

Reply save_image_asset(const Call& call) {
  auto data = call.arg<std::string>("data");
  if (!data) return reply_refusal(data.error());
  auto extension = call.arg<std::string>("extension");
  if (!extension) return reply_refusal(extension.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The data goes on as the text the page sent; decoding it and checking its size and type are
  // left to write_image_file.
  Result<fs::path> written = assets::write_image_file(assets::assets_dir(*root), *data, *extension);
  if (!written) return reply_error(written.error());
  return reply_value(written->string());
}

Reply list_unused_assets(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The clock's time is passed along because an asset written just now is not offered as unused
  // yet.
  return reply(assets::find_unused_assets(*root, call.app().services().clock.now_ms()));
}

Reply trash_assets(const Call& call) {
  auto names = call.arg<std::vector<std::string>>("names");
  if (!names) return reply_refusal(names.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(assets::trash_unused_assets(*root, *names, call.app().services().clock));
}

Reply open_local_image(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  return reply(documents::open_local_image(*path));
}

Reply read_image(const Call& call) {
  auto source = call.arg<std::string>("source");
  if (!source) return reply_refusal(source.error());
  Result<documents::LoadedImage> image = documents::load_image(*source);
  if (!image) return reply_error(image.error());
  return reply_value(documents::image_data_url(*image));
}

Reply save_image_as(const Call& call) {
  auto source = call.arg<std::string>("source");
  if (!source) return reply_refusal(source.error());
  // Loaded first, so that nothing is asked of the user for a source that is no image.
  Result<documents::LoadedImage> image = documents::load_image(*source);
  if (!image) return reply_error(image.error());
  const std::optional<std::string> location = save_dialog_blocking(call.app(), image->name);
  // Cancelling is an ordinary outcome, so it is answered with null and not with an error.
  if (!location) return reply_null();
  // The dialog may give a URL instead of a path; one that names no local file ends here, before
  // anything is written.
  Result<fs::path> target = dialog_location_to_path(*location);
  if (!target) return reply_error(target.error());
  if (Result<void> written = platform::write_file_atomic(*target, image->bytes); !written) {
    return reply_error(written.error());
  }
  return reply_value(target->string());
}

}  // namespace tamsel::commands
