#include "user_folder/settings_store.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/secret.h"
#include "base/unicode.h"

namespace tamsel {
namespace fs = std::filesystem;

namespace {

// The file as settings, or none when it is missing, cannot be read, is not UTF-8 or is
// not a valid record. `present` tells a missing file from the others.
std::optional<AppConfig> read_config(const fs::path& file, bool* present = nullptr) {
  if (present != nullptr) *present = true;
  auto text = platform::read_text_file(file);
  if (!text) {
    const IoError* io = text.error().io_error();
    if (present != nullptr && io != nullptr && io->code == ENOENT) *present = false;
    return std::nullopt;
  }
  auto config = read_settings_text(*text);
  if (!config) return std::nullopt;
  return std::move(*config);
}

}  // namespace

void migrate_legacy_palette(AppConfig& config) {
  if (config.palette == "paper-basalt" && config.lightPalette == LightPalette::Default &&
      config.darkPalette == DarkPalette::Default) {
    config.lightPalette = LightPalette::PaperTextured;
    config.darkPalette = DarkPalette::Basalt;
  }
  config.palette.reset();
}

namespace {

// load_config_file, and whether the record may be kept for the file's stamp: not when the
// file could not be read (it may read later) or its token did not decrypt (the key may
// come back).
Parsed<AppConfig> load_config_checked(const fs::path& file) {
  auto text = platform::read_file(file);
  if (!text) {
    // A missing file is a state of the file like its content; any other failure is not.
    const IoError* io = text.error().io_error();
    return Parsed<AppConfig>{default_app_config(), io != nullptr && io->code == ENOENT};
  }
  if (!unicode::is_valid_utf8(*text)) return Parsed<AppConfig>{default_app_config(), true};
  auto config = read_settings_text(*text);
  if (!config) return Parsed<AppConfig>{default_app_config(), true};
  migrate_legacy_palette(*config);
  bool keep = true;
  std::string& token = config->mcpServer.token;
  if (platform::SecretBox::is_protected(token)) {
    // A token that no longer decrypts (key file lost or replaced) is as good as none: an
    // empty token refuses every request, and the next server start makes a new one.
    auto plain = platform::SecretBox(file.parent_path()).unprotect(token);
    keep = plain.has_value();
    token = plain ? std::move(*plain) : std::string();
  }
  return Parsed<AppConfig>{std::move(*config), keep};
}

}  // namespace

AppConfig load_config_file(const fs::path& file) { return load_config_checked(file).value; }

std::optional<FileStamp> file_stamp(const fs::path& file) {
  const Result<platform::FileStatus> st = platform::status(file, platform::Follow::yes);
  if (!st) return std::nullopt;
  if (!st->exists) return FileStamp{};
  return FileStamp{true, st->device, st->inode, st->size, st->mtime_ms, st->mode};
}

bool stamp_has_settled(const FileStamp& stamp) {
  // File times come from the real clock, whatever clock the rest of the program is given.
  constexpr std::int64_t kSettleMs = 1000;
  return !stamp.exists || stamp.mtime_ms + kSettleMs <= platform::SystemClock().now_ms();
}

SettingsStore::SettingsStore(platform::Env env, const platform::Clock& clock, std::ostream& diagnostics)
    : env_(std::move(env)), clock_(clock), diagnostics_(diagnostics) {}

Result<fs::path> SettingsStore::config_path() const {
  auto folder = platform::ensure_user_folder(env_);
  if (!folder) return fail(folder.error());
  return *folder / kConfigFileName;
}

AppConfig SettingsStore::load_config() const {
  auto path = config_path();
  if (!path) return default_app_config();
  return loaded_.get(*path, load_config_checked);
}

Result<void> SettingsStore::save_config(const AppConfig& config) {
  std::lock_guard lock(mutex_);
  return save_locked(config);
}

Result<void> SettingsStore::update(const std::function<void(AppConfig&)>& change) {
  std::lock_guard lock(mutex_);
  AppConfig config = load_config();
  change(config);
  return save_locked(config);
}

Result<void> SettingsStore::save_locked(const AppConfig& config) {
  auto path = config_path();
  if (!path) return fail(path.error());

  AppConfig on_disk = config;
  on_disk.palette.reset();
  if (!on_disk.mcpServer.token.empty()) {
    // The token goes only into a folder that is ours alone; otherwise the save fails, and
    // the reason is told once on standard error too, for whoever can fix the folder.
    if (auto private_folder = platform::make_folder_private(path->parent_path()); !private_folder) {
      if (!told_folder_not_private_) {
        told_folder_not_private_ = true;
        diagnostics_ << "tamsel: " << private_folder.error().message() << "; the MCP token is not saved there\n";
        diagnostics_.flush();
      }
      return fail(private_folder.error());
    }
    auto sealed = platform::SecretBox(path->parent_path()).protect(on_disk.mcpServer.token);
    if (!sealed) return fail(sealed.error());
    on_disk.mcpServer.token = std::move(*sealed);
  }
  const std::string text = write_settings_text(on_disk);
  // A path from the file system need not be UTF-8; written as it is, it would make the
  // whole file unreadable at the next load.
  if (!unicode::is_valid_utf8(text)) return fail(AppError::json("the settings hold text that is not valid UTF-8"));

  auto st = platform::status(*path, platform::Follow::yes);
  if (!st) return fail(st.error());
  if (st->exists && st->is_regular) {
    // A read-only settings file stays as it is, as the user meant (a rename would
    // otherwise replace it regardless).
    if ((st->mode & S_IWUSR) == 0) return fail(AppError::io_errno(EACCES));
    if (auto moved = move_aside_if_unreadable(*path); !moved) return moved;
    // Files in the per-user folder are private; an older file may have been made wider.
    if ((st->mode & 077) != 0 && platform::entry_exists(*path) &&
        ::chmod(path->c_str(), st->mode & 0700) != 0) {
      return fail(AppError::io_errno(errno));
    }
  }
  return platform::write_file_atomic(*path, text, 0600);
}

Result<void> SettingsStore::move_aside_if_unreadable(const fs::path& file) {
  bool present = true;
  if (read_config(file, &present) || !present) return {};
  const std::string base = file.string() + ".bad-" + std::to_string(clock_.now_ms());
  fs::path aside = base;
  for (int n = 2; platform::entry_exists_no_follow(aside); ++n) aside = base + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) return fail(AppError::io(ec));
  // Kept private like the settings file: an old file may hold a token in the clear.
  ::chmod(aside.c_str(), 0600);
  // The notice names the files only: the content may hold anything, a token included.
  diagnostics_ << "tamsel: the settings file " << file.string() << " could not be read; it was kept as "
               << aside.string() << " and the settings start again from their defaults\n";
  diagnostics_.flush();
  return {};
}

