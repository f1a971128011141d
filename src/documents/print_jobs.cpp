/*
 * Carries an export from the request to its finish in two halves that meet in the slot of
 * PrintState. The first half stores the job, brings up the print window and sends it the job; the
 * second starts when the rendered HTML is reported, takes the job out of the slot by its id and
 * prints, writes or sends the result. Since taking empties the slot, a job is finished at most
 * once, even when the finish fails. Errors go back to the caller as a Result, and those of a
 * finish also reach the main window as an event.
 */
#include "documents/print_jobs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "documents/print_document.h"
#include "platform/file_io.h"
#include "records/json_codec.h"

namespace tamsel::documents {
namespace fs = std::filesystem;

namespace {

// Other "{event}: {shell's text}" when the event cannot be sent.
Result<void> emit_print_event(PrintHost& host, std::string_view label, std::string_view event,
                              std::string_view payload) {
  // With the event "tamsel-print" and the shell's text "page gone" the error reads "tamsel-print:
  // page gone".
  if (Result<void> sent = host.emit_to(label, event, payload); !sent) {
    return std::unexpected(AppError::other(std::string(event) + ": " + sent.error().payload()));
  }
  return {};
}

// Tells the main window that an export it asked for did not come; if even that cannot be
// sent there is nobody left to tell.
void tell_export_failed(PrintHost& host, const AppError& error) {
  (void)host.emit_to(kMainWindow, kExportFailedEvent, json::to_compact(error.message()));
}

// Asking first means a missing window gets no call at all; a failed hide is dropped, as it must
// not turn a finished export into an error.
void hide_if_open(PrintHost& host) {
  if (host.has_window(kPrintWindow)) (void)host.window_action(kPrintWindow, PrintHost::Action::Hide);
}

// The HTML and clipboard finishes; their failures go back to the caller.
Result<void> finish_html(PrintHost& host, const PendingPrintJob& job, std::string_view body_html,
                         std::string_view page_css, const std::vector<std::string>& missing_images) {
  // Checked before the document is built; the job has already left the slot, so the same id cannot
  // be reported again.
  if (!job.target) return std::unexpected(AppError::other("html export missing path"));
  std::vector<std::string> left_out;
  const std::string document = build_print_html(body_html, page_css, fs::path(job.vaultRoot), &left_out);
  // The write comes before the window is hidden and the file recorded, so a failed write leaves
  // the window as it was and records nothing.
  if (Result<void> written = platform::write_file_atomic(*job.target, document); !written) {
    return std::unexpected(AppError::other("html export: " + written.error().payload()));
  }
  hide_if_open(host);
  host.record_export(*job.target);
  ExportDone done{job.target->string(), {}};
  // A picture that failed in the print window is usually also one the document could not
  // inline: it is named once, as the print window named it.
  const auto name_once = [&done](const std::string& name) {
    if (std::ranges::find(done.missingImages, name) == done.missingImages.end()) done.missingImages.push_back(name);
  };
  // The print window's names go in first and keep their order. With b.png, y.png, b.png from the
  // window and gone.png, b.png from the document, the list becomes b.png, y.png, gone.png.
  std::ranges::for_each(missing_images, name_once);
  std::ranges::for_each(left_out, name_once);
  return emit_print_event(host, kMainWindow, kExportDoneEvent, json::to_compact(done));
}

Result<void> finish_clipboard(PrintHost& host, const PendingPrintJob& job, std::string_view body_html,
                              std::string_view page_css) {
  // Pictures left blank are not collected here, because the rich text message has no place for
  // their names.
  const RichText rich{build_print_html(body_html, page_css, fs::path(job.vaultRoot)), job.markdown};
  // The result is kept until the window is hidden, so the window goes away whether or not the
  // message was sent.
  Result<void> sent = emit_print_event(host, kMainWindow, kRichTextEvent, json::to_compact(rich));
  hide_if_open(host);
  return sent;
}

}  // namespace

PrintJob print_job_of(const PendingPrintJob& job) {
  std::optional<double> margin;
  // JSON has no NaN or infinity, so such a margin leaves as no margin, just like one that was not
  // set; 12.5 passes unchanged.
  if (job.pageMarginMm && std::isfinite(*job.pageMarginMm)) margin = job.pageMarginMm;
  return PrintJob{job.id, job.markdown, job.vaultRoot, margin};
}

PrintState::Stored PrintState::store(ExportKind kind, std::string markdown, std::string vault_root,
                                     std::string default_name, std::optional<fs::path> target) {
  std::uint64_t id = 0;
  {
    // The inner block releases the counter before the slot is locked, which keeps the two locks
    // from being held together. Incrementing first makes 1 the first id, so 0 is not given out.
    std::lock_guard lock(counter_mutex_);
    id = ++counter_;
  }
  PendingPrintJob job{id, kind, std::move(markdown), std::move(vault_root), std::move(default_name),
                      std::move(target), std::nullopt};
  // The outgoing copy is made before `job` is moved into the slot; after the move its strings
  // could no longer be relied on.
  Stored stored{print_job_of(job), std::nullopt};
  std::lock_guard lock(job_mutex_);
  stored.replaced = std::exchange(job_, std::move(job));
  return stored;
}

Result<PendingPrintJob> PrintState::take(std::uint64_t id) {
  // The id check and the emptying share one lock, so of two reports with the same id arriving
  // together one gets the job and the other finds the slot changed.
  std::lock_guard lock(job_mutex_);
  if (!job_) return std::unexpected(AppError::other("no print job"));
  if (job_->id != id) return std::unexpected(AppError::other("stale print job"));
  return *std::exchange(job_, std::nullopt);
}

std::optional<PrintJob> PrintState::current() const {
  std::lock_guard lock(job_mutex_);
  if (!job_) return std::nullopt;
  // Returned by value, so the caller can use it after the lock is gone.
  return print_job_of(*job_);
}

Result<void> open_print_window(PrintHost& host, bool show) {
  if (host.has_window(kPrintWindow)) {
    if (show) {
      (void)host.window_action(kPrintWindow, PrintHost::Action::Show);
      (void)host.window_action(kPrintWindow, PrintHost::Action::Focus);
    } else {
      (void)host.window_action(kPrintWindow, PrintHost::Action::Hide);
    }
    return {};
  }
  // A new window gets its visibility from `show` directly; no Show or Focus follows.
  const PrintHost::NewWindow window{std::string(kPrintWindow), "index.html", "Print", 820, 900, show};
  if (Result<void> made = host.create_window(window); !made) {
    return std::unexpected(AppError::other("print window: " + made.error().payload()));
  }
  return {};
}

Result<void> start_print_export(PrintState& state, PrintHost& host, ExportKind kind, std::string markdown,
                                std::string vault_root, std::string default_name, std::optional<fs::path> target) {
  PrintState::Stored stored =
      state.store(kind, std::move(markdown), std::move(vault_root), std::move(default_name), std::move(target));
  // A replaced job without a target, such as a PDF, goes silently, since no file was promised. The
  // notice goes out before the window is opened, so a failure there cannot swallow it.
  if (stored.replaced && stored.replaced->target) {
    tell_export_failed(host, AppError::other("html export replaced by a newer export: " +
                                             stored.replaced->target->string()));
  }
  // The event is addressed to the window by its label, so the window has to exist first.
  if (Result<void> opened = open_print_window(host, kind == ExportKind::Pdf); !opened) return opened;
  return emit_print_event(host, kPrintWindow, kPrintEvent, json::to_compact(stored.job));
}

Result<void> print_view_ready(PrintState& state, PrintHost& host, std::uint64_t id, std::string_view body_html,
                              std::string_view page_css, std::string_view caller,
                              const std::vector<std::string>& missing_images) {
  // A stale or repeated report ends here before any call to the host: nothing is shown or printed,
  // and the main window is not told.
  Result<PendingPrintJob> job = state.take(id);
  if (!job) return std::unexpected(job.error());
  switch (job->kind) {
    case ExportKind::Pdf:
      (void)host.window_action(caller, PrintHost::Action::Show);
      (void)host.window_action(caller, PrintHost::Action::Focus);
      // The view prints the page it already shows, so the reported HTML and page rules are not
      // used for a PDF.
      if (Result<void> printed = host.print_page(caller); !printed) {
        const AppError failed = AppError::other(printed.error().payload());
        tell_export_failed(host, failed);
        return std::unexpected(failed);
      }
      return {};
    case ExportKind::Html:
    case ExportKind::Clipboard: {
      Result<void> done = job->kind == ExportKind::Html ? finish_html(host, *job, body_html, page_css, missing_images)
                                                        : finish_clipboard(host, *job, body_html, page_css);
      // One place tells the main window for both kinds, which is why the finishes themselves send
      // no failure event.
      if (!done) tell_export_failed(host, done.error());
      return done;
    }
  }
  return {};
}

void hide_print_window(PrintHost& host) { hide_if_open(host); }

}  // namespace tamsel::documents
