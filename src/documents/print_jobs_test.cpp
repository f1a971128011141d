/*
 * Runs the export flow against a fake desktop that records calls, with real files in a temporary
 * directory. `start` plays the main window asking for an export and `ready` plays the print window
 * reporting its HTML; both work on the one PrintState and the one fake host of the fixture. Ids
 * therefore count up from 1 within a test, and the number passed to `ready` depends on how many
 * jobs were stored before it. The records pile up as well, so tests clear the actions, filter the
 * events or look at the last one.
 */
#include "documents/print_jobs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/print_document.h"
#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;
using Action = PrintHost::Action;

// Windows, events and exports as records; any step can be made to fail.
class FakeHost final : public PrintHost {
 public:
  // Holds its own strings, since the views handed to emit_to need not outlive the call.
  struct Event {
    std::string label, event, payload;
  };
  bool has_window(std::string_view label) const override { return windows.contains(std::string(label)); }
  Result<void> create_window(const NewWindow& window) override {
    // A failed creation leaves no trace in `created` or `windows`, so the next start tries to make
    // the window again.
    if (fail_create) return fail(AppError::other("no display"));
    created.push_back(window);
    windows[window.label] = window.visible;
    return {};
  }
  Result<void> window_action(std::string_view label, Action action) override {
    // Recorded before the lookup, so a call on a missing window shows up too; an empty list proves
    // that no call was made.
    actions.emplace_back(label, action);
    if (!has_window(label)) return fail(AppError::other("window not found"));
    // Show sets the window visible and Hide sets it hidden, while Focus leaves visibility alone:
    // focusing a hidden window does not show it here.
    if (action != Action::Focus) windows[std::string(label)] = action == Action::Show;
    return {};
  }
  Result<void> print_page(std::string_view label) override {
    if (fail_print) return fail(AppError::other("printing unavailable"));
    printed.emplace_back(label);
    return {};
  }
  Result<void> emit_to(std::string_view label, std::string_view event, std::string_view payload) override {
    // A failed send records nothing, so `events` holds just what was delivered.
    if (fail_emit) return fail(AppError::other("page gone"));
    events.push_back({std::string(label), std::string(event), std::string(payload)});
    return {};
  }
  void record_export(const fs::path& path) override { exports.push_back(path); }

  std::map<std::string, bool> windows;  // label → visible
  std::vector<NewWindow> created;
  std::vector<std::pair<std::string, Action>> actions;
  std::vector<std::string> printed;
  std::vector<Event> events;
  std::vector<fs::path> exports;
  bool fail_create = false;
  bool fail_emit = false;
  bool fail_print = false;
};

class PrintJobs : public ::testing::Test {
 protected:
  // The temporary directory itself is the vault root, so pictures named in a body are looked up
  // there.
  Result<void> start(ExportKind kind, std::string markdown = "# Note", std::optional<fs::path> target = {}) {
    return start_print_export(state_, host_, kind, std::move(markdown), dir_.path().string(), "Note",
                              std::move(target));
  }
  // Reports as the window "print" with the page rules "p{}", which the expected documents have to
  // repeat.
  Result<void> ready(std::uint64_t id, std::string_view body = "<p>x</p>") {
    return print_view_ready(state_, host_, id, body, "p{}", "print");
  }
  // Turns both outcomes into text, so one comparison checks that a call failed and with which
  // message.
  std::string message(const Result<void>& r) { return r ? "ok" : r.error().message(); }

  test::TempDir dir_;
  PrintState state_;
  FakeHost host_;
};

TEST_F(PrintJobs, JobsAreNumberedAndOnlyTheNewestCanBeFinishedOnce) {
  EXPECT_EQ(state_.current(), std::nullopt);
  // ASSERT rather than EXPECT: if a start failed, the ids below would mean nothing.
  ASSERT_TRUE(start(ExportKind::Pdf, "one"));
  ASSERT_TRUE(start(ExportKind::Clipboard, "two"));
  // The newer job replaced the first, which is now stale; asking leaves it pending.
  EXPECT_EQ(state_.current(), (PrintJob{2, "two", dir_.path().string(), std::nullopt}));
  EXPECT_EQ(state_.current(), (PrintJob{2, "two", dir_.path().string(), std::nullopt}));
  // The refused report must not empty the slot: job 2 is still there and can be finished next.
  EXPECT_EQ(message(ready(1)), "stale print job");
  EXPECT_EQ(state_.current()->id, 2u);
  EXPECT_TRUE(ready(2));
  EXPECT_EQ(message(ready(2)), "no print job");
  EXPECT_EQ(state_.current(), std::nullopt);
  // Finishing a job does not free its number, so the third start gets 3 although the slot was
  // empty.
  ASSERT_TRUE(start(ExportKind::Pdf));
  EXPECT_EQ(state_.current()->id, 3u);
  // Each job went to the print window with its PrintJob.
  std::vector<std::string> sent;
  // Finishing job 2 also sent its rich text to the main window; the filter leaves the three print
  // events.
  for (const auto& e : host_.events) {
    if (e.event == kPrintEvent) sent.push_back(e.label + " " + e.payload);
  }
  // Dumped as JSON so that the quotes and any escaped characters of the path match the payload.
  const std::string root = nlohmann::json(dir_.path().string()).dump();
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"(print {"id":1,"markdown":"one","vaultRoot":)" + root + R"(,"pageMarginMm":null})",
                      R"(print {"id":2,"markdown":"two","vaultRoot":)" + root + R"(,"pageMarginMm":null})",
                      R"(print {"id":3,"markdown":"# Note","vaultRoot":)" + root + R"(,"pageMarginMm":null})"}));
}

