/*
 * Turns the arguments of a launch into a link text and carries it to the page's queue. The argv
 * passes through launch_link; the start's result is kept in start_link_, while a later one goes to
 * the listeners as JSON, where urls_of parses it again before queue_deep_links stores it. schemes_
 * and start_link_ are set in the constructor and not changed afterwards, so they are read without
 * a lock; mutex_ guards listeners_, and PendingLinks brings its own mutex.
 */
#include "shell/deep_links.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/open_links.h"

namespace tamsel::shell {

namespace {

constexpr std::string_view kAutomationSwitch = "--automation";

// The URL text form of each element, or none when the payload is not a JSON array of URLs.
std::optional<std::vector<std::string>> urls_of(std::string_view payload) {
  const nlohmann::json value = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  // A payload that is not JSON parses to a discarded value, which is no array, so it ends here
  // too. Below, one bad element rejects the whole list.
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> urls;
  for (const nlohmann::json& item : value) {
    if (!item.is_string()) return std::nullopt;
    const std::optional<LinkUrl> url = parse_link_url(item.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    urls.push_back(url->text);
  }
  return urls;
}

}  // namespace

std::vector<std::string> deep_link_schemes(const ShellConfig& config) {
  std::vector<std::string> schemes;
  const nlohmann::json& plugins = config.plugins;
  if (!plugins.is_object() || !plugins.contains("deep-link")) return schemes;
  // value() returns a copy, which this reference keeps alive. A missing key gives an empty object
  // and so no schemes.
  const nlohmann::json& desktop = plugins["deep-link"].value("desktop", nlohmann::json::object());
  if (!desktop.is_object()) return schemes;
  for (const nlohmann::json& scheme : desktop.value("schemes", nlohmann::json::array())) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

std::optional<std::string> launch_link(const std::vector<std::string>& argv, const std::vector<std::string>& schemes) {
  std::vector<std::string_view> args;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] != kAutomationSwitch) args.push_back(argv[i]);
  }
  // Counted after the switch is dropped: {program, --automation, link} leaves one argument, while
  // {program, link, b.md} leaves two and gives no link.
  if (args.size() != 1) return std::nullopt;
  const std::optional<LinkUrl> url = parse_link_url(args.front());
  if (!url || std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return url->text;
}

// schemes_ is declared before start_link_ and so is filled first; launch_link must read the
// member, because the parameter has been moved from by then.
DeepLinkFacility::DeepLinkFacility(std::vector<std::string> schemes, const std::vector<std::string>& start_argv)
    : schemes_(std::move(schemes)), start_link_(launch_link(start_argv, schemes_)) {}

std::vector<std::string> DeepLinkFacility::current() const {
  if (!start_link_) return {};
  return {*start_link_};
}

void DeepLinkFacility::on_open_url(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void DeepLinkFacility::offer_launch(const std::vector<std::string>& argv) {
  const std::optional<std::string> link = launch_link(argv, schemes_);
  if (!link) return;
  const std::string payload = nlohmann::json::array({*link}).dump();
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the listeners run without the lock; one that called on_open_url would
    // otherwise block on mutex_.
    listeners = listeners_;
  }
  for (const Listener& listener : listeners) listener(payload);
}

std::vector<std::string> keep_scheme_links(std::vector<std::string> texts) {
  std::erase_if(texts, [](const std::string& text) { return !text.starts_with("tamsel:"); });
  return texts;
}

void queue_deep_links(const AppHandle& app, std::vector<std::string> texts) {
  std::vector<std::string> links = keep_scheme_links(std::move(texts));
  if (links.empty()) return;
  {
    // Queued before the event goes out, so a page that takes its links on hearing it finds them.
    // The lock ends with this block, before the shell is called.
    PendingLinks& pending = app.state<PendingLinks>();
    std::lock_guard lock(pending.mutex);
    pending.links.insert(pending.links.end(), std::make_move_iterator(links.begin()),
                         std::make_move_iterator(links.end()));
  }
  Shell& shell = app.shell();
  (void)shell.emit("tamsel-open-link", "null");
  if (!shell.has_window("main")) return;
  (void)shell.window_action("main", WindowAction::Unminimize);
  (void)shell.window_action("main", WindowAction::Show);
  (void)shell.window_action("main", WindowAction::Focus);
}

void listen_for_deep_links(const AppHandle& app, DeepLinkFacility& facility) {
  facility.on_open_url([app](std::string_view payload) {
    if (auto urls = urls_of(payload)) queue_deep_links(app, std::move(*urls));
  });
  if (auto links = facility.current(); !links.empty()) queue_deep_links(app, std::move(links));
}

}  // namespace tamsel::shell
