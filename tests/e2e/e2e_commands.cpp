// Commands that the end-to-end tests call from the page of the real program, registered in
// test builds only and only for an `--automation` start: the two failure shapes, events
// from C++, a second window, and a vault's picture folder made visible to the page. The
// bridge's own commands among them (bridge_commands) run through the real dispatcher: a
// command failure, a throwing blocking command, and a wait that answers late.
#include <array>
#include <chrono>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/dialogs.h"
#include "commands/dispatch.h"

#include "records/json_codec.h"
#include "records/vault_records.h"
#include "shell/app_config.h"
#include "shell/app_state.h"
#include "shell/command_table.h"

namespace tamsel::e2e {

namespace {

// The named member of the call's argument object, or an answer naming what was wrong.
const json::Node* member(shell::Request& request, const char* key) {
  const auto refuse = [&](const std::string& why) {
    std::move(request.responder)
        .fail_text("invalid args `" + std::string(key) + "` for command `" + request.command + "`: " + why);
  };
  if (std::holds_alternative<shell::Bytes>(request.payload)) {
    refuse("command " + request.command + " expected a value for key " + key +
           " but the IPC call used a bytes payload");
    return nullptr;
  }
  const json::Node& args = std::get<json::Node>(request.payload);
  if (args.type == json::Type::Object) {
    for (const json::Member& m : args.members) {
      if (m.name == key) return &m.value;
    }
  }
  refuse("command " + request.command + " missing required key " + key);
  return nullptr;
}

std::optional<std::string> string_member(shell::Request& request, const char* key) {
  const json::Node* node = member(request, key);
  if (node == nullptr) return std::nullopt;
  auto text = json::Codec<std::string>::read(*node);
  if (!text) {
    std::move(request.responder)
        .fail_text("invalid args `" + std::string(key) + "` for command `" + request.command + "`: " +
                   text.error().message);
    return std::nullopt;
  }
  return *text;
}

commands::Reply bridge_not_found(const commands::Call&) {
  return commands::reply_error(AppError::not_found("Missing.md"));
}

commands::Reply bridge_throws(const commands::Call&) { throw std::runtime_error("e2e \"boom\""); }

// Answers `ms` after waiting that long.
commands::Reply bridge_wait(const commands::Call& call) {
  auto ms = call.usize("ms");
  if (!ms) return commands::reply_refusal(ms.error());
  std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
  return commands::reply_value(*ms);
}

// Shows the folder dialog and answers the chosen folder, or null when it was cancelled.
commands::Reply bridge_folder_dialog(const commands::Call& call) {
  const auto folder = commands::folder_dialog_blocking(call.app());
  return folder ? commands::reply_value(*folder) : commands::reply_null();
}

constexpr auto kBridgeCommands = std::to_array<commands::CommandEntry>({
    {"e2e_not_found", commands::Kind::Sync, bridge_not_found, ""},
    {"e2e_throws", commands::Kind::Blocking, bridge_throws, ""},
    {"e2e_wait", commands::Kind::Async, bridge_wait, "ms"},
    {"e2e_folder_dialog", commands::Kind::Blocking, bridge_folder_dialog, ""},
});

}  // namespace

std::span<const commands::CommandEntry> bridge_commands() { return kBridgeCommands; }

void register_commands(shell::CommandTable& commands, const AppHandle& app) {
  commands.add("e2e_echo", [](shell::Request& request) {
    const json::Node* value = member(request, "value");
    if (value == nullptr) return;
    std::move(request.responder).succeed(json::to_compact(json::Codec<nlohmann::json>::read(*value).value()));
  });
  commands.add("e2e_fail", [](shell::Request& request) {
    std::move(request.responder).fail_value(json::value_to_compact(app_error_to_value(AppError::not_found("Missing.md"))));
  });
  commands.add("e2e_emit", [app](shell::Request& request) {
    const auto event = string_member(request, "event");
    if (!event) return;
    const json::Node* payload = member(request, "payload");
    if (payload == nullptr) return;
    const std::string text = json::to_compact(json::Codec<nlohmann::json>::read(*payload).value());
    std::string target;
    for (const json::Member& m : std::get<json::Node>(request.payload).members) {
      if (m.name == "target" && m.value.type == json::Type::String) target = m.value.string;
    }
    auto sent = target.empty() ? app.shell().emit(*event, text) : app.shell().emit_to(target, *event, text);
    if (!sent) return std::move(request.responder).fail_text(sent.error().payload());
    std::move(request.responder).succeed("null");
  });
  commands.add("e2e_open_vault", [app](shell::Request& request) {
    const auto path = string_member(request, "path");
    if (!path) return;
    app.state<AppState>().set_current_vault(*path);
    allow_vault_assets(app, *path);
    std::move(request.responder).succeed("null");
  });
  commands.add("e2e_open_window", [app](shell::Request& request) {
    const auto label = string_member(request, "label");
    if (!label) return;
    shell::WindowConfig config{.label = *label, .title = "Settings", .width = 920, .height = 660,
                               .min_width = 640, .min_height = 460};
    auto made = app.shell().create_window(config);
    if (!made) return std::move(request.responder).fail_text(made.error().payload());
    std::move(request.responder).succeed("null");
  });
}

}  // namespace tamsel::e2e
