// The commands of the vault and of the start: opening a vault, its tree, the settings the
// page reads before it draws, the main and settings windows, deep links, the crash-recovery
// list and usage events.
//
// open_vault is the one way a folder becomes the open vault (startup, choose_vault and
// create_vault all end in it); app_data_dir names the per-user folder where the
// crash-recovery list lives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/call.h"
#include "records/enums.h"
#include "records/settings_records.h"
#include "records/vault_records.h"

namespace tamsel::commands {

// What the page gets when a vault opens: the folder, its tree and the display settings it
// needs before it draws.
struct OpenedVault {
  std::string root;  // the path as given, not made canonical
  std::string name;  // its last component; "Vault" when it has none
  std::vector<TreeNode> tree;
  Theme theme = Theme::System;
  LightPalette lightPalette = LightPalette::Default;
  DarkPalette darkPalette = DarkPalette::Default;
  bool outlineSound = true;
  bool cursorAnimation = true;
  ImageUpload imageUpload;
  friend bool operator==(const OpenedVault&, const OpenedVault&) = default;
};

// The settings the settings window reads, with the open vault (null when none is open).
struct SettingsView {
  Theme theme = Theme::System;
  LightPalette lightPalette = LightPalette::Default;
  DarkPalette darkPalette = DarkPalette::Default;
  Language language = Language::En;
  bool outlineSound = true;
  bool cursorAnimation = true;
  ImageUpload imageUpload;
  std::optional<std::string> vaultPath;
  std::optional<std::string> vaultName;
  friend bool operator==(const SettingsView&, const SettingsView&) = default;
};

// Makes `folder` the open vault: lays it out (VaultMissing when it is not a folder, Io when
// a folder of the layout cannot be made; nothing else happens then), migrates legacy data,
// writes missing agent guide files and, into a folder that had no application folder, the
// guide notes in the settings' language; lets the page load its assets; stores it as the
// open vault, starts its threads and saves it as `vaultPath`; answers its tree (the error of
// listing it, the vault staying open) and display settings. Failures of the optional steps
// are ignored; a settings save that fails is reported on standard error and the vault opens.
Result<OpenedVault> open_vault(const AppHandle& app, const std::filesystem::path& folder);

// The per-user folder for the application's own small files (not created); Other with the
// resolver's text when the environment names none.
Result<std::filesystem::path> app_data_dir(const AppHandle& app);

Reply startup(const Call& call);
Reply choose_vault(const Call& call);
Reply create_vault(const Call& call);
Reply load_tree(const Call& call);
Reply get_settings(const Call& call);
Reply show_in_main(const Call& call);
Reply open_settings_window(const Call& call);
Reply take_open_links(const Call& call);
Reply set_opening_notes(const Call& call);
Reply take_crashed_notes(const Call& call);
Reply record_usage(const Call& call);

}  // namespace tamsel::commands

template <>
struct tamsel::json::RecordTraits<tamsel::commands::OpenedVault> {
  using R = tamsel::commands::OpenedVault;
  static constexpr std::string_view name = "OpenedVault";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("root", &R::root),
                 field("name", &R::name),
                 field("tree", &R::tree),
                 field("theme", &R::theme),
                 field("lightPalette", &R::lightPalette),
                 field("darkPalette", &R::darkPalette),
                 field("outlineSound", &R::outlineSound),
                 field("cursorAnimation", &R::cursorAnimation),
                 field("imageUpload", &R::imageUpload)};
};

template <>
struct tamsel::json::RecordTraits<tamsel::commands::SettingsView> {
  using R = tamsel::commands::SettingsView;
  static constexpr std::string_view name = "SettingsView";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("theme", &R::theme),
                 field("lightPalette", &R::lightPalette),
                 field("darkPalette", &R::darkPalette),
                 field("language", &R::language),
                 field("outlineSound", &R::outlineSound),
                 field("cursorAnimation", &R::cursorAnimation),
                 field("imageUpload", &R::imageUpload),
                 field("vaultPath", &R::vaultPath),
                 field("vaultName", &R::vaultName)};
};
