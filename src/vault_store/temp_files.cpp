#include "vault_store/temp_files.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

struct Sweep {
  std::int64_t now;
  const platform::ProcessProbe& running;
};

// A file of a writer that ended, or of the older form without a writer once a day old (no
// writer still at work keeps one that long).
bool is_stale(const platform::TempFileName& name, const platform::FileStatus& st, const Sweep& sweep) {
  if (name.writer) return !sweep.running(*name.writer);
  return st.mtime_ms <= sweep.now - kStaleTempFileMs;
}

// Removes the stale temporary files of one folder, and with `recurse` those of the folders
// below it; `skip_hidden` leaves out folders whose names begin with ".".
void sweep_folder(const fs::path& folder, bool recurse, bool skip_hidden, const Sweep& sweep) {
  Result<platform::Folder> opened = platform::Folder::open(folder);
  if (!opened) return;
  Result<std::vector<platform::Folder::Entry>> entries = opened->list();
  if (!entries) return;
  for (const platform::Folder::Entry& entry : *entries) {
    if (const auto temp = platform::parse_temp_file_name(entry.name)) {
      const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
      if (st && st->is_regular && is_stale(*temp, *st, sweep)) ::unlink((folder / entry.name).c_str());
      continue;
    }
    if (!recurse || (skip_hidden && entry.name.starts_with('.'))) continue;
    bool is_folder = entry.type == platform::Folder::Type::folder;
    if (entry.type == platform::Folder::Type::unknown) {
      const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
      is_folder = st && st->is_dir;
    }
    if (is_folder) sweep_folder(folder / entry.name, true, skip_hidden, sweep);
  }
}

}  // namespace

void remove_stale_temp_files(const fs::path& root, const platform::Clock& clock,
                             const platform::ProcessProbe& running) {
  const Sweep sweep{clock.now_ms(), running};
  sweep_folder(root, false, false, sweep);
  sweep_folder(root / ".tamsel", true, false, sweep);
  sweep_folder(root / "notes", true, true, sweep);
}

}  // namespace tamsel::vault_store
