#include "shell/permissions.h"

#include <fnmatch.h>

#include <array>
#include <set>
#include <utility>

namespace tamsel::shell {

namespace {

struct ModuleSpec {
  std::string_view name;
  std::vector<std::string_view> commands;
  // The commands whose "allow-" permissions make up the default set; empty with
  // `all_default` for modules whose default set allows everything.
  std::vector<std::string_view> defaults;
  bool all_default = false;
};

const std::vector<std::string_view> kWindowCommands = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
    "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
    "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
    "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
    "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
    "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events",
    "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon",
    "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
    "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"};

// The window queries of the window module's default set.
const std::vector<std::string_view> kWindowQueries = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
    "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
    "title"};

std::vector<ModuleSpec> module_specs() {
  return {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
        "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "shell_version", "version"},
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}, true},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}, true},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"},
       {},
       true},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {},
       true},
      {"core:resources", {"close"}, {}, true},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {},
       true},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window", kWindowCommands, kWindowQueries},
      {"deep-link", {"get_current", "is_registered", "register", "unregister"}, {"get_current"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, {}, true},
      // The opener's default set is given by identifier below: it grants `open_url` and
      // the URL scope, and no longer `reveal_item_in_dir` (nothing calls it, and it would
      // reveal any path of the disk in the file manager).
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {}},
      {"process", {"exit", "restart"}, {}, true},
      {"updater", {"check", "download", "download_and_install", "install"}, {}, true},
  };
}

std::string dashed(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

const std::vector<nlohmann::json>& default_urls() {
  static const std::vector<nlohmann::json> urls = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  return urls;
}

// "plugin:window|close" for module "core:window" and command "close".
std::string command_key(std::string_view module, std::string_view command) {
  std::string_view bare = module;
  if (bare.starts_with("core:")) bare.remove_prefix(5);
  return "plugin:" + std::string(bare) + "|" + std::string(command);
}

bool glob_matches(const std::string& pattern, std::string_view text) {
  const std::string subject(text);
  return fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

}  // namespace

PermissionCatalogue build_permission_catalogue() {
  PermissionCatalogue catalogue;
  for (const ModuleSpec& spec : module_specs()) {
    ModulePermissions& module = catalogue[std::string(spec.name)];
    for (std::string_view c : spec.commands) {
      module.permissions.push_back(Permission{"allow-" + dashed(c), {std::string(c)}, {}, {}, {}});
      module.permissions.push_back(Permission{"deny-" + dashed(c), {}, {std::string(c)}, {}, {}});
      if (spec.all_default) module.default_set.push_back("allow-" + dashed(c));
    }
    for (std::string_view c : spec.defaults) module.default_set.push_back("allow-" + dashed(c));
  }
  ModulePermissions& opener = catalogue["opener"];
  opener.permissions.push_back(Permission{"allow-default-urls", {}, {}, default_urls(), {}});
  opener.default_set = {"allow-open-url", "allow-default-urls"};
  catalogue["core"].default_set = {"core:path:default",   "core:event:default",     "core:window:default",
                                   "core:webview:default", "core:app:default",       "core:image:default",
                                   "core:resources:default", "core:menu:default",   "core:tray:default"};
  return catalogue;
}

PermissionAuthority::PermissionAuthority() : catalogue_(build_permission_catalogue()) {
  // The application's one capability, resolved against the catalogue.
  const Grant grant{{"main", "print", "settings"}, {}, true, std::nullopt};
  std::vector<std::pair<std::string, std::string>> granted;  // (module, permission id)
  auto add_default_set = [&](const std::string& module) {
    for (const std::string& id : catalogue_.at(module).default_set) granted.emplace_back(module, id);
  };
  for (const std::string& set : catalogue_.at("core").default_set) {
    // "core:path:default" → the default set of "core:path".
    add_default_set(set.substr(0, set.size() - std::string_view(":default").size()));
  }
  granted.emplace_back("core:window", "allow-set-theme");
  granted.emplace_back("core:window", "allow-start-dragging");
  for (const char* module : {"dialog", "opener", "process", "updater"}) add_default_set(module);

  for (const auto& [module, id] : granted) {
    for (const Permission& p : catalogue_.at(module).permissions) {
      if (p.identifier != id) continue;
      for (const std::string& c : p.commands) {
        std::vector<Grant>& list = grants_[command_key(module, c)];
        if (list.empty()) list.push_back(grant);
      }
      if (!p.scope_allow.empty() || !p.scope_deny.empty()) {
        ScopeValues& scope = scopes_[module];
        scope.allow.insert(scope.allow.end(), p.scope_allow.begin(), p.scope_allow.end());
        scope.deny.insert(scope.deny.end(), p.scope_deny.begin(), p.scope_deny.end());
      }
    }
  }
}

Result<const ScopeValues*> PermissionAuthority::check(std::string_view key, std::string_view window_label,
                                                      std::string_view webview_label, bool local) const {
  const auto refuse = [&] { return fail(AppError::other("Command " + std::string(key) + " not allowed by ACL")); };
  auto matches = [&](const std::vector<Grant>& grants) {
    for (const Grant& g : grants) {
      if (g.local_only && !local) continue;
      for (const std::string& p : g.window_patterns) {
        if (glob_matches(p, window_label)) return true;
      }
      for (const std::string& p : g.webview_patterns) {
        if (glob_matches(p, webview_label)) return true;
      }
    }
    return false;
  };
  if (const auto denied = denied_.find(key); denied != denied_.end() && matches(denied->second)) return refuse();
  const auto found = grants_.find(key);
  if (found == grants_.end() || !matches(found->second)) return refuse();
  const auto scope = scopes_.find(command_module(key));
  return scope == scopes_.end() ? nullptr : &scope->second;
}

std::string_view command_module(std::string_view key) {
  if (!key.starts_with("plugin:")) return {};
  key.remove_prefix(7);
  return key.substr(0, key.find('|'));
}

bool url_in_scope(const ScopeValues& scope, std::string_view url) {
  auto any = [&](const std::vector<nlohmann::json>& values) {
    for (const nlohmann::json& v : values) {
      if (v.is_object() && v.contains("url") && v["url"].is_string() &&
          glob_matches(v["url"].get<std::string>(), url)) {
        return true;
      }
    }
    return false;
  };
  return any(scope.allow) && !any(scope.deny);
}

std::string url_not_allowed_text(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace tamsel::shell
