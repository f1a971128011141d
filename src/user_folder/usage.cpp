#include "user_folder/usage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/user_dirs.h"
#include "platform/file_io.h"
#include "platform/random.h"
#include "records/json_codec.h"
#include "records/json_text.h"

namespace tamsel::usage {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIdDigits = 12;
// The day file is written at most this often.
constexpr std::chrono::seconds kWriteInterval{1};

bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }


bool tracking_refused(const platform::Env& env) {
  const std::optional<std::string> value = env("DO_NOT_TRACK");
  return value && !value->empty() && *value != "0";
}

// What the settings file says of counting: `usageStats` when the file is a JSON object in
// which it is a boolean, on in every other case; read as plain JSON, not as settings, so a
// settings file that the store would refuse still says what the user chose here. A read
// that failed for another reason than a missing file is not kept.
Parsed<bool> read_usage_stats(const fs::path& file) {
  auto bytes = platform::read_file(file);
  if (!bytes) {
    const IoError* io = bytes.error().io_error();
    return Parsed<bool>{true, io != nullptr && io->code == ENOENT};
  }
  auto node = json::parse_text(*bytes);
  if (!node || node->type != json::Type::Object) return Parsed<bool>{true};
  const json::Member* chosen = nullptr;
  for (const json::Member& m : node->members) {
    if (m.name == "usageStats") chosen = &m;  // a repeated member: the last one counts
  }
  if (chosen == nullptr || chosen->value.type != json::Type::Bool) return Parsed<bool>{true};
  return Parsed<bool>{chosen->value.boolean};
}

std::chrono::sys_days day_of(std::int64_t ms) {
  using namespace std::chrono;
  return floor<days>(sys_time<milliseconds>(milliseconds(ms)));
}

std::string day_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

fs::path usage_folder(const fs::path& app_folder) { return app_folder / kUsageFolderName; }

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventNameBytes || !is_lower_ascii(name.front())) return false;
  for (char c : name.substr(1)) {
    const bool ok = is_lower_ascii(c) || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool usage_enabled(const fs::path& app_folder, const platform::Env& env) {
  if (tracking_refused(env)) return false;
  return read_usage_stats(app_folder / kConfigFileName).value;
}

std::string today_string(const platform::Clock& clock) { return day_text(day_of(clock.now_ms())); }

std::string day_file_name(std::string_view day, std::string_view id) {
  std::string name(day);
  name += '.';
  name += id;
  name += ".json";
  return name;
}

Result<UsageDay> new_usage_day(const fs::path& app_folder, std::string day) {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return fail(uuid.error());
  std::string id;
  for (char c : *uuid) {
    if (c != '-') id.push_back(c);
    if (id.size() == kIdDigits) break;
  }
  UsageDay record;
  record.folder = usage_folder(app_folder);
  record.file = record.folder / day_file_name(day, id);
  record.day = std::move(day);
  return record;
}

UsageCounter::~UsageCounter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  flush();
}

UsageCounter::UsageCounter(platform::Env env, const platform::Clock& clock)
    : clock_(clock), app_folder_(platform::user_folder_path(env)), refused_(tracking_refused(env)) {
  if (app_folder_) config_file_ = *app_folder_ / kConfigFileName;
}

void UsageCounter::count_usage_event(std::string_view name) { count_usage_events({name}); }

bool UsageCounter::ensure_day_locked(std::int64_t now_ms) {
  if (day_ && now_ms >= day_start_ms_ && now_ms < day_end_ms_) return true;
  using namespace std::chrono;
  const sys_days day = day_of(now_ms);
  std::string today = day_text(day);
  if (!day_ || day_->day != today) {
    // The old day's last counts go to its own file before its record is dropped.
    if (unwritten_) write_locked();
    auto fresh = new_usage_day(*app_folder_, std::move(today));
    if (!fresh) return false;
    day_ = std::move(*fresh);
    unwritten_ = false;
    scheduled_ = false;
  }
  day_start_ms_ = duration_cast<milliseconds>(day.time_since_epoch()).count();
  day_end_ms_ = duration_cast<milliseconds>((day + days(1)).time_since_epoch()).count();
  return true;
}

void UsageCounter::count_usage_events(std::initializer_list<std::string_view> names) {
  if (!app_folder_ || refused_) return;
  if (std::ranges::none_of(names, is_valid_event_name)) return;
  // The setting is looked at on every event, so a change applies to the next one; its
  // cache costs one stat of the file.
  if (!usage_stats_.get(config_file_, read_usage_stats)) return;
  const std::int64_t now_ms = clock_.now_ms();

  std::unique_lock lock(mutex_);
  if (!ensure_day_locked(now_ms)) return;
  for (std::string_view name : names) {
    if (!is_valid_event_name(name)) continue;
    name_.assign(name);
    auto it = day_->counts.find(name_);
    if (it == day_->counts.end()) it = day_->counts.emplace(name_, 0).first;
    ++it->second;
  }
  unwritten_ = true;

  if (!last_write_ || Steady::now() - *last_write_ >= kWriteInterval) {
    write_locked();
    return;
  }
  if (scheduled_) return;
  scheduled_ = true;
  if (!writer_.joinable() && !stopping_) {
    try {
      writer_ = std::thread([this] { writer_loop(); });
    } catch (const std::system_error&) {
      // No thread to be had: this event is written now, as any later one will be.
      scheduled_ = false;
      write_locked();
      return;
    }
  }
  lock.unlock();
  wake_.notify_all();
}

void UsageCounter::flush() {
  std::lock_guard lock(mutex_);
  if (unwritten_) write_locked();
}

void UsageCounter::writer_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!scheduled_) {
      wake_.wait(lock, [this] { return stopping_ || scheduled_; });
      continue;
    }
    const Steady::time_point due = *last_write_ + kWriteInterval;
    if (wake_.wait_until(lock, due, [this] { return stopping_; })) break;
    if (scheduled_ && unwritten_) write_locked();
    scheduled_ = false;
  }
}

void UsageCounter::write_locked() {
  if (!day_) return;
  last_write_ = Steady::now();
  // The folder is made only when the write finds it missing, which saves a look at each
  // of its parents on every write.
  const std::string text = json::to_compact(day_->counts);
  Result<void> written = platform::overwrite_file(day_->file, text, 0600);
  if (!written && written.error().io_error() != nullptr && written.error().io_error()->code == ENOENT) {
    if (!platform::make_private_dirs(day_->folder).has_value()) return;
    written = platform::overwrite_file(day_->file, text, 0600);
  }
  // A failed write keeps the counts for the next event, or the end, to write.
  if (written) unwritten_ = false;
}

}  // namespace tamsel::usage