Result<void> SettingsStore::set_theme(Theme theme) {
  return update([&](AppConfig& c) { c.theme = theme; });
}
Result<void> SettingsStore::set_light_palette(LightPalette palette) {
  return update([&](AppConfig& c) { c.lightPalette = palette; });
}
Result<void> SettingsStore::set_dark_palette(DarkPalette palette) {
  return update([&](AppConfig& c) { c.darkPalette = palette; });
}
Result<void> SettingsStore::set_language(Language language) {
  return update([&](AppConfig& c) { c.language = language; });
}
Result<void> SettingsStore::set_outline_sound(bool enabled) {
  return update([&](AppConfig& c) { c.outlineSound = enabled; });
}
Result<void> SettingsStore::set_cursor_animation(bool enabled) {
  return update([&](AppConfig& c) { c.cursorAnimation = enabled; });
}
Result<void> SettingsStore::set_typography(const Typography& typography) {
  return update([&](AppConfig& c) { c.typography = typography; });
}
Result<void> SettingsStore::set_typewriter_scroll(bool enabled) {
  return update([&](AppConfig& c) { c.typewriterScroll = enabled; });
}
Result<void> SettingsStore::set_paragraph_focus(bool enabled) {
  return update([&](AppConfig& c) { c.paragraphFocus = enabled; });
}
Result<void> SettingsStore::set_usage_stats(bool enabled) {
  return update([&](AppConfig& c) { c.usageStats = enabled; });
}
Result<void> SettingsStore::set_pdf_settings(const PdfSettings& pdf) {
  return update([&](AppConfig& c) { c.pdf = pdf; });
}
Result<void> SettingsStore::set_image_upload(const ImageUpload& upload) {
  return update([&](AppConfig& c) { c.imageUpload = upload; });
}
Result<void> SettingsStore::set_vault_path(const std::string& path) {
  return update([&](AppConfig& c) { c.vaultPath = path; });
}
Result<void> SettingsStore::set_cli_access(const std::string& vault, CliAccess access) {
  return update([&](AppConfig& c) { c.cliAccess.insert_or_assign(vault, access); });
}
Result<void> SettingsStore::set_mcp_enabled(bool enabled, std::optional<std::uint16_t> port) {
  return update([&](AppConfig& c) {
    c.mcpServer.enabled = enabled;
    if (port) c.mcpServer.port = *port;
  });
}
Result<void> SettingsStore::set_mcp_token(const std::string& token) {
  return update([&](AppConfig& c) { c.mcpServer.token = token; });
}
Result<std::string> SettingsStore::ensure_mcp_token(const std::function<std::string()>& make_token) {
  std::lock_guard lock(mutex_);
  AppConfig config = load_config();
  if (!config.mcpServer.token.empty()) return config.mcpServer.token;
  config.mcpServer.token = make_token();
  if (auto saved = save_locked(config); !saved) return fail(saved.error());
  return config.mcpServer.token;
}
Result<void> SettingsStore::set_backup_folder(std::optional<std::string> folder) {
  return update([&](AppConfig& c) { c.backup.folder = std::move(folder); });
}
Result<void> SettingsStore::record_backup(const std::string& vault, const BackupRecord& record) {
  return update([&](AppConfig& c) { c.backup.last.insert_or_assign(vault, record); });
}

}  // namespace tamsel
