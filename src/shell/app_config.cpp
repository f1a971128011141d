/*
 * Builds the start-up context in memory and works out the content security policy text for a page.
 * build_generated_context fills in the main window, plugin settings, asset table and authors.
 * use_test_updater may then swap the updater settings of a context that is already built, so it
 * has to run before those settings are read. page_policy is independent of both: it splits a
 * policy into directives, completes two of them and joins them again.
 */
#include "shell/app_config.h"

#include <utility>

namespace tamsel::shell {

namespace {

// Settings of the build: the update endpoint and the signing key are the maker's, and a
// build without them has no updates.
#ifndef TAMSEL_UPDATE_ENDPOINT
#define TAMSEL_UPDATE_ENDPOINT ""
#endif
#ifndef TAMSEL_UPDATE_PUBKEY
#define TAMSEL_UPDATE_PUBKEY ""
#endif
#ifndef TAMSEL_AUTHORS
#define TAMSEL_AUTHORS "Tamsel contributors"
#endif

// Starts with a slash because both callers strip every trailing slash from the base first: a base
// ending in "//" still gives one separator. The placeholders in double braces go into the settings
// unexpanded.
constexpr std::string_view kUpdatePath =
    "/products/tamsel-skeld/channels/stable/latest.json?v={{current_version}}&t={{target}}-{{arch}}";

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Only spaces separate words, and empty parts vanish: "a 'self';; b" gives a with one source and b
// with none.
std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  while (!policy.empty()) {
    const std::size_t end = policy.find(';');
    std::string_view part = policy.substr(0, end);
    // The npos test ends the loop: npos + 1 wraps to 0, so the last part would be read again
    // forever.
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && part[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < part.size() && part[i] != ' ') ++i;
      if (i > start) words.emplace_back(part.substr(start, i - start));
    }
    if (words.empty()) continue;
    Directive d{words.front(), {words.begin() + 1, words.end()}};
    out.push_back(std::move(d));
  }
  return out;
}

void complete(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& extra) {
  Directive* found = nullptr;
  for (Directive& d : directives) {
    if (d.name == name) found = &d;
  }
  if (found == nullptr) {
    directives.push_back(Directive{std::string(name), {}});
    // Taken after push_back, which may move the elements.
    found = &directives.back();
  }
  bool has_self = false;
  for (const std::string& s : found->sources) has_self = has_self || s == "'self'";
  if (!has_self) found->sources.insert(found->sources.begin(), "'self'");
  found->sources.insert(found->sources.end(), extra.begin(), extra.end());
}

}  // namespace

WindowConfig main_window_config() {
  return WindowConfig{
      .label = "main",
      .page = "index.html",
      .title = "Tamsel",
      .width = 1656,
      .height = 1180,
      .min_width = 800,
      .min_height = 600,
  };
}

// The context keeps only a pointer to the table, so `assets` must outlive it.
ApplicationContext build_generated_context(const AssetTable& assets) {
  ApplicationContext context;
  context.config.windows.push_back(main_window_config());
  std::string endpoint = TAMSEL_UPDATE_ENDPOINT;
  nlohmann::json endpoints = nlohmann::json::array();
  if (!endpoint.empty()) {
    while (endpoint.ends_with('/')) endpoint.pop_back();
    endpoints.push_back(endpoint + std::string(kUpdatePath));
  }
  context.config.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"tamsel"}}}}}},
      {"updater", {{"endpoints", endpoints}, {"pubkey", TAMSEL_UPDATE_PUBKEY}}},
  };
  context.assets = &assets;
  context.package.authors = TAMSEL_AUTHORS;
  return context;
}

Result<void> use_test_updater(ApplicationContext& context, std::string_view endpoint, std::string_view public_key,
                              std::string_view install_path) {
  bool loopback = false;
  for (std::string_view host : {"http://127.0.0.1:", "http://localhost:"}) loopback = loopback || endpoint.starts_with(host);
  // The prefix alone does not settle the host: in "localhost:80@other" the text before the @ is
  // user information and the host is "other". A ? or # would turn the appended path into a query
  // or fragment.
  if (!loopback || endpoint.find_first_of("@?#") != std::string_view::npos) {
    return fail(AppError::other("the test updater takes only an http:// address on this machine, not " +
                                std::string(endpoint)));
  }
  std::string base(endpoint);
  while (base.ends_with('/')) base.pop_back();
  // Replaces the whole "updater" object and leaves the other plugins as they were. A refused
  // endpoint returns earlier, with the context unchanged.
  context.config.plugins["updater"] = {
      {"endpoints", nlohmann::json::array({base + std::string(kUpdatePath)})},
      {"pubkey", public_key},
      {"installPath", install_path},
      {"allowLoopbackHttp", true},
  };
  return {};
}

// Existing directives keep their order and missing ones go at the end: "default-src 'self'" with
// one script hash H becomes "default-src 'self'; script-src 'self' H; style-src 'self'".
std::string page_policy(std::string_view policy, const std::vector<ScriptHash>& hashes) {
  std::vector<Directive> directives = split_policy(policy);
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
  for (const ScriptHash& h : hashes) {
    (h.kind == HashKind::Script ? scripts : styles).emplace_back(h.text);
  }
  complete(directives, "script-src", scripts);
  complete(directives, "style-src", styles);
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) out += " " + s;
  }
  return out;
}

}  // namespace tamsel::shell
