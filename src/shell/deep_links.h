// How "tamsel://" links reach the desktop program and wait for the page: the link the
// program was started with, the link of a later launch (handed over by the single-instance
// socket), and a link from the desktop, which the registered scheme turns into one of those
// two starts (the .desktop entry runs the program with the link as its one argument).
//
// DeepLinkFacility is the shell's side: it knows the registered schemes, keeps the start's
// link until asked and reports the links of later launches to its listeners as a JSON array
// of URL texts. listen_for_deep_links connects it to PendingLinks: each link is queued in its
// URL text form, "tamsel-open-link" (payload null) goes to every window, and the main window
// comes forward. The page then takes the links with take_open_links (open_links.h).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.h"
#include "shell/app_state.h"

namespace tamsel::shell {

// The schemes the configuration registers for the deep-link plugin ("tamsel").
std::vector<std::string> deep_link_schemes(const ShellConfig& config);

// The link of a launch (`argv` with the program path first): its one argument after the
// program path, when that parses as a URL of one of `schemes`, in the URL's text form.
// The automation switch ("--automation", with which WebDriver starts the program) is not
// counted; with any other second argument there is no link.
std::optional<std::string> launch_link(const std::vector<std::string>& argv, const std::vector<std::string>& schemes);

class DeepLinkFacility {
 public:
  // `payload`: a JSON array of URL texts.
  using Listener = std::function<void(std::string_view payload)>;

  DeepLinkFacility(std::vector<std::string> schemes, const std::vector<std::string>& start_argv);

  // The links the program was started with (none or one), as often as asked.
  std::vector<std::string> current() const;
  void on_open_url(Listener listener);
  // A later launch's arguments (program path first): its link, if it has one, goes to
  // every listener.
  void offer_launch(const std::vector<std::string>& argv);

 private:
  std::vector<std::string> schemes_;
  std::optional<std::string> start_link_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
};

// The texts that begin with "tamsel:" byte for byte (lower case), in order.
std::vector<std::string> keep_scheme_links(std::vector<std::string> texts);

// Queues the "tamsel:" links among `texts` in PendingLinks; when there was one, emits
// "tamsel-open-link" to every window and un-minimises, shows and focuses the main window
// (each failure ignored).
void queue_deep_links(const AppHandle& app, std::vector<std::string> texts);

// Called once at set-up: every later report of `facility` is queued (a payload that is not
// a JSON array of URLs is ignored), then the links of the start are.
void listen_for_deep_links(const AppHandle& app, DeepLinkFacility& facility);

}  // namespace tamsel::shell
