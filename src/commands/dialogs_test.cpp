/*
 * Checks the dialog functions against a shell whose answers are scripted, and the location parser
 * on its own. A test first scripts what the user will choose, then calls the function, then looks
 * at both the returned choice and the request the shell recorded.
 */
#include "commands/dialogs.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tamsel::commands {
namespace {

using Kind = shell::DialogRequest::Kind;
using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;

class Dialogs : public test::CommandFixture {
 protected:
  // Has to be called before the function under test, which blocks until its dialog is answered.
  void answer(std::vector<std::string> paths) { shell_.script_dialog(shell::DialogAnswer{std::move(paths), false}); }
  shell::DialogRequest last_dialog() const {
    const auto dialogs = shell_.dialogs();
    EXPECT_FALSE(dialogs.empty());
    // The expectation above does not stop the test, so an empty list gives a default request here
    // rather than a call to `back` on nothing.
    return dialogs.empty() ? shell::DialogRequest{} : dialogs.back();
  }
  // No dialog of the commands has a title, a parent window or a starting folder.
  static void expect_plain(const shell::DialogRequest& request) {
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(request.window_label, "");
    EXPECT_EQ(request.message, "");
  }
};

// Each step compares the returned choice and the fields of the request behind it, so a wrong kind,
// name or filter shows even when the path comes back right.
TEST_F(Dialogs, EachOperationAsksForItsKindOfDialogAndGivesTheChoice) {
  answer({"/home/u/Notes"});
  EXPECT_EQ(new_vault_dialog_blocking(app_), "/home/u/Notes");
  shell::DialogRequest vault = last_dialog();
  EXPECT_EQ(vault.kind, Kind::Save);
  EXPECT_EQ(vault.default_name, "Tamsel Vault");
  EXPECT_EQ(vault.filters, Filters{});
  expect_plain(vault);

  answer({"/tmp/Plan.html"});
  EXPECT_EQ(save_dialog_blocking(app_, "Plan.html"), "/tmp/Plan.html");
  EXPECT_EQ(last_dialog().kind, Kind::Save);
  EXPECT_EQ(last_dialog().default_name, "Plan.html");
  EXPECT_EQ(last_dialog().filters, Filters{});
  expect_plain(last_dialog());

  answer({"/a/One.md", "/b/Two.markdown"});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(markdown_file_dialog_blocking(app_), (std::vector<std::string>{"/a/One.md", "/b/Two.markdown"}));
  const shell::DialogRequest markdown = last_dialog();
  EXPECT_EQ(markdown.kind, Kind::Open);
  EXPECT_TRUE(markdown.multiple);
  EXPECT_EQ(markdown.filters, (Filters{{"Markdown", {"md", "markdown"}}}));
  EXPECT_EQ(markdown.default_name, "");
  expect_plain(markdown);

  // One folder, even if the dialog were to give more.
  answer({"/x", "/y"});
  EXPECT_EQ(folder_dialog_blocking(app_), "/x");
  EXPECT_EQ(last_dialog().kind, Kind::PickFolder);
  EXPECT_FALSE(last_dialog().multiple);
  expect_plain(last_dialog());
}

// The four empty answers are scripted up front, one for each call below. The final count shows
// that each function opened one dialog of its own and did not ask again after the cancel.
TEST_F(Dialogs, CancellingGivesNone) {
  for (int i = 0; i < 4; ++i) answer({});
  EXPECT_EQ(new_vault_dialog_blocking(app_), std::nullopt);
  EXPECT_EQ(save_dialog_blocking(app_, "x.md"), std::nullopt);
  EXPECT_EQ(markdown_file_dialog_blocking(app_), std::nullopt);
  EXPECT_EQ(folder_dialog_blocking(app_), std::nullopt);
  EXPECT_EQ(shell_.dialogs().size(), 4u);
}

TEST(DialogLocation, LocalPathsAndThisMachinesFileUrlsBecomePaths) {
  const std::pair<const char*, const char*> paths[] = {
      {"/home/u/My Notes", "/home/u/My Notes"},
      {"/home/u/100%25 sure", "/home/u/100%25 sure"},  // a path is not decoded
      {"file:///home/u/My%20Notes", "/home/u/My Notes"},
      {"file://localhost/home/u/caf%C3%A9", "/home/u/café"},
      {"FILE://LocalHost/tmp/x", "/tmp/x"},
      {"file:/tmp/x", "/tmp/x"},
      {"file:///tmp/a%23b%3Fc?query#part", "/tmp/a#b?c"},
      {"file:///tmp/%FF", "/tmp/\xFF"},  // a name that is not UTF-8 stays the file's name
      {"file:///tmp/100%", "/tmp/100%"},
  };
  for (const auto& [location, path] : paths) {
    const auto got = dialog_location_to_path(location);
    // An assertion, because the next line reads the value and may do so only when there is one.
    ASSERT_TRUE(got.has_value()) << location;
    EXPECT_EQ(got->string(), path) << location;
  }
  for (const char* location : {"smb://server/share/x", "file://server/share/x", "https://example.com/a.md",
                               "relative/path", "", "file:tmp/x", "file:///tmp/a%00b"}) {
    const auto got = dialog_location_to_path(location);
    ASSERT_FALSE(got.has_value()) << location;
    // Other schemes, a foreign host, relative names, the empty text and an escaped zero byte all
    // end in the same error.
    EXPECT_EQ(got.error(), AppError::invalid_path("URL is not a valid path")) << location;
  }
}

}  // namespace
}  // namespace tamsel::commands
