#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tamsel::shell {
namespace {

TEST(PermissionCatalogue, FollowsTheOneRule) {
  const PermissionCatalogue catalogue = build_permission_catalogue();
  std::size_t permissions = 0;
  for (const auto& [module, p] : catalogue) permissions += p.permissions.size();
  // 183 commands in 14 modules, an allow and a deny each, and the opener's URL scope.
  EXPECT_EQ(permissions, 367u);
  bool found = false;
  for (const Permission& p : catalogue.at("core:menu").permissions) {
    found = found || (p.identifier == "allow-set-as-app-menu" && p.commands == std::vector<std::string>{"set_as_app_menu"});
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(catalogue.at("core").default_set.size(), 9u);
}

TEST(PermissionAuthority, GrantsTheCapabilityToTheThreeWindows) {
  const PermissionAuthority authority;
  // Every allowed command but the opener's `reveal_item_in_dir`, which is not granted.
  EXPECT_EQ(authority.grants().size(), 106u);
  struct Case {
    const char* key;
    const char* window;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|set_theme", "settings", true},
      {"plugin:window|title", "main", true},
      {"plugin:window|internal_toggle_maximize", "print", true},
      {"plugin:event|listen", "print", true},
      {"plugin:app|version", "main", true},
      {"plugin:opener|open_url", "main", true},
      {"plugin:updater|check", "settings", true},
      {"plugin:window|close", "main", false},
      {"plugin:window|set_size", "settings", false},
      {"plugin:webview|print", "print", false},
      {"plugin:deep-link|get_current", "main", false},
      {"plugin:opener|open_path", "main", false},
      {"plugin:opener|reveal_item_in_dir", "main", false},
      {"plugin:app|exit", "main", false},
      {"plugin:window|title", "other", false},
      {"plugin:Window|title", "main", false},
      {"plugin:nothing|here", "main", false},
  };
  for (const Case& c : cases) {
    const auto r = authority.check(c.key, c.window, c.window, true);
    EXPECT_EQ(r.has_value(), c.allowed) << c.key << " from " << c.window;
    if (!c.allowed) {
      EXPECT_EQ(r.error().payload(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
  // A page that is not the application's own is refused every shell command.
  EXPECT_FALSE(authority.check("plugin:app|version", "main", "main", false).has_value());
}

TEST(PermissionAuthority, ScopesTheOpenerToItsUrls) {
  const PermissionAuthority authority;
  const auto scope = authority.check("plugin:opener|open_url", "main", "main", true);
  ASSERT_TRUE(scope.has_value());
  ASSERT_NE(*scope, nullptr);
  for (const char* url : {"mailto:a@b.c", "tel:+1", "http://example.com/", "https://example.com/x?y"}) {
    EXPECT_TRUE(url_in_scope(**scope, url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "HTTPS://x", "smb://host/share", ""}) {
    EXPECT_FALSE(url_in_scope(**scope, url)) << url;
  }
  EXPECT_EQ(url_not_allowed_text("file:///x"), "Not allowed to open url file:///x");
  // Other modules have no scope.
  EXPECT_EQ(*authority.check("plugin:window|title", "main", "main", true), nullptr);
}

}  // namespace
}  // namespace tamsel::shell
