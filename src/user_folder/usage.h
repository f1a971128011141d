// Usage counting: how often named events happen per UTC day (the desktop application
// starting, agent tool calls and the agents making them, command-line commands, a fixed
// list of interface actions), kept in small files in the per-user folder and reported
// later by the usage report, which also removes them.
//
// Every process counts for itself into its own day file "{day}.{id}.json" in `usage`:
// one compact JSON object of event name → count, names in byte order, always written whole.
// The counts are kept in memory and written at most once a second: an event is written at
// once when the last write is a second old, otherwise a writer thread of the counter
// writes it when the second is up; the end of the counter writes what is left. A crash can
// lose the last second of counts, never a note. The id is drawn afresh for each new day
// record, so no two processes and no two days share a file. The user switches counting off
// with `usageStats` in the settings (read again only when the file changed) or with
// DO_NOT_TRACK. Nothing here ever reports a failure: an event that cannot be counted is
// dropped, a file that cannot be written leaves the count in memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "user_folder/settings_store.h"

namespace tamsel::usage {

inline constexpr const char* kUsageFolderName = "usage";
inline constexpr std::size_t kMaxEventNameBytes = 48;

// app_folder/usage
std::filesystem::path usage_folder(const std::filesystem::path& app_folder);

// 1 to 48 bytes: a lower-case ASCII letter, then lower-case letters, digits, "_", ":", "."
// or "-". Nothing is folded or trimmed.
bool is_valid_event_name(std::string_view name);

// Whether counting and reporting are on for the per-user folder `app_folder`: off when
// DO_NOT_TRACK is set to anything but "" or "0"; otherwise the `usageStats` member of
// config.json there when it is a JSON boolean, and on in every other case (no file, not
// JSON, no such member, another type).
bool usage_enabled(const std::filesystem::path& app_folder, const platform::Env& env);

// The UTC date of the clock's time as "YYYY-MM-DD".
std::string today_string(const platform::Clock& clock);

// "{day}.{id}.json"
std::string day_file_name(std::string_view day, std::string_view id);

// A process's counts for one day, and where they are written.
struct UsageDay {
  std::filesystem::path folder;  // the usage folder
  std::string day;
  std::filesystem::path file;
  std::map<std::string, std::uint64_t> counts;  // by name, in byte order
};

// A fresh record for `day` under app_folder/usage with a new id (the first 12 hexadecimal
// digits of a random version-4 UUID) and no counts; writes nothing. Fails only when no
// random id can be drawn.
Result<UsageDay> new_usage_day(const std::filesystem::path& app_folder, std::string day);

// The counter of one process: made once at start and shared by every thread that counts.
class UsageCounter {
 public:
  // `env` locates the per-user folder (platform/user_dirs.h) and gives DO_NOT_TRACK.
  // The folder and DO_NOT_TRACK are looked up here, once: a process's environment stays.
  UsageCounter(platform::Env env, const platform::Clock& clock);
  UsageCounter(const UsageCounter&) = delete;
  UsageCounter& operator=(const UsageCounter&) = delete;
  // Stops the writer thread and writes the counts not written yet.
  ~UsageCounter();

  // Counts one event of today (UTC). Dropped when the environment names no per-user
  // folder, the name breaks the rule, or counting is off. The first event of a new day
  // writes the old day's last counts to its file and starts a new record and file.
  void count_usage_event(std::string_view name);
  // Counts each of the events as count_usage_event does (an invalid name is dropped on its
  // own), looking at the settings once for all of them.
  void count_usage_events(std::initializer_list<std::string_view> names);

  // Writes the counts not written yet, now.
  void flush();

 private:
  using Steady = std::chrono::steady_clock;

  // Under mutex_.
  void write_locked();
  void writer_loop();

  // Under mutex_: the record of today, made afresh when `now_ms` lies outside its day.
  bool ensure_day_locked(std::int64_t now_ms);

  const platform::Clock& clock_;
  // Worked out once, so that an event costs no environment look-up nor path made anew.
  std::optional<std::filesystem::path> app_folder_;
  std::filesystem::path config_file_;
  bool refused_ = false;  // DO_NOT_TRACK
  ParsedFileCache<bool> usage_stats_;  // the settings' word on counting

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<UsageDay> day_;
  std::int64_t day_start_ms_ = 0;  // the UTC day of day_, [start, end) on the clock
  std::int64_t day_end_ms_ = 0;
  std::string name_;  // an event's name, kept to look counts up without a new string each time
  bool unwritten_ = false;  // counts in memory that the day file does not hold yet
  bool scheduled_ = false;  // the writer thread is to write them when the second is up
  bool stopping_ = false;
  std::optional<Steady::time_point> last_write_;
  std::thread writer_;  // started by the first event that is not written at once
};

}  // namespace tamsel::usage
