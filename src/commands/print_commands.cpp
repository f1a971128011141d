/*
 * Turns the page's print and PDF requests into calls on the job flow in documents, which reaches
 * the desktop through a small host object built for the length of one command. An export takes two
 * calls: the first checks the folder, asks for a target file when the kind is HTML and hands over
 * the job; the second brings the rendered body and styles that finish it. PrintState carries the
 * job between them, so a report without a pending job is answered with an error. Paper and margins
 * live in the settings store and are read at the moment a page is printed.
 */
#include "commands/print_commands.h"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/dialogs.h"
#include "documents/exported_files.h"
#include "documents/print_jobs.h"
#include "platform/fs.h"
#include "records/outline_entry.h"
#include "user_folder/settings_store.h"

namespace tamsel::commands {
namespace fs = std::filesystem;

namespace {

// The print dialog's starting page from the stored PDF settings: the paper, and the
// margins the settings window names (10, 14 or 20 mm).
shell::PrintSetup print_setup_of(const PdfSettings& pdf) {
  // Neither switch has a default branch: a value outside the listed names leaves what a new
  // PrintSetup holds. A4 with Wide gives Paper::A4 and 20.
  shell::PrintSetup setup;
  switch (pdf.paper) {
    case PaperSize::System:
      setup.paper = shell::PrintSetup::Paper::System;
      break;
    case PaperSize::A4:
      setup.paper = shell::PrintSetup::Paper::A4;
      break;
    case PaperSize::Letter:
      setup.paper = shell::PrintSetup::Paper::Letter;
      break;
    case PaperSize::A5:
      setup.paper = shell::PrintSetup::Paper::A5;
      break;
  }
  switch (pdf.margins) {
    case PageMargins::Narrow:
      setup.margin_mm = 10;
      break;
    case PageMargins::Normal:
      setup.margin_mm = 14;
      break;
    case PageMargins::Wide:
      setup.margin_mm = 20;
      break;
  }
  return setup;
}

// The job flow's view of the desktop: the shell's windows and events, ExportedFiles.
class ShellPrintHost final : public documents::PrintHost {
 public:
  // Keeps a reference to the handle, so the host must not outlive it; the commands below build it
  // as a local.
  explicit ShellPrintHost(const AppHandle& app) : app_(app) {}

  bool has_window(std::string_view label) const override { return app_.shell().has_window(label); }

  Result<void> create_window(const NewWindow& window) override {
    shell::WindowConfig config;
    config.label = window.label;
    config.page = window.page;
    config.title = window.title;
    config.width = window.width;
    config.height = window.height;
    config.visible = window.visible;
    // A window created hidden must not take the focus from the one the user is working in, so
    // focus follows visibility.
    config.focus = window.visible;
    return app_.shell().create_window(config);
  }

  Result<void> window_action(std::string_view label, Action action) override {
    switch (action) {
      case Action::Show:
        return app_.shell().window_action(label, shell::WindowAction::Show);
      case Action::Focus:
        return app_.shell().window_action(label, shell::WindowAction::Focus);
      case Action::Hide:
        return app_.shell().window_action(label, shell::WindowAction::Hide);
    }
    // Reached only by a value outside the three actions, which counts as success with nothing
    // done.
    return {};
  }

  Result<void> print_page(std::string_view label) override {
    // The settings are loaded here and not when the job starts, so a change made in between
    // applies to this print.
    return app_.shell().print_page(label, print_setup_of(app_.services().settings.load_config().pdf));
  }

  Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload) override {
    return app_.shell().emit_to(label, event, payload);
  }

  // The qualifier is needed: inside the class the plain name finds this one-argument member, which
  // hides the namespace function.
  void record_export(const fs::path& path) override { commands::record_export(app_, path); }

 private:
  const AppHandle& app_;
};

// True when an authorised outside note lies directly in `folder` (canonical).
bool holds_authorized_note(const AppState& state, const fs::path& folder) {
  // Opening and stepping report through ec instead of throwing. A folder that can't be read ends
  // the loop at once, and the answer is false.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The entry's name is joined to the canonical folder, so the path asked about is canonical up
    // to its last part. Subfolders are not entered.
    if (state.is_authorized(folder / it->path().filename())) return true;
  }
  return false;
}

