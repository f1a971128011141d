/*
 * Gathers the day files of usage counts and posts each finished day as one JSON report with a
 * summary of the settings. A UsageReporter runs a thread that waits and then calls pass(), which
 * loads the settings and has report_usage_days group the files by day. Each day that is due goes
 * to a sender, which builds the text and posts it with curl. A day's files are removed once the
 * sender reports success, and also when the day is not to be sent at all; after a failed send they
 * stay for the next pass. The flag stopping_ links the destructor, the waiting loop and a running
 * transfer.
 */
#include "shell/usage_report.h"

#include <curl/curl.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "shell/loopback_url.h"
#include "records/json_codec.h"
#include "user_folder/usage.h"

namespace tamsel::usage {

namespace fs = std::filesystem;

namespace {

// A day is sent while it is younger than this; from then on it is removed unsent.
constexpr std::int64_t kMaxAgeDays = 15;

std::string on_off(bool value) { return value ? "on" : "off"; }

template <json::Enumeration E>
std::string name_of(E value) {
  return std::string(json::to_string(value));
}

// "YYYY-MM-DD" with digits where digits belong and a real calendar date: its day count.
std::optional<std::chrono::sys_days> parse_day(std::string_view text) {
  // The length is checked first, which keeps the fixed positions used below within the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t len) -> std::optional<int> {
    int n = 0;
    for (std::size_t i = from; i < from + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  const auto y = number(0, 4);
  const auto m = number(5, 2);
  const auto d = number(8, 2);
  if (!y || !m || !d) return std::nullopt;
  // The digits alone do not make a date: "2026-02-30" gets this far and is refused by ok().
  const std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

struct DayGroup {
  std::map<std::string, std::uint64_t> counts;
  // Holds the files that gave no counts too, so they are removed together with their day.
  std::vector<fs::path> files;
};

// Adds a day file's counts to its group. A file that cannot be read or is not an object of
// unsigned counts adds nothing. A name that is no event name (a file from elsewhere, or
// edited by hand) is never passed on.
void add_counts(const fs::path& file, DayGroup& group) {
  auto text = platform::read_file(file);
  if (!text) return;
  auto counts = json::read_text<std::map<std::string, std::uint64_t>>(*text);
  if (!counts) return;
  for (const auto& [name, count] : *counts) {
    if (!is_valid_event_name(name)) continue;
    std::uint64_t& sum = group.counts[name];
    // The sum stops at the largest value instead of wrapping. The test subtracts because adding
    // could itself overflow: with 5 left below the maximum, a count of 10 gives the maximum.
    sum = count > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                                   : sum + count;
  }
}

void remove_all(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    std::error_code ec;
    fs::remove(file, ec);  // a file that cannot be removed is tried again next pass
  }
}

// The day files of the usage folder by day text; none when it cannot be listed.
std::map<std::string, DayGroup> day_groups(const fs::path& folder) {
  // Dates written this way sort as text in calendar order, so the map hands out the oldest day
  // first.
  std::map<std::string, DayGroup> groups;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return groups;
  for (const fs::directory_entry& entry : it) {
    // is_regular_file follows a link to its target, so links need the second test. An entry whose
    // type cannot be read counts as not regular and is skipped.
    std::error_code type_ec;
    // Only files this counter could have written: no folders, no links.
    if (!entry.is_regular_file(type_ec) || entry.is_symlink(type_ec)) continue;
    const std::string name = entry.path().filename().string();
    // Only the first ten characters decide, so "2026-12-20.json" and "2026-12-20-b.json" would
    // fall into one group.
    if (name.size() < 10 || !parse_day(std::string_view(name).substr(0, 10))) continue;
    DayGroup& group = groups[name.substr(0, 10)];
    add_counts(entry.path(), group);
    group.files.push_back(entry.path());
  }
  return groups;
}

// curl takes any other return value as a write error and ends the transfer; without a callback it
// would print the reply to standard output.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// A nonzero result makes curl break off the transfer. A null flag means that it cannot be
// cancelled.
int abandon_when_cancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
  return flag != nullptr && flag->load() ? 1 : 0;
}

}  // namespace

SettingsSummary summarize_settings(const AppConfig& config) {
  // Stays "none" without a vault path. A vault with no entry in cliAccess is reported as
  // read-only.
  std::string access = "none";
  if (config.vaultPath) {
    const auto entry = config.cliAccess.find(*config.vaultPath);
    access = name_of(entry == config.cliAccess.end() ? CliAccess::ReadOnly : entry->second);
  }
  // Folders and upload details are reduced to fixed words: a backup folder shows up as "on", never
  // as its path.
  return {
      {"agentAccess", access},
      {"backup", on_off(config.backup.folder.has_value())},
      {"cursorAnimation", on_off(config.cursorAnimation)},
      {"darkPalette", name_of(config.darkPalette)},
      {"fontSize", name_of(config.typography.fontSize)},
      {"imageUpload", config.imageUpload.mode == ImageUploadMode::Custom ? "custom" : "local"},
      {"language", name_of(config.language)},
      {"lightPalette", name_of(config.lightPalette)},
      {"lineHeight", name_of(config.typography.lineHeight)},
      {"lineWidth", name_of(config.typography.lineWidth)},
      {"mcpServer", on_off(config.mcpServer.enabled)},
      {"outlineSound", on_off(config.outlineSound)},
      {"paragraphFocus", on_off(config.paragraphFocus)},
      {"pdfPaper", name_of(config.pdf.paper)},
      {"theme", name_of(config.theme)},
      {"typewriterScroll", on_off(config.typewriterScroll)},
  };
}

std::string_view report_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::string usage_report_text(const UsageReport& report, std::string_view version) {
  // nlohmann's objects keep their members in byte order of the names.
  nlohmann::json counts = nlohmann::json::object();
  for (const auto& [name, count] : report.counts) counts[name] = count;
  // Starting from object() makes an empty summary appear as {} and not as null.
  nlohmann::json settings = nlohmann::json::object();
  for (const auto& [name, text] : report.settings) settings[name] = text;
  // A list of pairs that each begin with a string becomes a JSON object. One app_open on a day
  // gives {"counts":{"app_open":1},"day":"2026-12-20",...}.
  const nlohmann::json body = {{"counts", counts},
                               {"day", report.day},
                               {"settings", settings},
                               {"t", report_platform()},
                               {"v", version}};
  return json::value_to_compact(body);
}

void report_usage_days(const fs::path& app_folder, const platform::Env& env, const SettingsSummary& summary,
                       std::string_view today, const ReportSender& sender) {
  const bool enabled = usage_enabled(app_folder, env);
  const std::optional<std::chrono::sys_days> today_date = parse_day(today);
  // With counting switched off, the files of every day go, today's included, and the sender is not
  // called.
  for (auto& [day, group] : day_groups(usage_folder(app_folder))) {
    if (!enabled) {
      remove_all(group.files);
      continue;
    }
    // Today's counts may still grow, so the day waits until it is over. The text comparison also
    // leaves days in the future alone.
    if (day >= today) continue;
    const std::optional<std::chrono::sys_days> date = parse_day(day);
    // On 2026-12-20 the files of 2026-12-06 are 14 days old and still sent, while those of
    // 2026-12-05 reach 15 and are removed. If `today` is no valid date, no age can be worked out
    // and the days that sort before it are removed.
    if (!today_date || !date || (*today_date - *date).count() >= kMaxAgeDays || group.counts.empty()) {
      remove_all(group.files);
      continue;
    }
    if (sender(UsageReport{group.counts, day, summary})) remove_all(group.files);
  }
}

bool post_usage_report(std::string_view endpoint, const std::string& body, const PostOptions& options) {
  const bool https = endpoint.starts_with("https://") && endpoint.size() > 8;
  // Plain http needs both the option and a loopback address. A refusal returns false, so the
  // caller keeps the day's files.
  if (!https && !(options.allow_loopback_http && shell::is_loopback_http(endpoint))) return false;
  std::string url(endpoint);
  while (url.ends_with('/')) url.pop_back();
  url += "/usage";

  static std::once_flag initialised;
  // curl's global setup has to come before the first handle and must not run in two threads at
  // once.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // curl would add these of its own: an Accept line, and for a larger body a wait for
  // "100 Continue" that a plain server never sends.
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Only the scheme accepted above is allowed for this transfer.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A redirect is not followed, so its 3xx status counts as a failure below.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // This runs on a background thread, where curl must not use signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // curl keeps only the pointer, so `body` has to live until the transfer ends. The size is set
  // apart, so no terminating zero is needed.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  // curl calls the progress function only when this is 0, and cancelling depends on that function.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abandon_when_cancelled);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));

  long status = 0;
  const CURLcode done = curl_easy_perform(curl);
  if (done == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle refers to this list without copying it, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return done == CURLE_OK && status >= 200 && status <= 299;
}

UsageReporter::UsageReporter(const AppServices& services, Options options)
    : services_(services), options_(std::move(options)) {
  // Set before the thread starts, so its first post can already be cancelled. The pointer leads to
  // a member of this object, which therefore must stay where it is.
  options_.post.cancel = &stopping_;
  thread_ = std::thread([this] { loop(); });
}

UsageReporter::~UsageReporter() {
  {
    // The lock keeps the flag from being set between the loop's test of it and its going to sleep;
    // the wake-up would then be lost and join would last a whole interval.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void UsageReporter::loop() {
  std::chrono::milliseconds wait = options_.timings.first_pass;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // True means that stopping was asked for, even before the first pass; a wait that merely ran
      // out gives false. The lock ends with this block, so the destructor can set the flag while
      // pass() is sending.
      if (wake_.wait_for(lock, wait, [this] { return stopping_.load(); })) return;
    }
    pass();
    passes_.fetch_add(1);
    wait = options_.timings.interval;
  }
}

void UsageReporter::pass() {
  const std::optional<fs::path> folder = platform::user_folder_path(services_.env);
  if (!folder) return;
  // Loaded anew on each pass, so a report carries the settings at the time of sending, not those
  // of the day it counts.
  const SettingsSummary summary = summarize_settings(services_.settings.load_config());
  const std::string today = today_string(services_.clock);
  report_usage_days(*folder, services_.env, summary, today, [this](const UsageReport& report) {
    // Without an endpoint each send counts as failed: the files stay until they are too old or
    // counting is switched off.
    if (options_.endpoint.empty()) return false;
    return post_usage_report(options_.endpoint, usage_report_text(report, options_.version), options_.post);
  });
}

std::unique_ptr<UsageReporter> record_app_open(const AppHandle& app, UsageReporter::Options options) {
  // Counted before the reporter exists, so its thread cannot start a pass ahead of this event. The
  // caller owns the reporter, and destroying it stops the thread.
  app.services().usage.count_usage_event("app_open");
  return std::make_unique<UsageReporter>(app.services(), std::move(options));
}

}  // namespace tamsel::usage
