/*
 * Checks the navigation rules as plain functions, with no view involved. The first two tests cover
 * which URLs count as the application's own, and the last one crosses click states with URLs to
 * show that both the click and the scheme must qualify before a link is handed out.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace tamsel::shell {
namespace {

TEST(Navigation, KnowsTheApplicationsOrigin) {
  EXPECT_EQ(page_url("index.html"), "tamsel-app://localhost/index.html");
  EXPECT_TRUE(is_app_origin("tamsel-app://localhost/index.html"));
  EXPECT_TRUE(is_app_origin("tamsel-app://localhost"));
  // This URL and the next begin with the whole origin text, so they fail only because of the
  // character that follows it, "." or ":".
  EXPECT_FALSE(is_app_origin("tamsel-app://localhost.evil/index.html"));
  EXPECT_FALSE(is_app_origin("tamsel-app://localhost:8080/"));
  EXPECT_FALSE(is_app_origin("tamsel://open?note=a"));
  EXPECT_FALSE(is_app_origin("https://localhost/"));
}

TEST(Navigation, AViewStaysOnTheApplicationsPage) {
  for (const char* allowed : {"tamsel-app://localhost/index.html", "tamsel-app://localhost/#x"}) {
    EXPECT_TRUE(may_navigate_to(allowed)) << allowed;
  }
  for (const char* refused : {"about:blank", "about:srcdoc", "about:blank#x", "ABOUT:SRCDOC", "about:",
                              "https://example.invalid/", "file:///etc/hostname", "data:text/html,x",
                              "javascript:alert(1)", "tamsel-app://localhost.evil/", ""}) {
    EXPECT_FALSE(may_navigate_to(refused)) << refused;
  }
}

TEST(Navigation, HandsOutOnlyTheLinksOfTheOpenerRule) {
  // Fields left out keep their defaults, so each click states only what sets it apart.
  const LinkClick blank{.link_clicked = true, .new_window = true, .button = 1};
  const LinkClick ctrl{.link_clicked = true, .button = 1, .ctrl = true};
  const LinkClick shift{.link_clicked = true, .button = 1, .shift = true};
  const LinkClick plain{.link_clicked = true, .button = 1};
  const LinkClick middle{.link_clicked = true, .new_window = true, .button = 2};
  // The new window and the primary button would qualify this click, so Meta alone is what refuses
  // it; the next one does the same for Alt with Ctrl.
  const LinkClick meta{.link_clicked = true, .new_window = true, .button = 1, .meta = true};
  const LinkClick alt{.link_clicked = true, .button = 1, .ctrl = true, .alt = true};
  const LinkClick script{.new_window = true, .button = 0};
  for (const char* url : {"https://example.com/", "http://x", "mailto:a@b", "tel:1", "HTTPS://X"}) {
    EXPECT_TRUE(hand_out_link(url, blank)) << url;
    EXPECT_TRUE(hand_out_link(url, ctrl)) << url;
    EXPECT_TRUE(hand_out_link(url, shift)) << url;
  }
  for (const LinkClick& click : {plain, middle, meta, alt, script}) {
    EXPECT_FALSE(hand_out_link("https://example.com/", click));
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "tamsel://open"}) {
    EXPECT_FALSE(hand_out_link(url, blank)) << url;
  }
}

}  // namespace
}  // namespace tamsel::shell
