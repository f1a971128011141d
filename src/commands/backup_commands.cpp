/*
 * Checks a backup folder against the open vault, saves it in the settings or starts a run, and
 * answers with the backup status read afterwards. The check comes before the save, so a refused
 * folder leaves the stored one as it was. Revealing the folder works from the settings alone and
 * needs no vault.
 */
#include "commands/backup_commands.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "backup/archive.h"
#include "backup/status.h"
#include "base/unicode.h"
#include "commands/dialogs.h"
#include "platform/fs.h"
#include "shell/backups.h"

namespace tamsel::commands {

namespace fs = std::filesystem;

Reply get_backup(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply_value(backup_status(call.app(), *root));
}

Reply set_backup_folder(const Call& call) {
  // A missing key and null both give an empty inner optional, which clears the folder; only a
  // value of another type is refused.
  auto folder = call.arg<std::optional<std::string>>("folder");
  if (!folder) return reply_refusal(folder.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // Clearing needs no check; a folder is stored as the text given, not made canonical.
  if (*folder) {
    if (auto checked = backup::check_backup_folder(*root, fs::path(**folder)); !checked) {
      return reply_error(checked.error());
    }
  }
  if (auto saved = call.app().services().settings.set_backup_folder(*folder); !saved) return reply_error(saved.error());
  return reply_value(backup_status(call.app(), *root));
}

Reply choose_backup_folder(const Call& call) {
  // The dialog comes first, also before the open vault is looked up.
  const std::optional<std::string> location = folder_dialog_blocking(call.app());
  // A cancelled dialog is no error: the answer is null and the settings stay untouched.
  if (!location) return reply_null();
  auto folder = dialog_location_to_path(*location);
  if (!folder) return reply_error(folder.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  if (auto checked = backup::check_backup_folder(*root, *folder); !checked) return reply_error(checked.error());
  // A path can hold bytes that are not UTF-8. The check runs on the path as picked, while the
  // settings get text repaired to valid UTF-8.
  if (auto saved = call.app().services().settings.set_backup_folder(unicode::repair_utf8(folder->string())); !saved) {
    return reply_error(saved.error());
  }
  return reply_value(backup_status(call.app(), *root));
}

Reply run_backup_now(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  // The record is used only for its error here; a finished run reaches the page as the last entry
  // of the status.
  if (auto record = run_backup(call.app(), *root); !record) return reply_error(record.error());
  return reply_value(backup_status(call.app(), *root));
}

Reply reveal_backup_folder(const Call& call) {
  const AppConfig config = call.app().services().settings.load_config();
  if (!config.backup.folder) return reply_error(AppError::not_found("backup folder"));
  const fs::path folder(*config.backup.folder);
  const Result<platform::FileStatus> st = platform::status(folder, platform::Follow::yes);
  if (!st) return reply_error(AppError::other(st.error().payload()));
  // A folder that is not there counts as a successful status with exists false, so the system's
  // "no such file" error is made by hand.
  if (!st->exists) return reply_error(AppError::other(AppError::io_errno(ENOENT).payload()));
  call.app().shell().open_external(folder.string());
  return reply_null();
}

}  // namespace tamsel::commands
