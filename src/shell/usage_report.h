// The usage report: once a UTC day is over, the counts that every process wrote for it
// (usage.h's day files) are merged and sent as one JSON object, with a short summary of the
// settings, to the maker's usage endpoint; the day's files go once the endpoint accepted
// them. Only the desktop application reports, on one thread: a first pass a minute after
// start, then one every six hours.
//
// A pass, for each day that has files in the usage folder:
//   counting switched off   every file goes, today's too, and nothing is sent
//   today or later          left alone (this process and others still count into them)
//   15 days old or older    removed unsent; so is a day whose files hold no counts
//   otherwise               sent; removed after a 2xx answer, kept for the next pass else
// Names in the folder that do not begin with a date are never read or removed.
//
// What leaves the machine is only the counts of valid event names, the day, the settings
// summary (enumeration names and on/off words: never the vault's path, a note's name or the
// MCP token), the platform and the version. The request is an HTTPS POST to {endpoint}/usage
// with TLS verification on; an empty endpoint (the build's default) sends nothing, which
// keeps the files as a failed send does. No failure ever leaves the report thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "records/settings_records.h"
#include "shell/app_state.h"

namespace tamsel::usage {

// Setting name → its text, in byte order of the names (16 members, always all present).
using SettingsSummary = std::map<std::string, std::string>;

// The settings as the report describes them: enumerations by their JSON names, switches as
// "on"/"off", the backup folder and upload mode only as whether they are set, and agentAccess
// as the level of the saved vault ("none" without one, "readOnly" without an entry).
SettingsSummary summarize_settings(const AppConfig& config);

// One finished day's report.
struct UsageReport {
  std::map<std::string, std::uint64_t> counts;  // event name → count over all the day's files
  std::string day;                              // "YYYY-MM-DD" (UTC)
  SettingsSummary settings;
};

// The platform word of this build, "{os}-{arch}" ("linux-x86_64").
std::string_view report_platform();

// The report as compact JSON, members in byte order of their names: counts, day, settings,
// t (report_platform), v (`version`).
std::string usage_report_text(const UsageReport& report, std::string_view version);

// Sends one report; true when the endpoint accepted it.
using ReportSender = std::function<bool(const UsageReport& report)>;

// One pass over app_folder/usage as described above. Counting is on or off as
// usage_enabled(app_folder, env) says, looked at once for the pass.
void report_usage_days(const std::filesystem::path& app_folder, const platform::Env& env,
                       const SettingsSummary& summary, std::string_view today, const ReportSender& sender);

struct PostOptions {
  std::chrono::milliseconds timeout{20'000};  // for the whole request
  // Tests only: also takes an http:// endpoint whose host is 127.0.0.1 or localhost.
  bool allow_loopback_http = false;
  // Set while the request runs to abandon it (the program is ending).
  const std::atomic<bool>* cancel = nullptr;
};

// One POST of `body` to {endpoint}/usage with Content-Type "application/json" and no other
// header of ours, no credentials, no redirects followed. True only for a response status
// 200 to 299; false for any other status, a transport failure, the time-out, an endpoint
// that is empty or not https:// (loopback http:// when the options allow it).
bool post_usage_report(std::string_view endpoint, const std::string& body, const PostOptions& options = {});

struct ReportTimings {
  std::chrono::milliseconds first_pass{60'000};
  std::chrono::milliseconds interval{6 * 60 * 60 * 1000};  // from the end of one pass to the next
};

// The report thread. Each pass finds the per-user folder from the environment (no pass when
// it names none), loads the settings afresh for the summary and takes today from the clock.
// Destroying the reporter wakes the thread, abandons a request in flight and joins it, so
// the reporter must go before the services it was given.
class UsageReporter {
 public:
  struct Options {
    std::string endpoint;  // empty: nothing is sent
    std::string version;
    ReportTimings timings;
    PostOptions post;
  };
  UsageReporter(const AppServices& services, Options options);
  ~UsageReporter();
  UsageReporter(const UsageReporter&) = delete;
  UsageReporter& operator=(const UsageReporter&) = delete;

  // How many passes have finished.
  std::uint64_t passes() const { return passes_.load(); }

 private:
  void loop();
  void pass();

  const AppServices& services_;
  Options options_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> passes_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;  // last: started once everything above is set
};

// The set-up step of the desktop start: counts "app_open" and starts the report thread
// (failing to start it throws, which ends the start as a fatal error). The caller keeps the
// reporter for the life of the program.
std::unique_ptr<UsageReporter> record_app_open(const AppHandle& app, UsageReporter::Options options);

}  // namespace tamsel::usage
