// Which vault an agent or command-line run works on and what it may do there, and the
// vault's day notes (journal/YYYY-MM-DD.md in the notes folder).
//
// The command line and `tamsel mcp` read the settings file themselves; the desktop
// application's server resolves its open vault the same way. Nothing is kept between
// runs: a change of access made in the settings applies to the next run or request.
//
// The stored access is found by the vault's canonical path, and where several stored
// paths lead to the same folder the lowest level counts, so naming a vault another way
// ("V/", "./V", a link to V) never lifts what the user allowed for it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/clock.h"
#include "platform/user_dirs.h"
#include "records/enums.h"
#include "records/settings_records.h"
#include "vault_store/notes.h"

namespace tamsel::cli {

// A run's vault: its folder exactly as it was named, and the effective access.
struct VaultContext {
  std::filesystem::path root;
  CliAccess access = CliAccess::ReadOnly;
  friend bool operator==(const VaultContext&, const VaultContext&) = default;
};

// The per-user folder as the command line finds it (see platform/user_dirs.h); none when
// the environment names no base folder. Creates nothing.
std::optional<std::filesystem::path> app_config_dir_for_cli(const platform::Env& env);

// Reads config.json from that folder (the defaults when there is none, or it cannot be
// read as settings; nothing is written) and resolves the vault with resolve_vault.
Result<VaultContext> load_app_config_for_cli(const platform::Env& env, const std::optional<std::string>& explicit_vault,
                                             std::optional<CliAccess> cap);

// The vault text is the explicit vault (even empty), else a non-empty TAMSEL_VAULT, else
// the settings' vaultPath (even empty): NotFound "no vault: ..." when there is none,
// NotFound "vault folder not found: {text}" when it names no folder. The access is the
// stored level (stored_cli_access) lowered to the cap.
Result<VaultContext> resolve_vault(const platform::Env& env, const std::optional<std::string>& explicit_vault,
                                   std::optional<CliAccess> cap, const AppConfig& config);

// The level stored for the vault folder: every key that leads to the same folder as
// `vault` (both made canonical; a key that cannot be made canonical is compared as text
// with `vault`) counts, the lowest level wins; readOnly when no key matches.
CliAccess stored_cli_access(const std::map<std::string, CliAccess>& table, std::string_view vault);

// The date a day-note tool works on: its `date` argument when that is a non-empty string
// of the form DDDD-DD-DD (InvalidInput "date must look like 2026-10-18" otherwise); else
// today's local date by the clock.
Result<std::string> daily_note_date(const nlohmann::json& args, const platform::Clock& clock);

// Makes sure the day's note exists and gives its rel: "journal/{date}.md" when it reads,
// else a new note in "journal" (created when missing) named after the date, which receives
// `initial_text` (written as `origin` says) unless that is empty. InvalidPath when the
// day's note would lie outside the vault on disk.
Result<std::string> daily_note(const std::filesystem::path& root, std::string_view date,
                               std::string_view initial_text, const vault_store::WriteOrigin& origin,
                               const platform::Clock& clock);

}  // namespace tamsel::cli
