/*
 * Checks the way of a link from the launch arguments to the page: first the functions that work on
 * texts alone, then the delivery through a recording shell. DeepLinkDelivery looks at both results
 * of a delivery, the texts waiting in PendingLinks and the events and window actions the shell
 * kept. Its counts are running totals, so an expectation includes what earlier steps of the same
 * test caused.
 */
#include "shell/deep_links.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tamsel::shell {
namespace {

const std::vector<std::string> kSchemes{"tamsel"};

// The cases without a link differ in their reason: a second argument before or after the link, no
// argument at all, a URL of another scheme, and a plain path.
TEST(LaunchLink, IsTheOneArgumentWhenItIsALinkOfTheScheme) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> link;
  };
  const std::vector<Case> cases{
      {{"tamsel", "tamsel://open?note=a"}, "tamsel://open?note=a"},
      // The URL's text form: the scheme in lower case, spaces escaped.
      {{"tamsel", "TAMSEL://search?q=road map"}, "tamsel://search?q=road%20map"},
      {{"tamsel", "--automation", "tamsel://open?note=a"}, "tamsel://open?note=a"},
      {{"tamsel", "tamsel://open?note=a", "b.md"}, std::nullopt},
      {{"tamsel", "b.md", "tamsel://open?note=a"}, std::nullopt},
      {{"tamsel"}, std::nullopt},
      {{"tamsel", "https://example.org"}, std::nullopt},
      {{"tamsel", "notes/a.md"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launch_link(c.argv, kSchemes), c.link) << c.argv.back();
  }
}

TEST(DeepLinkSchemes, AreThoseOfTheConfiguration) {
  // Compares the whole list, so an additional scheme in the embedded configuration fails here just
  // as a missing one does.
  EXPECT_EQ(deep_link_schemes(build_generated_context(embedded_assets()).config), kSchemes);
}

TEST(KeepSchemeLinks, KeepsTextsStartingWithTheLowerCaseSchemeInOrder) {
  EXPECT_EQ(keep_scheme_links({"tamsel://b", "TAMSEL://a", "tamsel:", "tamse", "x tamsel://c", "tamsel:open?note=a"}),
            (std::vector<std::string>{"tamsel://b", "tamsel:", "tamsel:open?note=a"}));
}

class DeepLinkDelivery : public test::CommandFixture {
 protected:
  std::vector<std::string> pending() {
    std::lock_guard lock(states_.get<PendingLinks>().mutex);
    return states_.get<PendingLinks>().links;
  }
  std::size_t announcements() const {
    std::size_t n = 0;
    for (const auto& e : shell_.emitted()) {
      if (e.event == "tamsel-open-link") {
        // An empty target is how the shell records an event meant for every window.
        EXPECT_EQ(e.target, "");
        EXPECT_EQ(e.payload, "null");
        ++n;
      }
    }
    return n;
  }
  std::vector<WindowAction> main_actions() const { return shell_.window("main")->actions; }
};

TEST_F(DeepLinkDelivery, QueuedLinksAreAnnouncedAndBringTheMainWindowForward) {
  // Neither text has the lower-case prefix, so the call returns before it touches the queue, the
  // event or the window.
  queue_deep_links(app_, {"https://x", "TAMSEL://open?note=a"});
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(announcements(), 0u);
  EXPECT_TRUE(main_actions().empty());

  queue_deep_links(app_, {"tamsel://open?note=a", "https://x", "tamsel://search?q=b"});
  queue_deep_links(app_, {"tamsel://open?folder="});
  EXPECT_EQ(pending(), (std::vector<std::string>{"tamsel://open?note=a", "tamsel://search?q=b", "tamsel://open?folder="}));
  // Announced once per call, not once per link: three links in two calls give 2, and the three
  // window actions likewise come twice.
  EXPECT_EQ(announcements(), 2u);
  EXPECT_EQ(main_actions(), (std::vector<WindowAction>{WindowAction::Unminimize, WindowAction::Show, WindowAction::Focus,
                                                       WindowAction::Unminimize, WindowAction::Show, WindowAction::Focus}));
}

TEST_F(DeepLinkDelivery, TheStartLinkAndSecondLaunchLinksReachThePage) {
  DeepLinkFacility facility(kSchemes, {"tamsel", "tamsel://open?note=a&line=2"});
  listen_for_deep_links(app_, facility);
  EXPECT_EQ(pending(), std::vector<std::string>{"tamsel://open?note=a&line=2"});
  EXPECT_EQ(announcements(), 1u);

  // A link with another argument is not a link; a link alone arrives in its text form.
  facility.offer_launch({"tamsel", "tamsel://open?note=b", "c.md"});
  facility.offer_launch({"tamsel", "TAMSEL://open?note=b"});
  EXPECT_EQ(announcements(), 2u);

  // Taken once, in arrival order, resolved against the vault opened meanwhile.
  const auto root = dir_.path() / "vault";
  test::write_file(root / "notes" / "a.md", "x\ny\n");
  test::write_file(root / "notes" / "b.md", "b\n");
  states_.get<AppState>().set_current_vault(root);
  // line=2 in the start's link picks "y", the second line of a.md; the link without a line gives a
  // null text.
  EXPECT_EQ(call("take_open_links").json_text,
            R"([{"kind":"note","rel":"a.md","text":"y"},{"kind":"note","rel":"b.md","text":null}])");
  EXPECT_EQ(call("take_open_links").json_text, "[]");
  // Asking again for the start's links gives the same link: it is queued at set-up only.
  EXPECT_EQ(facility.current(), std::vector<std::string>{"tamsel://open?note=a&line=2"});
}

}  // namespace
}  // namespace tamsel::shell
