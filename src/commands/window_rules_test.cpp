#include "commands/window_rules.h"

#include <gtest/gtest.h>

namespace tamsel::commands {
namespace {

shell::Payload args(std::string_view text) {
  auto node = json::parse_text(text);
  EXPECT_TRUE(node.has_value()) << text;
  return shell::Payload(std::move(*node));
}

TEST(WindowRules, EachWindowCallsOnlyWhatItHasReasonTo) {
  struct Row {
    const char* command;
    const char* window;
    const char* body;
    const char* refusal;  // nullptr: allowed
  };
  const Row rows[] = {
      {"print_view_ready", "print", "{}", nullptr},
      {"print_view_ready", "main", "{}", "command `print_view_ready` is not allowed from the window `main`"},
      {"print_view_ready", "settings", "{}", "command `print_view_ready` is not allowed from the window `settings`"},
      {"current_print_job", "print", "{}", nullptr},
      {"hide_print_window", "print", "{}", nullptr},
      {"current_print_job", "main", "{}", nullptr},
      {"read_note", "print", R"({"rel":"a.md"})", "command `read_note` is not allowed from the window `print`"},
      {"upload_image", "print", "{}", "command `upload_image` is not allowed from the window `print`"},
      {"read_note", "main", R"({"rel":"a.md"})", nullptr},
      {"read_note", "settings", R"({"rel":"a.md"})", nullptr},
      // The upload of a paste runs the saved command; a command line from the page is the
      // settings window's check of what the user is typing.
      {"upload_image", "main", R"({"data":"","extension":"png"})", nullptr},
      {"upload_image", "main", R"({"data":"","extension":"png","command":null})", nullptr},
      {"upload_image", "main", R"({"data":"","extension":"png","command":"curl x"})",
       "argument `command` of command `upload_image` is not allowed from the window `main`"},
      {"upload_image", "main", R"({"command":"curl x","command":null})", nullptr},
      {"upload_image", "settings", R"({"data":"","extension":"png","command":"curl x"})", nullptr},
      {"upload_image", "main", "[\"\",\"png\",\"curl x\"]", nullptr},
      // A command line saved in the custom mode runs at every later paste: only the
      // settings window saves one; the others may choose a mode that runs nothing.
      {"set_image_upload", "settings", R"({"upload":{"mode":"custom","command":"curl x"}})", nullptr},
      {"set_image_upload", "main", R"({"upload":{"mode":"custom","command":"curl x"}})",
       "argument `upload` of command `set_image_upload` is not allowed from the window `main`"},
      {"set_image_upload", "other", R"({"upload":{"mode":"local","mode":"custom"}})",
       "argument `upload` of command `set_image_upload` is not allowed from the window `other`"},
      {"set_image_upload", "main", R"({"upload":{"mode":"custom","mode":"local"}})", nullptr},
      {"set_image_upload", "main", R"({"upload":{"mode":"local","command":"curl x"}})", nullptr},
      {"set_image_upload", "main", R"({"upload":null})", nullptr},
  };
  for (const Row& row : rows) {
    const auto refusal = window_refusal(row.command, row.window, args(row.body));
    if (row.refusal == nullptr) {
      EXPECT_FALSE(refusal.has_value()) << row.command << " from " << row.window << ": " << *refusal;
    } else {
      EXPECT_EQ(refusal.value_or("allowed"), row.refusal) << row.command << " from " << row.window;
    }
  }
  // A window of another label (a second main window) is ruled as main is.
  EXPECT_FALSE(window_refusal("read_note", "other", args("{}")).has_value());
  EXPECT_TRUE(window_refusal("print_view_ready", "other", args("{}")).has_value());
  EXPECT_FALSE(window_refusal("upload_image", "main", shell::Payload(shell::Bytes{1, 2})).has_value());
}

}  // namespace
}  // namespace tamsel::commands
