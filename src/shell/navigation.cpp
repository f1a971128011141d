/*
 * Builds page URLs and decides by comparing text whether a URL is of the application's origin and
 * whether a click sends its link to the system's handler.
 */
#include "shell/navigation.h"

namespace tamsel::shell {

std::string page_url(std::string_view page) {
  std::string out(kPageOrigin);
  if (!page.starts_with('/')) out += '/';
  out += page;
  return out;
}

bool is_app_origin(std::string_view url) {
  if (!url.starts_with(kPageOrigin)) return false;
  const std::string_view rest = url.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool may_navigate_to(std::string_view url) { return is_app_origin(url); }

bool hand_out_link(std::string_view url, const LinkClick& click) {
  if (!click.link_clicked || click.button != 1 || click.meta || click.alt) return false;
  if (!click.new_window && !click.ctrl && !click.shift) return false;
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (url.size() >= scheme.size()) {
      bool same = true;
      for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = same && c == scheme[i];
      }
      if (same) return true;
    }
  }
  return false;
}

}  // namespace tamsel::shell
