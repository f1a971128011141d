/*
 * Settles which vault a command works on and with what access, and finds or creates the journal
 * note of a day. The vault comes from the explicit choice, else the environment, else the stored
 * configuration; its access is looked up in the configuration and can then be lowered by a cap.
 * For a daily note, the date is settled first and then becomes the file name.
 */
#include "tools/app_api.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/local_time.h"
#include "user_folder/settings_store.h"
#include "base/unicode.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"

namespace tamsel::cli {

namespace {

constexpr const char* kNoVault = "no vault: open one in Tamsel, pass --vault <folder>, or set TAMSEL_VAULT";
constexpr const char* kBadDate = "date must look like 2026-10-18";
constexpr std::string_view kJournal = "journal";

// Checks the shape only: "2026-13-40" passes and "2026-1-5" does not. Text that passes holds just
// digits and dashes, so it adds no folder level to the note's path.
bool looks_like_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 4 || i == 7) {
      if (c != '-') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> app_config_dir_for_cli(const platform::Env& env) {
  return platform::user_folder_path(env);
}

Result<VaultContext> load_app_config_for_cli(const platform::Env& env, const std::optional<std::string>& explicit_vault,
                                             std::optional<CliAccess> cap) {
  const auto dir = app_config_dir_for_cli(env);
  // Without a user folder the defaults are used, so an explicit vault or the environment can still
  // name one.
  const AppConfig config = dir ? load_config_file(*dir / kConfigFileName) : default_app_config();
  return resolve_vault(env, explicit_vault, cap, config);
}

// Compares resolved paths, so two spellings of one folder match, and falls back to comparing the
// text when either path cannot be resolved. If several entries match, the lowest level wins; if
// none does, the answer is ReadOnly.
CliAccess stored_cli_access(const std::map<std::string, CliAccess>& table, std::string_view vault) {
  const auto canonical_vault = platform::canonical_path(std::filesystem::path(vault));
  std::optional<CliAccess> found;
  for (const auto& [key, level] : table) {
    bool same = false;
    const auto canonical_key =
        key.empty() ? Result<std::filesystem::path>(fail(AppError::not_found(key)))
                    : platform::canonical_path(std::filesystem::path(key));
    if (canonical_key && canonical_vault) {
      same = *canonical_key == *canonical_vault;
    } else {
      same = key == vault;
    }
    if (same) found = found ? std::min(*found, level) : level;
  }
  return found.value_or(CliAccess::ReadOnly);
}

Result<VaultContext> resolve_vault(const platform::Env& env, const std::optional<std::string>& explicit_vault,
                                   std::optional<CliAccess> cap, const AppConfig& config) {
  std::optional<std::string> text = explicit_vault;
  if (!text) {
    auto from_env = env("TAMSEL_VAULT");
    // An empty or badly encoded variable counts as unset, and the configured vault is tried next.
    if (from_env && !from_env->empty() && unicode::is_valid_utf8(*from_env)) text = std::move(from_env);
  }
  if (!text) text = config.vaultPath;
  if (!text) return fail(AppError::not_found(kNoVault));
  // A chosen vault that is not a folder ends the search; later sources are not tried.
  if (!platform::is_folder(*text)) return fail(AppError::not_found("vault folder not found: " + *text));

  CliAccess access = stored_cli_access(config.cliAccess, *text);
  if (cap) access = std::min(access, *cap);
  return VaultContext{std::filesystem::path(*text), access};
}

// An absent, empty or non-string "date" means today in local time; only non-empty text of the
// wrong shape is an error.
Result<std::string> daily_note_date(const nlohmann::json& args, const platform::Clock& clock) {
  if (args.is_object()) {
    const auto it = args.find("date");
    if (it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      const auto& date = it->get_ref<const std::string&>();
      if (!looks_like_date(date)) return fail(AppError::invalid_input(kBadDate));
      return date;
    }
  }
  return platform::local_date_today(clock);
}

Result<std::string> daily_note(const std::filesystem::path& root, std::string_view date,
                               std::string_view initial_text, const vault_store::WriteOrigin& origin,
                               const platform::Clock& /*clock*/) {
  const std::string rel = std::string(kJournal) + "/" + std::string(date) + ".md";
  if (auto inside = vault_store::resolve_in_vault(root, rel); !inside) return fail(inside.error());
  // An existing note is answered without taking the lock, and its text is left alone; initial_text
  // is used only for a new note.
  if (vault_store::vault_read_note(root, rel)) return rel;

  // Looked for again under the write lock, so two writers never both make the day's note.
  auto lock = vault_store::VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  if (vault_store::vault_read_note(root, rel)) return rel;
  auto journal = vault_store::resolve_rel(root, kJournal);
  if (!journal) return fail(journal.error());
  // Links are followed, so a journal folder that is a link to a folder counts as present.
  auto st = platform::status(*journal, platform::Follow::yes);
  if (!st || !st->is_dir) {
    // The lock is already held, so it is handed to the store's calls here and below.
    if (auto made = vault_store::vault_create_folder(*lock, root, "", kJournal); !made) return fail(made.error());
  }
  return vault_store::vault_create_note(*lock, root, kJournal, date, initial_text, origin);
}

}  // namespace tamsel::cli
