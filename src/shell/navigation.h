// Where the application's pages come from, and what a view may navigate to.
//
// The page is served from the "tamsel-app" scheme (the "tamsel" scheme is the deep-link
// scheme, handed to the program by the system, never loaded in a view). A view only ever
// shows that origin: every navigation elsewhere is refused, and the links that the
// opener's rule hands out (a primary-button click on an http:, https:, mailto: or tel:
// link that opens a new window, or one made with Ctrl or Shift, neither Meta nor Alt held)
// go to the system's handler instead.
#pragma once

#include <string>
#include <string_view>

namespace tamsel::shell {

inline constexpr std::string_view kPageScheme = "tamsel-app";
inline constexpr std::string_view kPageOrigin = "tamsel-app://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kAssetScheme = "asset";

// The URL of a page of the application ("index.html" → "tamsel-app://localhost/index.html").
std::string page_url(std::string_view page);

// True for a URL of the application's own origin.
bool is_app_origin(std::string_view url);

// Whether a navigation in a view may go on to `url`: the application's origin only. A
// navigation does not say which frame it is for, so "about:blank" and "about:srcdoc" are
// refused too: the page has no frames, and either one in place of the page would throw
// away what it had not saved yet.
bool may_navigate_to(std::string_view url);

struct LinkClick {
  bool link_clicked = false;  // the user clicked a link (not a script or a form)
  bool new_window = false;    // the link opens a new window (target "_blank")
  unsigned button = 0;        // 1 is the primary button
  bool ctrl = false, shift = false, meta = false, alt = false;
};

// Whether the opener's rule hands the link to the system's handler.
bool hand_out_link(std::string_view url, const LinkClick& click);

}  // namespace tamsel::shell
