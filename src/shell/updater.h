// The updater behind the shell's updater plugin: ask the update endpoint whether a newer
// version exists for this platform, download it, check its signature against the key built
// into the program, and put it in place of the installed program.
//
// The installed program is two files in one folder: the `tamsel` executable and the desktop
// library it loads from beside itself (libtamsel_desktop.so). A new executable may need the
// new library, so an update carries both: the build a manifest names is a ZIP archive holding
// exactly these two files at its top level, and its signature covers the whole archive. The
// manifest is the endpoint's JSON record
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
// and the key and signature are minisign's (the base64 text of its two-line key file and of
// its four-line signature file; Ed25519, the message itself or its BLAKE2b-512 hash signed).
//
// Nothing downloaded is ever written where the program lives before its signature checked
// out and the archive was read whole: a download that fails, is cut short, carries a bad
// signature, or an archive that lacks a file, holds anything else or is damaged leaves the
// installed program as it was and says why. The two files are then put in place together:
// either both are new afterwards or both are as they were.
//
// Every address is fetched over HTTPS with the certificate checked; plain http:// only to
// 127.0.0.1 or localhost, and only when the settings allow it (the end-to-end tests' switch).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tamsel::updates {

// The platform word of a manifest's build list, "{os}-{arch}" ("linux-x86_64").
std::string_view update_platform();
std::string_view update_os();
std::string_view update_arch();

// Negative, 0 or positive; dotted versions compared part by part as numbers over the first
// three parts, a missing part counting as 0. Nullopt when a part is not a number.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The endpoint template with "{{current_version}}", "{{target}}" and "{{arch}}" filled in.
std::string endpoint_url(std::string_view endpoint, std::string_view version);

// A newer version offered by the manifest, with its build for this platform.
struct Offer {
  std::string current_version;
  std::string version;
  std::string date;   // the manifest's pub_date, empty when it gives none
  std::string notes;  // empty when it gives none
  std::string url;
  std::string signature;
  nlohmann::json raw;  // the manifest as the endpoint gave it
};

// The offer of `manifest` for `platform` when its version is above `current`; nullopt when
// it is the same or older. Fails with a message for a manifest that is not a valid record
// and for a newer version without a build for `platform`.
Result<std::optional<Offer>> choose_update(std::string_view manifest, std::string_view current,
                                           std::string_view platform);

// Checks `data` against a minisign signature (the base64 text of the signature file) made
// with the key `public_key` (the base64 text of the public-key file): the key id, the
// signature of the data and the signature over the trusted comment must all check out.
Result<void> verify_signature(std::string_view data, std::string_view signature, std::string_view public_key);

// The names of the program's two files in its folder and in an update archive.
inline constexpr std::string_view kExecutableName = "tamsel";
inline constexpr std::string_view kDesktopLibraryName = "libtamsel_desktop.so";

// The program's files as an update archive holds them.
struct ProgramFiles {
  std::string executable;
  std::string library;
};

// The two files of a verified update archive. Fails with a message, before anything is
// written anywhere, for an archive that is damaged or cut short, lacks one of the two files,
// holds any other entry (a path into a sub-folder, out of the folder or absolute, a link, a
// folder, a name twice) or unpacks to more than `max_bytes`.
Result<ProgramFiles> read_update_archive(std::string_view archive, std::uint64_t max_bytes = 1ull << 30);

// The files of a downloaded update: its signature is checked first, and only an archive that
// passed is read (read_update_archive).
Result<ProgramFiles> open_update(std::string_view download, std::string_view signature, std::string_view public_key);

// Puts `files` in place of the executable `executable` and of the library beside it. Each
// new file is written under a temporary name in the same folder and flushed, then each is
// renamed over its old file, which is kept under a temporary name until every rename has
// succeeded; on any failure the files already replaced are put back, so the folder never
// holds one new file beside an old one. A file keeps the permission bits of the one it
// replaces. A folder the program cannot write to is refused before anything is written,
// with a message naming it.
Result<void> install_program(const std::filesystem::path& executable, const ProgramFiles& files);

struct FetchOptions {
  std::chrono::milliseconds timeout{10 * 60 * 1000};  // for the whole request
  std::uint64_t max_bytes = 512ull * 1024 * 1024;
  bool allow_loopback_http = false;
  const std::atomic<bool>* cancel = nullptr;
};

// One GET of `url`; the body of a 200 answer. `on_start` gets the announced length (nullopt
// when unknown) once the answer begins, `on_chunk` the length of every piece received.
// Fails for an address that is not https:// (loopback http:// when allowed), another status,
// a transport failure and a body cut short or longer than the limit.
Result<std::string> fetch(std::string_view url, const FetchOptions& options,
                          const std::function<void(std::optional<std::uint64_t>)>& on_start = {},
                          const std::function<void(std::size_t)>& on_chunk = {});

struct UpdaterSettings {
  std::string endpoint;  // the template of the updater's plugin settings; empty: no updates
  std::string public_key;
  std::string version;                // the running version
  std::filesystem::path installed;    // the executable an update replaces; the library is beside it
  bool allow_loopback_http = false;
};

// The updater's settings from the plugin record {"endpoints": [url], "pubkey"} of the
// application context, for the running `version` and the executable `installed`.
UpdaterSettings updater_settings(const nlohmann::json& plugin, std::string version, std::filesystem::path installed);

// The updater of one program: the offer of the last check and the verified download that
// waits to be installed. Its members may be called from any thread, one at a time each.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  const UpdaterSettings& settings() const { return settings_; }
  // Whether this build can update at all: an endpoint and a key are set.
  bool available() const { return !settings_.endpoint.empty() && !settings_.public_key.empty(); }

  // Asks the endpoint; the offer is remembered for download().
  Result<std::optional<Offer>> check(const FetchOptions& options);
  // Downloads the offered build of `version`, checks its signature and reads the archive;
  // its files wait for install(). Progress as fetch() gives it.
  Result<void> download(std::string_view version, const FetchOptions& options,
                        const std::function<void(std::optional<std::uint64_t>)>& on_start,
                        const std::function<void(std::size_t)>& on_chunk);
  // Puts the verified files in place of the installed executable and library.
  Result<void> install();
  // Whether an update was installed by this process (a restart then runs it).
  bool installed() const;

 private:
  const UpdaterSettings settings_;
  mutable std::mutex mutex_;
  std::optional<Offer> offer_;
  std::optional<ProgramFiles> verified_;
  bool installed_ = false;
};

}  // namespace tamsel::updates
