#include "commands/upload_commands.h"

#include <exception>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "documents/upload.h"
#include "records/settings_records.h"
#include "user_folder/settings_store.h"

namespace tamsel::commands {

namespace {

SettingsStore& store(const Call& call) { return call.app().services().settings; }

// The command line this call may run: see the header.
Result<std::string> chosen_command(const Call& call, const std::optional<std::string>& sent,
                                   const ImageUpload& saved) {
  if (sent && call.window_label() == "settings" && unicode::trim(*sent) == unicode::trim(saved.command)) {
    return *sent;
  }
  if (saved.mode == ImageUploadMode::Custom) return saved.command;
  return fail(AppError::invalid_input("upload service is off"));
}

}  // namespace

Reply get_image_upload(const Call& call) { return reply_value(store(call).load_config().imageUpload); }

Reply set_image_upload(const Call& call) {
  auto upload = call.arg<ImageUpload>("upload");
  if (!upload) return reply_refusal(upload.error());
  ImageUpload trimmed{upload->mode, std::string(unicode::trim(upload->command))};
  // A command line is saved only where the user types it; another page may change the mode
  // (the window rules keep it from choosing the custom one) and the saved line stays.
  if (call.window_label() != "settings") trimmed.command = store(call).load_config().imageUpload.command;
  return reply(store(call).set_image_upload(trimmed));
}

Reply upload_image(const Call& call) {
  auto data = call.arg<std::string>("data");
  if (!data) return reply_refusal(data.error());
  auto extension = call.arg<std::string>("extension");
  if (!extension) return reply_refusal(extension.error());
  auto command = call.arg<std::optional<std::string>>("command");
  if (!command) return reply_refusal(command.error());

  auto chosen = chosen_command(call, *command, store(call).load_config().imageUpload);
  if (!chosen) return reply_error(chosen.error());
  const upload::UploadOptions options{call.app().services().env};
  try {
    return reply(upload::run_upload_command(*data, *extension, *chosen, options));
  } catch (const std::exception& e) {
    return reply_error(AppError::network(std::string("upload task failed: ") + e.what()));
  }
}

}  // namespace tamsel::commands
