// Which of the shell's own commands ("plugin:{module}|{command}") a page may call.
//
// The tables are constants of the build: the catalogue of every permission each shell
// module defines, the grants of the application's one capability (the same shell commands
// for the windows "main", "print" and "settings", from the application's own page only),
// an empty table of denied commands, and the scope values per module (the opener's URL
// patterns). The application's own commands are not looked up here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tamsel::shell {

struct Permission {
  std::string identifier;             // "allow-set-theme"
  std::vector<std::string> commands;  // commands it allows
  std::vector<std::string> denied;    // commands it denies
  std::vector<nlohmann::json> scope_allow;
  std::vector<nlohmann::json> scope_deny;
};

struct ModulePermissions {
  std::vector<Permission> permissions;
  std::vector<std::string> default_set;  // permission identifiers ("core:path:default" for core)
};

// Module name ("core:window", "opener", "core") → its permissions.
using PermissionCatalogue = std::map<std::string, ModulePermissions, std::less<>>;

struct Grant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  bool local_only = true;  // the call must come from the application's own page
  std::optional<std::string> scope_id;
};

// "plugin:{module without core:}|{command}" → grants.
using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Module name → scope values for every command of that module.
using GlobalScopes = std::map<std::string, ScopeValues, std::less<>>;

// Every module's permissions, built by the one rule: "allow-c" and "deny-c" for each
// command c (with "-" for "_"), plus the opener's "allow-default-urls".
PermissionCatalogue build_permission_catalogue();

// The permission check over the resolved grants.
class PermissionAuthority {
 public:
  PermissionAuthority();

  // Allows or refuses a call of `key` ("plugin:window|close") from the page of the window
  // `window_label` (`webview_label` its view's label; `local` whether the page is the
  // application's own). Refused: "Command {key} not allowed by ACL". Allowed: the global
  // scope values of the command's module, if it has any.
  Result<const ScopeValues*> check(std::string_view key, std::string_view window_label,
                                   std::string_view webview_label, bool local) const;

  const GrantTable& grants() const { return grants_; }
  const GlobalScopes& scopes() const { return scopes_; }
  const PermissionCatalogue& catalogue() const { return catalogue_; }

 private:
  PermissionCatalogue catalogue_;
  GrantTable grants_;
  GrantTable denied_;
  GlobalScopes scopes_;
};

// The key's module as the scope table names it: "plugin:opener|open_url" → "opener".
std::string_view command_module(std::string_view key);

// Whether `url` may be opened under the opener's scope: it matches an allowed "url"
// pattern and no denied one. Patterns are globs ("https://*").
bool url_in_scope(const ScopeValues& scope, std::string_view url);

// "Not allowed to open url {}"
std::string url_not_allowed_text(std::string_view url);

}  // namespace tamsel::shell
