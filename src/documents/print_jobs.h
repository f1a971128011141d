// Print and export jobs: a note leaves the program printed (the print window's web view
// prints its page through the system print dialog, which also saves PDF), written as a
// stand-alone HTML file, or sent to the main window as rich text for the clipboard.
//
// The main window starts a job (start_print_export); PrintState keeps it as the one pending
// job and numbers it 1, 2, 3 … for the life of the process; the window labelled "print" gets
// it by the event "tamsel-print" (or asks current_print_job when its page starts), renders
// it and reports the rendered HTML (print_view_ready), which finishes the job by its kind.
//
// PrintState holds two mutexes, one over the job slot and one over the counter; no
// operation holds both. The flow reaches the windows, events and the list of exported files
// only through PrintHost, so it runs the same against the desktop shell and in tests.
//
// Failures to finish a job (a file not written, rich text not sent, a page the web view
// would not print) are also told to the main window with "tamsel-export-failed" (the
// message as a JSON string), as is an HTML job whose file was chosen and that a newer job
// replaced before it was written: the user asked for a file and must learn that it did not
// come. This is the one place that tells it; the print window's page only reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "records/enums.h"
#include "records/vault_records.h"

namespace tamsel::documents {

inline constexpr std::string_view kPrintWindow = "print";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPrintEvent = "tamsel-print";
inline constexpr std::string_view kRichTextEvent = "tamsel-rich-text";
inline constexpr std::string_view kExportDoneEvent = "tamsel-export-done";
inline constexpr std::string_view kExportFailedEvent = "tamsel-export-failed";

// The job as the back end holds it.
struct PendingPrintJob {
  std::uint64_t id = 0;
  ExportKind kind = ExportKind::Pdf;
  std::string markdown;
  // The folder the note's relative pictures resolve against, and outside which none is read.
  std::string vaultRoot;
  std::string defaultName;
  // The file chosen in the save dialog; an HTML job only.
  std::optional<std::filesystem::path> target;
  std::optional<double> pageMarginMm;
};

// The job as it leaves the back end.
PrintJob print_job_of(const PendingPrintJob& job);

// What "tamsel-export-done" tells the main window: the written file, and the pictures the
// file holds only as blank placeholders (they did not load in the print window or could not
// be inlined), so the user learns which ones are missing from what looks like a success.
struct ExportDone {
  std::string path;
  std::vector<std::string> missingImages;
  friend bool operator==(const ExportDone&, const ExportDone&) = default;
};

class PrintState {
 public:
  struct Stored {
    PrintJob job;
    // The pending job the new one replaced, if any.
    std::optional<PendingPrintJob> replaced;
  };

  // Takes the next id from the counter, then puts the new job in the slot.
  Stored store(ExportKind kind, std::string markdown, std::string vault_root, std::string default_name,
               std::optional<std::filesystem::path> target);
  // The pending job when its id is `id`, leaving the slot empty. Other "no print job" when
  // none is pending; other "stale print job" when another is, which stays pending.
  Result<PendingPrintJob> take(std::uint64_t id);
  // A copy of the pending job; it stays pending.
  std::optional<PrintJob> current() const;

 private:
  mutable std::mutex job_mutex_;
  std::optional<PendingPrintJob> job_;
  std::mutex counter_mutex_;
  std::uint64_t counter_ = 0;
};

// What the flow needs of the desktop: windows by label, events, the exported files.
class PrintHost {
 public:
  enum class Action { Show, Focus, Hide };
  struct NewWindow {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    bool visible = false;
  };

  virtual ~PrintHost() = default;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> create_window(const NewWindow& window) = 0;
  virtual Result<void> window_action(std::string_view label, Action action) = 0;
  // Asks the window's web view to print its page (the system print dialog).
  virtual Result<void> print_page(std::string_view label) = 0;
  // `payload` is JSON text.
  virtual Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload) = 0;
  // Remembers a file an export wrote, so that it may be revealed.
  virtual void record_export(const std::filesystem::path& path) = 0;
};

// Stores the job (an HTML job with the file already chosen), opens the print window (shown
// and focused for a PDF, hidden otherwise) and sends it "tamsel-print". A failure after the
// job was stored leaves it pending.
Result<void> start_print_export(PrintState& state, PrintHost& host, ExportKind kind, std::string markdown,
                                std::string vault_root, std::string default_name,
                                std::optional<std::filesystem::path> target);

// The print window exists: shown and focused, or hidden (failures ignored); else it is
// made on "index.html", titled "Print", 820 × 900, visible only when shown. Other
// "print window: {}" when it cannot be made.
Result<void> open_print_window(PrintHost& host, bool show);

// Finishes the job `id` that the window `caller` rendered: a PDF is printed by that
// window's view; HTML is written to the chosen file, recorded and announced with
// "tamsel-export-done"; the clipboard form goes to the main window as "tamsel-rich-text".
// `missing_images` names the pictures that did not load in the print window; the
// announcement names them and those the document could not inline, each once.
Result<void> print_view_ready(PrintState& state, PrintHost& host, std::uint64_t id, std::string_view body_html,
                              std::string_view page_css, std::string_view caller,
                              const std::vector<std::string>& missing_images = {});

// Hides the print window if there is one; never fails.
void hide_print_window(PrintHost& host);

}  // namespace tamsel::documents

template <>
struct tamsel::json::RecordTraits<tamsel::documents::ExportDone> {
  static constexpr std::string_view name = "ExportDone";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("path", &documents::ExportDone::path),
                                            field("missingImages", &documents::ExportDone::missingImages)};
};
