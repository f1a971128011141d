// The application context handed to the shell at start: the shell configuration (identity,
// the main window, the content security policy, the deep-link and updater settings), the
// embedded web assets, the package information and the permission tables. Every value is
// a constant of the build; nothing is read from disk or the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "shell/asset_table.h"
#include "shell/permissions.h"

namespace tamsel::shell {

// A window the shell creates: inner sizes in logical pixels.
struct WindowConfig {
  std::string label;
  std::string page = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool centered = true;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
};

// The policy sent with every page; the shell completes "script-src" and "style-src".
// Pictures come only from the application, the vault's files and data URLs: a note never
// makes the page fetch a web address by itself (one the user allows is read by the back
// end and shown as a data URL).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost; font-src 'self'; img-src 'self' asset: "
    "http://asset.localhost data:; style-src 'self' 'unsafe-inline'";

struct ShellConfig {
  std::string product_name = "Tamsel";
  std::string version = "0.17.0";
  std::string identifier = "app.tamsel";
  std::vector<WindowConfig> windows;
  std::string content_security_policy{kContentSecurityPolicy};
  // Plugin name → its settings ("deep-link", "updater").
  nlohmann::json plugins;
};

struct PackageInfo {
  std::string name = "Tamsel";
  std::string version = "0.17.0";
  std::string authors;
  std::string description = "Local-first markdown notes";
};

struct ApplicationContext {
  ShellConfig config;
  const AssetTable* assets = nullptr;
  PackageInfo package;
  PermissionAuthority permissions;
};

// The main window: "main", "Tamsel", 1656 × 1180 centred, at least 800 × 600.
WindowConfig main_window_config();

// The whole context, with the given asset table.
ApplicationContext build_generated_context(const AssetTable& assets);

// The end-to-end tests' updater: the manifest comes from `endpoint`, which must be a plain
// http:// address on 127.0.0.1 or localhost, is checked with `public_key` (the test's own
// key pair), and an update replaces `install_path` instead of the running program. Only a
// test build started for automation calls it; Other for an endpoint off this machine.
Result<void> use_test_updater(ApplicationContext& context, std::string_view endpoint, std::string_view public_key,
                              std::string_view install_path);

// The policy of an HTML page: `policy` with "script-src" completed by "'self'" (when
// missing) and the page's script hashes, and "style-src" by its style hashes.
std::string page_policy(std::string_view policy, const std::vector<ScriptHash>& hashes);

}  // namespace tamsel::shell
