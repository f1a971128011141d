#include "user_folder/sessions.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/user_dirs.h"
#include "platform/file_io.h"
#include "records/orderings.h"
#include "base/unicode.h"

namespace tamsel::cli {
namespace fs = std::filesystem;

namespace {

constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;


// Replaces the file's content in place. The listing process reads the folder without
// locks, so a reader may catch the file half written and skip it once; a temporary file
// renamed into place would instead show the session twice for a moment, under two names.
void write_whole_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  std::error_code ec;
  fs::permissions(path, kPrivateFile, fs::perm_options::replace, ec);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

fs::path sessions_folder(const fs::path& app_folder) { return app_folder / kSessionsFolderName; }

SessionFile::~SessionFile() { remove_session_file(*this); }

Session SessionFile::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::unique_ptr<SessionFile> register_session(const fs::path& folder, const fs::path& vault_root,
                                              const platform::Clock& clock) {
  if (!platform::make_private_dirs(folder).has_value()) return nullptr;
  const std::uint32_t pid = platform::current_process_id();
  Session session{pid, unicode::repair_utf8(vault_root.native()), std::string(),
                  static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_ms(), 0))};
  auto file = std::make_unique<SessionFile>(folder / (std::to_string(pid) + ".json"), std::move(session));
  write_session_file(*file);
  return file;
}

void set_session_client(SessionFile& file, std::string_view client) {
  {
    std::lock_guard lock(file.mutex_);
    file.session_.client = std::string(client);
  }
  write_session_file(file);
}

void write_session_file(SessionFile& file) {
  std::lock_guard lock(file.mutex_);
  write_whole_file(file.path_, serialize_session(file.session_));
}

void remove_session_file(const SessionFile& file) {
  std::error_code ec;
  fs::remove(file.path(), ec);
}

std::vector<Session> list_live_sessions(const fs::path& folder, std::string_view vault,
                                        const platform::ProcessProbe& is_running) {
  std::vector<Session> live;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return live;
  // An error while listing ends the walk with what was read so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    auto text = platform::read_text_file(path);  // a subfolder fails here too
    if (!text) continue;
    auto session = deserialize_session(*text);
    if (!session) continue;
    if (!is_running(session->pid)) {
      std::error_code gone;
      fs::remove(path, gone);
      continue;
    }
    if (session->vault == vault) live.push_back(std::move(*session));
  }
  std::stable_sort(live.begin(), live.end(), [](const Session& a, const Session& b) {
    return records::session_less(a.startedMs, b.startedMs);
  });
  return live;
}

}  // namespace tamsel::cli
