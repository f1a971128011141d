// The records of the settings file `config.json`: AppConfig and the records nested in it,
// with their members in declared order and the default of every member.
//
// Reading and writing come from json_codec.h; the helpers below are the three uses the
// rest of the program has: the settings text of the file (pretty, whole record), reading
// that text back, and the compact form of one BackupRecord. ImageUpload, Typography and
// PdfSettings also travel alone: json::to_compact(record) as a command answer and
// json::read_value<T>(value) for a command argument.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/enums.h"
#include "records/json_codec.h"

namespace tamsel {

// One backup run. Every member is required when read.
struct BackupRecord {
  std::int64_t atMs = 0;
  bool ok = false;
  std::string detail;     // the archive's file name when ok, else the failure's text
  std::uint64_t size = 0; // the archive's size in bytes; 0 for a failed run
  friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

struct BackupConfig {
  std::optional<std::string> folder;            // where archives go; none until chosen
  std::map<std::string, BackupRecord> last;     // latest run, by the vault's path text
  friend bool operator==(const BackupConfig&, const BackupConfig&) = default;
};

struct McpServerConfig {
  bool enabled = false;
  std::uint16_t port = 13200;
  // In memory always the plain token. The settings store keeps it protected on disk.
  std::string token;
  friend bool operator==(const McpServerConfig&, const McpServerConfig&) = default;
};

struct ImageUpload {
  ImageUploadMode mode = ImageUploadMode::Local;
  std::string command;
  friend bool operator==(const ImageUpload&, const ImageUpload&) = default;
};

struct Typography {
  FontSize fontSize = FontSize::Normal;
  LineWidth lineWidth = LineWidth::Wide;
  LineHeight lineHeight = LineHeight::Normal;
  friend bool operator==(const Typography&, const Typography&) = default;
};

struct PdfSettings {
  PaperSize paper = PaperSize::System;
  PageMargins margins = PageMargins::Normal;
  friend bool operator==(const PdfSettings&, const PdfSettings&) = default;
};

// The whole settings file. Members are in declared order, which is also the order of the
// array form; `palette` (the single palette of earlier versions) is read but never
// written, and is dropped by the settings store's migration right after reading.
struct AppConfig {
  std::optional<std::string> vaultPath;
  Theme theme = Theme::System;
  LightPalette lightPalette = LightPalette::Default;
  DarkPalette darkPalette = DarkPalette::Default;
  std::optional<std::string> palette;
  Language language = Language::En;
  BackupConfig backup;
  bool outlineSound = true;
  bool cursorAnimation = true;
  bool typewriterScroll = true;
  bool paragraphFocus = false;
  ImageUpload imageUpload;
  Typography typography;
  PdfSettings pdf;
  std::map<std::string, CliAccess> cliAccess;  // by vault path text; no entry = readOnly
  McpServerConfig mcpServer;
  bool usageStats = true;
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// The record with every member at its default.
AppConfig default_app_config();

// Reads the text of `config.json`. Any failure (syntax, a wrong type, an unknown variant,
// a number out of range, a repeated member, a BackupRecord lacking a member) fails the
// whole record, with the reader's message and position. `palette` is kept as read.
json::ReadResult<AppConfig> read_settings_text(std::string_view text);

// The pretty text of `config.json`: two-space indentation, nothing after the last "}".
std::string write_settings_text(const AppConfig& config);

// The compact text of one backup run (the "tamsel-backup" payload).
std::string backup_record_to_compact(const BackupRecord& record);

}  // namespace tamsel

template <>
struct tamsel::json::RecordTraits<tamsel::BackupRecord> {
  static constexpr std::string_view name = "BackupRecord";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("atMs", &BackupRecord::atMs), field("ok", &BackupRecord::ok),
                 field("detail", &BackupRecord::detail), field("size", &BackupRecord::size)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::BackupConfig> {
  static constexpr std::string_view name = "BackupConfig";
  static constexpr bool has_defaults = true;
  static constexpr auto fields = std::tuple{field("folder", &BackupConfig::folder), field("last", &BackupConfig::last)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::McpServerConfig> {
  static constexpr std::string_view name = "McpServerConfig";
  static constexpr bool has_defaults = true;
  static constexpr auto fields = std::tuple{field("enabled", &McpServerConfig::enabled),
                                            field("port", &McpServerConfig::port),
                                            field("token", &McpServerConfig::token)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::ImageUpload> {
  static constexpr std::string_view name = "ImageUpload";
  static constexpr bool has_defaults = true;
  static constexpr auto fields =
      std::tuple{field("mode", &ImageUpload::mode), field("command", &ImageUpload::command)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::Typography> {
  static constexpr std::string_view name = "Typography";
  static constexpr bool has_defaults = true;
  static constexpr auto fields = std::tuple{field("fontSize", &Typography::fontSize),
                                            field("lineWidth", &Typography::lineWidth),
                                            field("lineHeight", &Typography::lineHeight)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::PdfSettings> {
  static constexpr std::string_view name = "PdfSettings";
  static constexpr bool has_defaults = true;
  static constexpr auto fields =
      std::tuple{field("paper", &PdfSettings::paper), field("margins", &PdfSettings::margins)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::AppConfig> {
  static constexpr std::string_view name = "AppConfig";
  static constexpr bool has_defaults = true;
  static constexpr auto fields = std::tuple{
      field("vaultPath", &AppConfig::vaultPath),
      field("theme", &AppConfig::theme),
      field("lightPalette", &AppConfig::lightPalette),
      field("darkPalette", &AppConfig::darkPalette),
      field("palette", &AppConfig::palette, kNeverWritten),
      field("language", &AppConfig::language),
      field("backup", &AppConfig::backup),
      field("outlineSound", &AppConfig::outlineSound),
      field("cursorAnimation", &AppConfig::cursorAnimation),
      field("typewriterScroll", &AppConfig::typewriterScroll),
      field("paragraphFocus", &AppConfig::paragraphFocus),
      field("imageUpload", &AppConfig::imageUpload),
      field("typography", &AppConfig::typography),
      field("pdf", &AppConfig::pdf),
      field("cliAccess", &AppConfig::cliAccess),
      field("mcpServer", &AppConfig::mcpServer),
      field("usageStats", &AppConfig::usageStats),
  };
};
