/*
 * Turns page requests about Markdown files into calls on the documents and assets code and packs
 * each result or error into a Reply. An argument that does not decode ends in reply_refusal before
 * any file is looked at, while a failure of the work itself comes back through reply_error.
 * Handlers that work on one note give the page's spelling of the path to check_external_authorized
 * and from then on use the path it returns. The set of authorised files outlives a call: choosing,
 * re-authorising and following a link can add to it, renaming moves an entry and trashing drops
 * one.
 */
#include "commands/external_commands.h"

#include "commands/dialogs.h"
#include "documents/exported_files.h"
#include "documents/outside_notes.h"
#include "vault_store/assets.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

Reply choose_external_notes(const Call& call) {
  const std::optional<std::vector<std::string>> chosen = markdown_file_dialog_blocking(call.app());
  std::vector<ExternalNote> notes;
  // A dismissed dialog answers with an empty list, so the page need not tell it from choosing
  // nothing.
  if (!chosen) return reply_value(notes);
  for (const std::string& location : *chosen) {
    Result<fs::path> path = dialog_location_to_path(location);
    if (!path) return reply_error(path.error());
    Result<ExternalNote> note = authorize_external_path(call.app(), *path);
    // One bad file ends the whole call. Files earlier in the list have been through
    // authorize_external_path by then, and nothing here takes that back.
    if (!note) return reply_error(note.error());
    notes.push_back(std::move(*note));
  }
  return reply_value(notes);
}

Reply authorize_external_notes(const Call& call) {
  auto paths = call.arg<std::vector<std::string>>("paths");
  if (!paths) return reply_refusal(paths.error());
  std::vector<ExternalNote> notes;
  for (const std::string& path : *paths) {
    // Unlike the dialog, a path that fails is left out without an error, so one vanished file does
    // not cost the page the others. Order and repeated paths are kept.
    if (Result<ExternalNote> note = reauthorize_external_path(call.app(), path)) notes.push_back(std::move(*note));
  }
  return reply_value(notes);
}

Reply take_opened_external_notes(const Call& call) { return reply_value(call.state().take_opened_files()); }

Reply read_external_note(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  return reply(documents::read_outside_note(*note));
}

Reply write_external_note(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  return reply(documents::write_outside_note(*note, *content));
}

Reply rename_external_note(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto name = call.arg<std::string>("name");
  if (!name) return reply_refusal(name.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  Result<fs::path> renamed = documents::rename_outside_note(*note, *name);
  if (!renamed) return reply_error(renamed.error());
  // Skipped when the rename left the file where it was; otherwise the authorisation has to follow
  // the file to its new path.
  if (*renamed != *note) move_external_note(call.app(), *note, *renamed);
  // Built from the path really used, which may differ from the requested name: asking for "b"
  // beside b.md and "b 2.md" gives "b 3.md".
  return reply_value(external_note_of(*renamed));
}

Reply delete_external_note(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  if (Result<void> trashed = assets::move_to_system_trash(*note); !trashed) return reply_error(trashed.error());
  // Comes after the move to the trash, so a note that could not be trashed stays authorised.
  forget_external_note(call.app(), *note);
  return reply_null();
}

Reply save_external_image(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto data = call.arg<std::string>("data");
  if (!data) return reply_refusal(data.error());
  auto extension = call.arg<std::string>("extension");
  if (!extension) return reply_refusal(extension.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  Result<fs::path> saved = assets::save_external_image_file(*note, *data, *extension);
  if (!saved) return reply_error(saved.error());
  return reply_value(saved->string());
}

Reply open_external_link(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto href = call.arg<std::string>("href");
  if (!href) return reply_refusal(href.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  Result<std::optional<fs::path>> target = documents::outside_link_target(*note, *href);
  if (!target) return reply_error(target.error());
  // A link that names no other file, such as "#top" or a web address, is not an error: the page
  // gets null.
  if (!*target) return reply_null();
  return reply(authorize_external_path(call.app(), **target));
}

Reply export_external_note(const Call& call) {
  auto path = call.arg<std::string>("path");
  if (!path) return reply_refusal(path.error());
  auto content = call.arg<std::string>("content");
  if (!content) return reply_refusal(content.error());
  Result<fs::path> note = check_external_authorized(call.state(), *path);
  if (!note) return reply_error(note.error());
  // Asked only once the note has passed the check, so an unauthorised path never brings up a
  // dialog.
  const std::optional<std::string> location = save_dialog_blocking(call.app(), documents::export_proposed_name(*note));
  if (!location) return reply_null();
  Result<fs::path> target = dialog_location_to_path(*location);
  if (!target) return reply_error(target.error());
  if (Result<void> written = documents::write_export(*target, *content); !written) return reply_error(written.error());
  {
    // Recorded only after the write succeeded. The block keeps the lock to the list update alone,
    // and reveal_export copies the same list under the same mutex.
    ExportedFiles& exported = call.exported();
    std::lock_guard lock(exported.mutex);
    record_exported_file(exported.files, *target);
  }
  return reply_value(target->string());
}

}  // namespace tamsel::commands