TEST_F(PrintJobs, ThePrintWindowIsMadeOnceShownForPdfAndHiddenOtherwise) {
  const std::vector<std::pair<std::string, Action>> kShownAndFocused = {{"print", Action::Show},
                                                                         {"print", Action::Focus}};
  // A clipboard job comes first, so the window is made hidden and the PDF job after it has to
  // bring an existing window forward.
  ASSERT_TRUE(start(ExportKind::Clipboard));
  ASSERT_EQ(host_.created.size(), 1u);
  EXPECT_EQ(host_.created[0].label, "print");
  EXPECT_EQ(host_.created[0].page, "index.html");
  EXPECT_EQ(host_.created[0].title, "Print");
  EXPECT_EQ(host_.created[0].width, 820);
  EXPECT_EQ(host_.created[0].height, 900);
  EXPECT_FALSE(host_.created[0].visible);
  host_.actions.clear();
  // The window is found this time: the count of created windows stays 1, and Show and Focus are
  // sent in that order.
  ASSERT_TRUE(start(ExportKind::Pdf));
  EXPECT_EQ(host_.created.size(), 1u);
  EXPECT_TRUE(host_.windows["print"]);
  EXPECT_EQ(host_.actions, kShownAndFocused);
  // The PDF is printed by the window that rendered it, brought forward first.
  host_.actions.clear();
  // The PDF was the second job stored, hence id 2; the clipboard job was replaced without being
  // finished.
  ASSERT_TRUE(ready(2));
  EXPECT_EQ(host_.actions, kShownAndFocused);
  EXPECT_EQ(host_.printed, std::vector<std::string>{"print"});
  hide_print_window(host_);
  EXPECT_FALSE(host_.windows["print"]);
}

TEST_F(PrintJobs, WindowAndEventFailuresAreNamedAndLeaveTheJobPending) {
  host_.fail_create = true;
  // The job is stored before the window is made, so it stays in the slot as number 1.
  EXPECT_EQ(message(start(ExportKind::Pdf)), "print window: no display");
  EXPECT_EQ(state_.current()->id, 1u);
  host_.fail_create = false;
  host_.fail_emit = true;
  // The window can be made now and the event is what fails. The new job has taken the slot from
  // job 1, which had no file, so no notice was due.
  EXPECT_EQ(message(start(ExportKind::Pdf)), "tamsel-print: page gone");
  EXPECT_EQ(state_.current()->id, 2u);
  // Hiding a window that does not exist is nothing.
  FakeHost empty;
  // The fake records an action even when the window is missing, so the empty list shows that the
  // check for the window came first.
  hide_print_window(empty);
  EXPECT_TRUE(empty.actions.empty());
}

TEST_F(PrintJobs, AnHtmlJobWritesTheDocumentRecordsItAndTellsTheMainWindow) {
  const fs::path target = dir_.path() / "out.html";
  // Longer than the new document, so text left over from an overwrite without truncation would
  // break the comparison.
  test::write_file(target, "old text that is longer than the document will be, by a good margin ......");
  ASSERT_TRUE(start(ExportKind::Html, "# Note", target));
  ASSERT_TRUE(ready(1, "<p>body</p>"));
  // The file must hold exactly what the builder returns for the same body, page rules and root.
  EXPECT_EQ(*platform::read_file(target), build_print_html("<p>body</p>", "p{}", dir_.path()));
  EXPECT_EQ(host_.exports, std::vector<fs::path>{target});
  EXPECT_FALSE(host_.windows["print"]);
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(host_.events.empty());
  EXPECT_EQ(host_.events.back().label, "main");
  EXPECT_EQ(host_.events.back().event, "tamsel-export-done");
  EXPECT_EQ(host_.events.back().payload, R"({"path":)" + nlohmann::json(target.string()).dump() + R"(,"missingImages":[]})");
}

