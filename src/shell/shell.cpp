#include "shell/shell.h"

#include <atomic>
#include <chrono>

#include "records/json_codec.h"
#include "shell/mcp_control.h"
#include "shell/updater.h"

namespace tamsel::shell {

namespace {

nlohmann::json to_json(const json::Node& node) {
  switch (node.type) {
    case json::Type::Null:
      return nullptr;
    case json::Type::Bool:
      return node.boolean;
    case json::Type::Int:
      if (node.negative) return node.int_value;
      return node.uint_value;
    case json::Type::Float:
      return node.float_value;
    case json::Type::String:
      return node.string;
    case json::Type::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const json::Node& e : node.elements) out.push_back(to_json(e));
      return out;
    }
    case json::Type::Object: {
      nlohmann::json out = nlohmann::json::object();
      for (const json::Member& m : node.members) out[m.name.view()] = to_json(m.value);
      return out;
    }
  }
  return nullptr;
}

// Event names: letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string compact(const nlohmann::json& value) { return json::value_to_compact(value); }

std::atomic<std::uint64_t> next_listener_id{1};

}  // namespace

// The updater plugin's state: the updater of this program and the threads that do its
// network work, so that the window thread never waits on the network.
struct ShellCore::Updates {
  explicit Updates(updates::UpdaterSettings settings) : updater(std::move(settings)) {}
  updates::Updater updater;
  std::atomic<bool> ending{false};
  std::mutex mutex;  // workers; held by progress events while they are sent
  std::vector<std::thread> workers;
};

ShellCore::ShellCore(const ApplicationContext& context) : context_(context) {
  // The executable an update replaces is the one running now, named before anything could
  // be renamed over it, together with the library beside it; a test build may name another
  // (app_config.h).
  auto self = running_executable();
  const auto plugin = context_.config.plugins.is_object() && context_.config.plugins.contains("updater")
                          ? context_.config.plugins["updater"]
                          : nlohmann::json();
  updates_ = std::make_shared<Updates>(
      updates::updater_settings(plugin, context_.package.version, self ? *self : std::filesystem::path()));
}

ShellCore::~ShellCore() { end_updates(); }

void ShellCore::end_updates() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(updates_->mutex);
    updates_->ending = true;
    workers.swap(updates_->workers);
  }
  for (std::thread& t : workers) {
    if (t.joinable()) t.join();
  }
}

