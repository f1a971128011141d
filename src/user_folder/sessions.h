// The registry of running `tamsel mcp` processes, so that the desktop application can
// show which agents are connected over standard input and output.
//
// Each such process writes one small file about itself, "{pid}.json" in the folder
// `mcp-sessions` of the per-user folder, holding its Session record as compact JSON. It
// rewrites the file when its agent introduces itself and deletes it when it ends. A lister
// reads every file, deletes those of processes that are gone, and keeps the sessions of
// one vault. Nothing is kept in memory between listings; processes share the folder
// without locks, each writing only its own file name. The folder is private (0700) and
// the files 0600, since they tell which vaults the user works on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/process_alive.h"
#include "records/agent_records.h"

namespace tamsel::cli {

inline constexpr const char* kSessionsFolderName = "mcp-sessions";

// app_folder/mcp-sessions
std::filesystem::path sessions_folder(const std::filesystem::path& app_folder);

// This process's registration: its session file and the record written there. Destroying
// it deletes the file. One thread uses it at a time in practice; the lock keeps a client
// change and a write from tearing the record all the same.
class SessionFile {
 public:
  SessionFile(std::filesystem::path path, Session session) : path_(std::move(path)), session_(std::move(session)) {}
  ~SessionFile();
  SessionFile(const SessionFile&) = delete;
  SessionFile& operator=(const SessionFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  Session session() const;

 private:
  friend void write_session_file(SessionFile& file);
  friend void set_session_client(SessionFile& file, std::string_view client);

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  Session session_;
};

// Registers this process for `vault_root`: creates `folder` (and missing parents, 0700)
// and writes "{pid}.json" there with an empty client and startedMs = now. Null when the
// folder cannot be created; a failed write still gives the handle (the next write may
// succeed). The vault is kept as text exactly as given, unreadable bytes as U+FFFD.
std::unique_ptr<SessionFile> register_session(const std::filesystem::path& folder,
                                              const std::filesystem::path& vault_root,
                                              const platform::Clock& clock);

// Replaces the client name (the latest `initialize` wins) and rewrites the file.
void set_session_client(SessionFile& file, std::string_view client);

// Writes the record as the whole file, created when missing; failures are ignored.
void write_session_file(SessionFile& file);

// Deletes the file; failures (already gone) are ignored. Runs when the handle goes.
void remove_session_file(const SessionFile& file);

// The live sessions of the vault whose text is `vault` (compared byte for byte), oldest
// first (equal start times in folder order). Every readable session file whose process
// `is_running` says is gone is deleted, whatever its vault; entries that cannot be read
// or do not hold exactly one Session are skipped and left alone. A missing or unlistable
// folder gives none.
std::vector<Session> list_live_sessions(const std::filesystem::path& folder, std::string_view vault,
                                        const platform::ProcessProbe& is_running = platform::process_is_running);

}  // namespace tamsel::cli