// The page names the folder from which the export reads pictures; it is taken only when it
// is the open vault's root or the folder of an outside note the user opened, compared after
// resolving every link.
Result<void> check_print_root(const AppState& state, const std::string& root) {
  // Built first because both failures below return it: an unresolvable folder and one that isn't
  // accepted read the same to the page.
  const AppError refused = AppError::invalid_path(root + " is not the open vault or the folder of an opened note");
  Result<fs::path> folder = platform::canonical_path(fs::path(root));
  if (!folder) return std::unexpected(refused);
  // Having no open vault is no error here; the folder may still qualify through an outside note.
  if (Result<fs::path> vault = state.vault_root(); vault) {
    if (Result<fs::path> canonical = platform::canonical_path(*vault); canonical && *canonical == *folder) return {};
  }
  if (holds_authorized_note(state, *folder)) return {};
  return std::unexpected(refused);
}

}  // namespace

void record_export(const AppHandle& app, const fs::path& path) {
  ExportedFiles& exported = app.state<ExportedFiles>();
  // The list is shared state, so its mutex is held for the whole update.
  std::lock_guard lock(exported.mutex);
  record_exported_file(exported.files, path);
}

Reply start_print_export(const Call& call) {
  // Arguments are read one by one and the first bad one ends the call, before any dialog or job.
  auto markdown = call.arg<std::string>("markdown");
  if (!markdown) return reply_refusal(markdown.error());
  auto vault_root = call.arg<std::string>("vaultRoot");
  if (!vault_root) return reply_refusal(vault_root.error());
  auto default_name = call.arg<std::string>("defaultName");
  if (!default_name) return reply_refusal(default_name.error());
  auto kind = call.arg<ExportKind>("kind");
  if (!kind) return reply_refusal(kind.error());
  // Must come before the dialog, and before vault_root is moved from below.
  if (Result<void> checked = check_print_root(call.state(), *vault_root); !checked) {
    return reply_error(checked.error());
  }
  // Stays empty for the kinds that write no file the user has to choose.
  std::optional<fs::path> target;
  if (*kind == ExportKind::Html) {
    const std::optional<std::string> location = save_dialog_blocking(call.app(), *default_name + ".html");
    // A cancelled dialog is a normal outcome: the reply is null, and a job already pending is left
    // as it was.
    if (!location) return reply_null();
    Result<fs::path> path = dialog_location_to_path(*location);
    if (!path) return reply_error(path.error());
    target = std::move(*path);
  }
  ShellPrintHost host(call.app());
  // The strings are moved because this is their last use; code added after this call must not read
  // them.
  return reply(documents::start_print_export(call.app().state<PrintState>(), host, *kind, std::move(*markdown),
                                             std::move(*vault_root), std::move(*default_name), std::move(target)));
}

Reply current_print_job(const Call& call) { return reply_value(call.app().state<PrintState>().current()); }

Reply print_view_ready(const Call& call) {
  auto id = call.u64("id");
  if (!id) return reply_refusal(id.error());
  auto body_html = call.arg<std::string>("bodyHtml");
  if (!body_html) return reply_refusal(body_html.error());
  auto page_css = call.arg<std::string>("pageCss");
  if (!page_css) return reply_refusal(page_css.error());
  // Read only to refuse a malformed list; no finish uses the headings.
  auto headings = call.arg<std::vector<OutlineEntry>>("headings");
  if (!headings) return reply_refusal(headings.error());
  // The list may be left out; it then counts as empty.
  auto missing_images = call.arg<std::optional<std::vector<std::string>>>("missingImages");
  if (!missing_images) return reply_refusal(missing_images.error());
  ShellPrintHost host(call.app());
  return reply(documents::print_view_ready(call.app().state<PrintState>(), host, *id, *body_html, *page_css,
                                           call.window_label(), missing_images->value_or(std::vector<std::string>{})));
}

Reply hide_print_window(const Call& call) {
  ShellPrintHost host(call.app());
  documents::hide_print_window(host);
  return reply_null();
}

Reply get_pdf_settings(const Call& call) { return reply_value(call.app().services().settings.load_config().pdf); }

Reply set_pdf_settings(const Call& call) {
  // The whole value is parsed before the store is touched, so one bad member keeps all the stored
  // settings. It replaces the stored pair rather than merging into it.
  auto pdf = call.arg<PdfSettings>("pdf");
  if (!pdf) return reply_refusal(pdf.error());
  return reply(call.app().services().settings.set_pdf_settings(*pdf));
}

}  // namespace tamsel::commands
