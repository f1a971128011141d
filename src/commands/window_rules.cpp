#include "commands/window_rules.h"

#include <algorithm>
#include <array>
#include <span>

namespace tamsel::commands {

namespace {

using Names = std::span<const std::string_view>;

// The print view asks for its job, reports the rendered job, and hides its window when the
// system's print dialog closes; that is all a print window calls.
constexpr std::array<std::string_view, 3> kPrintWindowCommands = {"current_print_job", "print_view_ready",
                                                                  "hide_print_window"};
constexpr std::array<std::string_view, 1> kPrintWindow = {"print"};
constexpr std::array<std::string_view, 1> kSettingsWindow = {"settings"};

// The argument `key` of an object payload; a name sent twice counts by its last, as the
// argument readers take it.
const json::Node* argument(const shell::Payload& payload, std::string_view key) {
  const auto* args = std::get_if<json::Node>(&payload);
  if (args == nullptr || args->type != json::Type::Object) return nullptr;
  const json::Node* found = nullptr;
  for (const json::Member& m : args->members) {
    if (m.name == key) found = &m.value;
  }
  return found;
}

// A given argument: present and not null.
bool gives(const json::Node& value) { return value.type != json::Type::Null; }

// An upload setting of the mode that runs a command line.
bool is_custom_upload(const json::Node& value) {
  if (value.type != json::Type::Object) return false;
  const json::Node* mode = nullptr;
  for (const json::Member& m : value.members) {
    if (m.name == "mode") mode = &m.value;
  }
  return mode != nullptr && mode->type == json::Type::String && mode->string == "custom";
}

// A rule for calls of `command`: only `windows` may make them; when `key` is set, the rule
// holds only for calls whose argument of that name `matches`.
struct Rule {
  std::string_view command;
  std::string_view key;
  bool (*matches)(const json::Node& value);
  Names windows;
};

constexpr std::array<Rule, 3> kRules = {{
    // Finishing a print job (printing the calling window, writing the export) is the print
    // view's report.
    {"print_view_ready", "", nullptr, kPrintWindow},
    // An upload command line sent by the page is run as it is: only the settings window's
    // check of a command the user is typing sends one.
    {"upload_image", "command", gives, kSettingsWindow},
    // A saved command line is run by every later paste: only the settings window, where the
    // user types it, saves one. Other pages may still switch the upload to a mode that
    // runs nothing.
    {"set_image_upload", "upload", is_custom_upload, kSettingsWindow},
}};

// The windows that may call only the listed commands.
struct Limit {
  std::string_view window;
  Names commands;
};

constexpr std::array<Limit, 1> kLimits = {{{"print", kPrintWindowCommands}}};

bool contains(Names names, std::string_view name) { return std::ranges::find(names, name) != names.end(); }

std::string not_allowed(std::string_view command, std::string_view window) {
  std::string out = "command `";
  out.append(command).append("` is not allowed from the window `").append(window).append("`");
  return out;
}

}  // namespace

std::optional<std::string> window_refusal(std::string_view command, std::string_view window,
                                          const shell::Payload& payload) {
  for (const Limit& limit : kLimits) {
    if (limit.window == window && !contains(limit.commands, command)) return not_allowed(command, window);
  }
  for (const Rule& rule : kRules) {
    if (rule.command != command || contains(rule.windows, window)) continue;
    if (rule.key.empty()) return not_allowed(command, window);
    if (const json::Node* value = argument(payload, rule.key); value != nullptr && rule.matches(*value)) {
      std::string out = "argument `";
      out.append(rule.key).append("` of ");
      return out.append(not_allowed(command, window));
    }
  }
  return std::nullopt;
}

}  // namespace tamsel::commands
