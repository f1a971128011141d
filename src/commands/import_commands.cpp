/*
 * Passes the import dialog's requests on to the folder dialog and the import code, and turns the
 * results into replies. Listing sources and importing need an open vault; choosing a folder does
 * not. Nothing is remembered between choosing and importing, so import_library takes the path as
 * an argument again.
 */
#include "commands/import_commands.h"

#include <optional>
#include <string>

#include "base/unicode.h"
#include "commands/dialogs.h"
#include "documents/import/folder_import.h"
#include "documents/import/import_sources.h"
#include "records/enums.h"
#include "records/import_records.h"
#include "records/vault_records.h"

namespace tamsel::commands {

Reply import_sources(const Call& call) {
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply_value(documents::discover_external_vaults(*root, call.app().services().env));
}

Reply choose_import_folder(const Call& call) {
  const std::optional<std::string> location = folder_dialog_blocking(call.app());
  if (!location) return reply_null();
  // A place that is no local folder (a network location) is answered as no choice.
  auto folder = dialog_location_to_path(*location);
  if (!folder) return reply_null();
  // A folder's name may hold bytes that are not UTF-8, which a JSON reply cannot carry. A repaired
  // path may differ from the real one.
  return reply_value(unicode::repair_utf8(folder->string()));
}

Reply import_library(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto kind = call.arg<SourceKind>("kind");
  if (!kind) return reply_refusal(kind.error());
  auto root = call.state().vault_root();
  if (!root) return reply_error(root.error());
  return reply(documents::import_folder(*root, *path, *kind));
}

}  // namespace tamsel::commands
