#include "user_folder/usage.h"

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

constexpr std::string_view kConfigFileName = "config.json";
constexpr std::size_t kIdDigits = 12;

bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }


bool tracking_refused(const platform::Env& env) {
  const std::optional<std::string> value = env("DO_NOT_TRACK");
  return value && !value->empty() && *value != "0";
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
  // Read as plain JSON, not as settings: a settings file that the store would refuse
  // still says what the user chose here.
  auto bytes = platform::read_file(app_folder / kConfigFileName);
  if (!bytes) return true;
  auto node = json::parse_text(*bytes);
  if (!node || node->type != json::Type::Object) return true;
  const json::Member* chosen = nullptr;
  for (const json::Member& m : node->members) {
    if (m.name == "usageStats") chosen = &m;  // a repeated member: the last one counts
  }
  if (chosen == nullptr || chosen->value.type != json::Type::Bool) return true;
  return chosen->value.boolean;
}

std::string today_string(const platform::Clock& clock) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(clock.now_ms())));
  const year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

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

void UsageCounter::count_usage_event(std::string_view name) {
  const std::optional<fs::path> app_folder = platform::user_folder_path(env_);
  if (!app_folder) return;
  if (!is_valid_event_name(name)) return;
  if (!usage_enabled(*app_folder, env_)) return;
  std::string today = today_string(clock_);

  std::lock_guard lock(mutex_);
  if (!day_ || day_->day != today) {
    auto fresh = new_usage_day(*app_folder, std::move(today));
    if (!fresh) return;
    day_ = std::move(*fresh);
  }
  auto [it, added] = day_->counts.try_emplace(std::string(name), 0);
  ++it->second;
  // Every event rewrites the day file; the folder is made only when the write finds it
  // missing, which saves a look at each of its parents on every event.
  const std::string text = json::to_compact(day_->counts);
  const Result<void> written = platform::overwrite_file(day_->file, text, 0600);
  if (!written && written.error().io_error() != nullptr && written.error().io_error()->code == ENOENT) {
    if (!platform::make_private_dirs(day_->folder).has_value()) return;
    (void)platform::overwrite_file(day_->file, text, 0600);
  }
}

}  // namespace tamsel::usage