TEST_F(PrintJobs, TheExportNoticeNamesEveryPictureLeftBlankOnce) {
  const fs::path target = dir_.path() / "out.html";
  ASSERT_TRUE(start(ExportKind::Html, "# Note", target));
  // The print window names what did not load there; the document adds what it could not inline.
  const std::string body = "<img src=\"asset://localhost/gone.png\"><img src=\"asset://localhost/b.png\">";
  // Neither picture exists in the root, so the document leaves both out. b.png is named twice by
  // the window and once by the document, yet must appear once, at its first place; gone.png comes
  // last, as the document alone names it.
  ASSERT_TRUE(print_view_ready(state_, host_, 1, body, "", "print", {"b.png", "https://x/y.png", "b.png"}));
  EXPECT_EQ(host_.events.back().event, "tamsel-export-done");
  EXPECT_EQ(nlohmann::json::parse(host_.events.back().payload)["missingImages"],
            nlohmann::json({"b.png", "https://x/y.png", "gone.png"}));
}

TEST_F(PrintJobs, AClipboardJobSendsTheDocumentAndTheMarkdownUnchanged) {
  // Leading spaces, blank lines and the final line feed show that the Markdown is neither trimmed
  // nor reformatted.
  ASSERT_TRUE(start(ExportKind::Clipboard, "# Title\n\n  text  \n"));
  ASSERT_TRUE(ready(1, "<h1>Title</h1>"));
  ASSERT_FALSE(host_.events.empty());
  const auto& e = host_.events.back();
  EXPECT_EQ(e.label, "main");
  EXPECT_EQ(e.event, "tamsel-rich-text");
  // Parsed before comparing, so the check does not depend on how the JSON text escapes quotes and
  // line feeds.
  const nlohmann::json rich = nlohmann::json::parse(e.payload);
  EXPECT_EQ(rich["html"], build_print_html("<h1>Title</h1>", "p{}", dir_.path()));
  EXPECT_EQ(rich["plain"], "# Title\n\n  text  \n");
  EXPECT_TRUE(host_.exports.empty());
}

TEST_F(PrintJobs, FailedOrReplacedExportsReachTheMainWindow) {
  // Reads the events afresh at each call and returns the failures so far, oldest first; back() is
  // thus the latest one.
  auto failures = [&] {
    std::vector<std::string> out;
    for (const auto& e : host_.events) {
      if (e.event == kExportFailedEvent) out.push_back(e.label + " " + e.payload);
    }
    return out;
  };
  // A file that cannot be written: the error, the window as it was, nothing recorded.
  ASSERT_TRUE(start(ExportKind::Html, "x", dir_.path() / "no-such-folder" / "out.html"));
  // From here the list shows what the report alone does to the window.
  host_.actions.clear();
  EXPECT_EQ(message(ready(1)), "html export: No such file or directory (os error 2)");
  // Still no Hide: the window is hidden after a successful write.
  EXPECT_TRUE(host_.actions.empty());
  EXPECT_TRUE(host_.exports.empty());
  EXPECT_EQ(failures(), std::vector<std::string>{R"x(main "html export: No such file or directory (os error 2)")x"});

  // An HTML job without its file.
  state_.store(ExportKind::Html, "x", dir_.path().string(), "Note", std::nullopt);
  // The job was put in the slot directly, which skips the window and the print event but still
  // uses up id 2.
  EXPECT_EQ(message(ready(2)), "html export missing path");
  EXPECT_EQ(failures().back(), R"(main "html export missing path")");

  // A chosen file that a newer job replaced before it was written.
  const fs::path chosen = dir_.path() / "chosen.html";
  // This is job 3, and the PDF after it is job 4. The notice is sent while job 4 starts, without
  // any report for job 3.
  ASSERT_TRUE(start(ExportKind::Html, "x", chosen));
  ASSERT_TRUE(start(ExportKind::Pdf));
  EXPECT_EQ(failures().back(),
            "main " + nlohmann::json("html export replaced by a newer export: " + chosen.string()).dump());
  EXPECT_FALSE(fs::exists(chosen));
  // A report that is no longer wanted stays with the print window.
  const std::size_t told = failures().size();
  // Job 3 was already announced as replaced; its late report fails for the caller but must not add
  // a second notice.
  EXPECT_EQ(message(ready(3)), "stale print job");
  EXPECT_EQ(failures().size(), told);

  // A page the web view would not print.
  host_.fail_print = true;
  // The refused report left job 4 pending, so it can still be reported. The print failure reaches
  // both the caller and the main window with the same text.
  EXPECT_EQ(message(ready(4)), "printing unavailable");
  EXPECT_EQ(failures().size(), told + 1);
  EXPECT_EQ(failures().back(), R"(main "printing unavailable")");
}

}  // namespace
}  // namespace tamsel::documents