void ShellCore::updater_command(std::string_view name, const nlohmann::json& args, Request request) {
  const std::shared_ptr<Updates> updates = updates_;
  auto responder = std::make_shared<Responder>(std::move(request.responder));
  const std::string label = request.window_label;
  const auto fail_with = [responder](const AppError& error) { std::move(*responder).fail_text(error.message()); };
  if (!updates->updater.available()) {
    // Nothing is contacted: the build names no endpoint or no key.
    return fail_with(AppError::other("updates are not available in this build"));
  }
  if (name == "install") {
    auto done = updates->updater.install();
    return done ? std::move(*responder).succeed("null") : fail_with(done.error());
  }
  const bool download = name == "download" || name == "download_and_install";
  if (name != "check" && !download) {
    return std::move(*responder).fail_text("command plugin:updater|" + std::string(name) + " is not available");
  }
  const std::string version = string_arg(args, "version").value_or("");
  if (download && version.empty()) {
    return std::move(*responder).fail_text("command plugin:updater|" + std::string(name) + " missing required key version");
  }
  std::lock_guard lock(updates->mutex);
  if (updates->ending) return fail_with(AppError::other("the program is ending"));
  updates->workers.emplace_back([this, updates, responder, label, version, download, install = name != "download" &&
                                                                                       name != "check"] {
    updates::FetchOptions options;
    options.cancel = &updates->ending;
    if (!download) {
      auto offer = updates->updater.check(options);
      if (!offer) return std::move(*responder).fail_text(offer.error().message());
      if (!offer->has_value()) return std::move(*responder).succeed("null");
      const updates::Offer& o = **offer;
      return std::move(*responder).succeed(compact(nlohmann::json{{"currentVersion", o.current_version},
                                                                  {"version", o.version},
                                                                  {"date", o.date.empty() ? nlohmann::json() : nlohmann::json(o.date)},
                                                                  {"body", o.notes.empty() ? nlohmann::json() : nlohmann::json(o.notes)},
                                                                  {"rawJson", o.raw}}));
    }
    // Progress goes to the window that asked, gathered to at most ten events a second.
    const auto send = [this, updates, &label](const nlohmann::json& event) {
      std::lock_guard lock(updates->mutex);
      if (!updates->ending) (void)emit_to(label, "tamsel-update-progress", compact(event));
    };
    std::size_t gathered = 0;
    auto last = std::chrono::steady_clock::now();
    auto done = updates->updater.download(
        version, options,
        [&](std::optional<std::uint64_t> length) {
          send({{"event", "Started"},
                {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
        },
        [&](std::size_t chunk) {
          gathered += chunk;
          const auto now = std::chrono::steady_clock::now();
          if (now - last < std::chrono::milliseconds(100)) return;
          last = now;
          send({{"event", "Progress"}, {"data", {{"chunkLength", std::exchange(gathered, 0)}}}});
        });
    if (gathered > 0) send({{"event", "Progress"}, {"data", {{"chunkLength", gathered}}}});
    if (!done) return std::move(*responder).fail_text(done.error().message());
    send({{"event", "Finished"}});
    if (install) {
      if (auto installed = updates->updater.install(); !installed) {
        return std::move(*responder).fail_text(installed.error().message());
      }
    }
    std::move(*responder).succeed("null");
  });
}

void ShellCore::route(Request request) {
  if (!request.command.starts_with("plugin:")) {
    if (invoke_ && invoke_(request)) return;
    std::move(request.responder).fail_text(command_not_found_text(request.command));
    return;
  }
  // The calls reach here only from the application's own page (the implementations
  // refuse every other origin first), so the call is local.
  auto allowed = context_.permissions.check(request.command, request.window_label, request.window_label, true);
  if (!allowed) {
    std::move(request.responder).fail_text(allowed.error().payload());
    return;
  }
  shell_command(std::move(request), *allowed);
}

std::vector<std::string> ShellCore::listeners_of(std::string_view event, std::string_view label) const {
  std::vector<std::string> out;
  std::lock_guard lock(listeners_mutex_);
  for (const auto& [window, events] : listeners_) {
    if (!label.empty() && window != label) continue;
    const auto it = events.find(event);
    if (it != events.end() && !it->second.empty()) out.push_back(window);
  }
  return out;
}

void ShellCore::forget_listeners(std::string_view label) {
  std::lock_guard lock(listeners_mutex_);
  if (const auto it = listeners_.find(label); it != listeners_.end()) listeners_.erase(it);
}

void ShellCore::shell_command(Request request, const ScopeValues* scope) {
  const std::string_view key = request.command;
  const std::string_view module = command_module(key);
  const std::string_view name = key.substr(key.find('|') + 1);
  Responder& responder = request.responder;
  if (std::holds_alternative<Bytes>(request.payload)) {
    std::move(responder).fail_text("command " + std::string(key) + " expects a JSON payload");
    return;
  }
  const nlohmann::json args = to_json(std::get<json::Node>(request.payload));
  const auto answer = [&](const Result<nlohmann::json>& r) {
    if (r) {
      std::move(responder).succeed(compact(*r));
    } else {
      std::move(responder).fail_text(r.error().payload());
    }
  };
  const auto missing = [&](const char* arg) {
    std::move(responder).fail_text("command " + std::string(key) + " missing required key " + arg);
  };

  if (module == "app") {
    const ShellConfig& config = context_.config;
    if (name == "version") return answer(nlohmann::json(config.version));
    if (name == "name") return answer(nlohmann::json(config.product_name));
    if (name == "identifier") return answer(nlohmann::json(config.identifier));
    if (name == "shell_version") return answer(nlohmann::json(config.version));
    if (name == "bundle_type") return answer(nlohmann::json(nullptr));
    if (name == "supports_multiple_windows") return answer(nlohmann::json(true));
    if (name == "register_listener" || name == "remove_listener") return answer(nlohmann::json(nullptr));
  } else if (module == "event") {
    const auto event = string_arg(args, "event");
    if (!event) return missing("event");
    if (!valid_event_name(*event)) {
      return std::move(responder).fail_text("invalid event name " + *event);
    }
    if (name == "listen") {
      const std::uint64_t id = next_listener_id.fetch_add(1);
      std::lock_guard lock(listeners_mutex_);
      listeners_[request.window_label][*event].insert(id);
      return std::move(responder).succeed(std::to_string(id));
    }
    if (name == "unlisten") {
      const auto id = args.is_object() ? args.find("eventId") : args.end();
      if (!args.is_object() || id == args.end() || !id->is_number_unsigned()) return missing("eventId");
      std::lock_guard lock(listeners_mutex_);
      if (auto w = listeners_.find(request.window_label); w != listeners_.end()) {
        if (auto e = w->second.find(*event); e != w->second.end()) e->second.erase(id->get<std::uint64_t>());
      }
      return std::move(responder).succeed("null");
    }
    const std::string payload = compact(args.is_object() && args.contains("payload") ? args["payload"] : nullptr);
    if (name == "emit") {
      auto r = emit(*event, payload);
      return r ? std::move(responder).succeed("null") : std::move(responder).fail_text(r.error().payload());
    }
    if (name == "emit_to") {
      const auto target = string_arg(args, "target");
      if (!target) return missing("target");
      auto r = emit_to(*target, *event, payload);
      return r ? std::move(responder).succeed("null") : std::move(responder).fail_text(r.error().payload());
    }
  } else if (module == "window") {
    return answer(window_command(request.window_label, name, args));
  } else if (module == "webview") {
    if (name == "get_all_webviews") {
      nlohmann::json out = nlohmann::json::array();
      for (const std::string& label : window_labels()) out.push_back({{"label", label}, {"windowLabel", label}});
      return answer(out);
    }
  } else if (module == "opener") {
    if (name == "open_url") {
      const auto url = string_arg(args, "url");
      if (!url) return missing("url");
      if (scope == nullptr || !url_in_scope(*scope, *url)) {
        return std::move(responder).fail_text(url_not_allowed_text(*url));
      }
      open_external(*url);
      return std::move(responder).succeed("null");
    }
  } else if (module == "process") {
    if (name == "exit") {
      const auto code = args.is_object() ? args.find("code") : args.end();
      const int value = args.is_object() && code != args.end() && code->is_number_integer() ? code->get<int>() : 0;
      std::move(responder).succeed("null");
      exit(value);
      return;
    }
    if (name == "restart") {
      const std::filesystem::path& program = updates_->updater.settings().installed;
      if (!restart_ || program.empty()) {
        return std::move(responder).fail_text("the program cannot restart itself here; start it again by hand");
      }
      std::move(responder).succeed("null");
      restart_(program);
      return;
    }
  } else if (module == "dialog") {
    DialogRequest dialog;
    dialog.window_label = request.window_label;
    dialog.title = string_arg(args, "title").value_or("");
    dialog.message = string_arg(args, "message").value_or("");
    dialog.default_name = string_arg(args, "defaultPath").value_or("");
    dialog.multiple = args.is_object() && args.value("multiple", false);
    bool known = true;
    if (name == "message") {
      dialog.kind = DialogRequest::Kind::Message;
    } else if (name == "ask") {
      dialog.kind = DialogRequest::Kind::Ask;
    } else if (name == "confirm") {
      dialog.kind = DialogRequest::Kind::Confirm;
    } else if (name == "open") {
      dialog.kind = args.is_object() && args.value("directory", false) ? DialogRequest::Kind::PickFolder
                                                                         : DialogRequest::Kind::Open;
    } else if (name == "save") {
      dialog.kind = DialogRequest::Kind::Save;
    } else {
      known = false;
    }
    if (known) {
      if (args.is_object() && args.contains("filters") && args["filters"].is_array()) {
        for (const nlohmann::json& f : args["filters"]) {
          if (!f.is_object()) continue;
          std::vector<std::string> extensions;
          for (const nlohmann::json& e : f.value("extensions", nlohmann::json::array())) {
            if (e.is_string()) extensions.push_back(e.get<std::string>());
          }
          dialog.filters.emplace_back(f.value("name", ""), std::move(extensions));
        }
      }
      const DialogRequest::Kind kind = dialog.kind;
      const bool multiple = dialog.multiple;
      auto shared = std::make_shared<Responder>(std::move(responder));
      show_dialog(std::move(dialog), [shared, kind, multiple](DialogAnswer a) {
        nlohmann::json out;
        switch (kind) {
          case DialogRequest::Kind::Message:
            out = nullptr;
            break;
          case DialogRequest::Kind::Ask:
          case DialogRequest::Kind::Confirm:
            out = a.accepted;
            break;
          default:
            if (a.paths.empty()) {
              out = nullptr;
            } else if (multiple) {
              out = a.paths;
            } else {
              out = a.paths.front();
            }
        }
        std::move(*shared).succeed(compact(out));
      });
      return;
    }
  } else if (module == "updater") {
    return updater_command(name, args, std::move(request));
  }
  std::move(responder).fail_text("command " + std::string(key) + " is not available on this system");
}

}  // namespace tamsel::shell
