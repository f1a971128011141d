#include "vault_store/temp_files.h"

#include <unistd.h>

#include <charconv>
#include <string>
#include <system_error>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSweepStamp = "temp-sweep";

bool is_older_than_a_day(std::int64_t now, std::int64_t then) { return then <= now - kStaleTempFileMs; }

// Removes the stale temporary files of one folder, and with `recurse` those of the folders
// below it; `skip_hidden` leaves out folders whose names begin with ".".
void sweep_folder(const fs::path& folder, bool recurse, bool skip_hidden, std::int64_t now) {
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return;
  Result<std::vector<platform::Folder::Entry>> entries = opened->list();
  if (!entries) return;
  for (const platform::Folder::Entry& entry : *entries) {
    if (platform::is_temp_file_name(entry.name)) {
      const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
      if (st && st->is_regular && is_older_than_a_day(now, st->mtime_ms)) ::unlink((folder / entry.name).c_str());
      continue;
    }
    if (!recurse || (skip_hidden && entry.name.starts_with('.'))) continue;
    bool is_folder = entry.type == platform::Folder::Type::folder;
    if (entry.type == platform::Folder::Type::unknown) {
      const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
      is_folder = st && st->is_dir;
    }
    if (is_folder) sweep_folder(folder / entry.name, true, skip_hidden, now);
  }
}

}  // namespace

void remove_stale_temp_files(const fs::path& root, const platform::Clock& clock) {
  const std::int64_t now = clock.now_ms();
  const fs::path stamp = root / ".tamsel" / kSweepStamp;
  if (const Result<std::string> last = platform::read_file_prefix(stamp, 32)) {
    std::int64_t then = 0;
    const auto [end, ec] = std::from_chars(last->data(), last->data() + last->size(), then);
    if (ec == std::errc() && end == last->data() + last->size() && then <= now && !is_older_than_a_day(now, then)) {
      return;
    }
  }
  sweep_folder(root, false, false, now);
  sweep_folder(root / ".tamsel", true, false, now);
  sweep_folder(root / "notes", true, true, now);
  (void)platform::overwrite_file(stamp, std::to_string(now));
}

}  // namespace tamsel::vault_store
