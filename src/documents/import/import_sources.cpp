/*
 * Gathers candidate folders from Obsidian's configuration files and then from the names in
 * Logseq's graphs folder, and passes each to count_external_notes, which resolves it, rejects it
 * or counts its notes. The list being built is also the record of what was found, so the first
 * mention of a folder wins and the order of the calls decides its kind. A configuration or folder
 * that cannot be read contributes nothing, and the search goes on with the next.
 */
#include "documents/import/import_sources.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"
#include "documents/import/folder_import.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/json_text.h"
#include "records/orderings.h"
#include "vault_store/paths.h"

namespace tamsel::documents {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogseqPrefix = "logseq_local_";
constexpr std::string_view kLogseqSuffix = ".transit";

// A path that cannot be resolved, such as one that no longer exists, comes back as given; the
// folder check in count_external_notes then decides about it.
fs::path resolved_or_same(const fs::path& path) {
  Result<fs::path> canonical = platform::canonical_path(path);
  return canonical ? *canonical : path;
}

// Two paths are the same when each lies within the other, which relies on path_within counting a
// folder as within itself.
bool same_path(const fs::path& a, const fs::path& b) {
  return vault_store::path_within(a, b) && vault_store::path_within(b, a);
}

// The Markdown files under `folder`: hidden entries and links passed over, what cannot be
// read skipped.
std::uint64_t count_markdown_files(const fs::path& folder) {
  std::uint64_t count = 0;
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    // Taken out of the stack before the pop, because the push_back below may reallocate the stack
    // while this path is still in use.
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    Result<platform::Folder> opened = platform::Folder::open(dir);
    if (!opened) continue;
    Result<std::vector<platform::Folder::Entry>> entries = opened->list();
    if (!entries) continue;
    for (const platform::Folder::Entry& entry : *entries) {
      if (entry.name.starts_with('.')) continue;
      platform::Folder::Type type = entry.type;
      // Some file systems list entries without their type. The status is then asked for without
      // following links, so that a link is still recognised as one.
      if (type == platform::Folder::Type::unknown) {
        const Result<platform::FileStatus> st = opened->child_status(entry.name, platform::Follow::no);
        if (!st || !st->exists) continue;
        type = st->is_symlink ? platform::Folder::Type::symlink
               : st->is_dir   ? platform::Folder::Type::folder
                              : platform::Folder::Type::regular;
      }
      // Passing over links keeps a link to a parent folder from making the walk endless.
      if (type == platform::Folder::Type::symlink) continue;
      if (type == platform::Folder::Type::folder) {
        stack.push_back(dir / entry.name);
      } else if (is_markdown_file_name(entry.name)) {
        ++count;
      }
    }
  }
  return count;
}

// The "path" of every vault an "obsidian.json" lists, in the order of the vaults' keys.
std::vector<fs::path> obsidian_vault_paths(const fs::path& config_file) {
  Result<std::string> text = platform::read_file(config_file);
  if (!text) return {};
  auto value = json::parse_text_to_value(*text);
  if (!value || !value->is_object()) return {};
  const auto vaults = value->find("vaults");
  if (vaults == value->end() || !vaults->is_object()) return {};
  std::vector<fs::path> paths;
  // The object keeps its members in byte order of their keys.
  for (const auto& [key, entry] : vaults->items()) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("path");
    // The type is checked first, so an entry whose path is a number, say, is passed over while the
    // other vaults are kept.
    if (path != entry.end() && path->is_string()) paths.emplace_back(path->get<std::string>());
  }
  return paths;
}

std::vector<fs::path> logseq_graphs(const platform::Env& env) {
  const std::optional<fs::path> home = platform::home_folder(env);
  if (!home || home->empty()) return {};
  Result<platform::Folder> folder = platform::Folder::open(*home / ".logseq" / "graphs");
  if (!folder) return {};
  Result<std::vector<platform::Folder::Entry>> entries = folder->list();
  if (!entries) return {};
  std::vector<fs::path> graphs;
  for (const platform::Folder::Entry& entry : *entries) {
    if (auto graph = logseq_graph_path(entry.name)) graphs.push_back(std::move(*graph));
  }
  // A folder listing comes in no fixed order; sorting makes the offered list the same on each run.
  std::ranges::sort(graphs, [](const fs::path& a, const fs::path& b) { return records::path_less(a, b); });
  return graphs;
}

}  // namespace

std::vector<fs::path> obsidian_config_files(const platform::Env& env) {
  std::vector<fs::path> files;
  const std::optional<fs::path> home = platform::home_folder(env);
  const std::optional<std::string> xdg = env("XDG_CONFIG_HOME");
  // An absolute XDG_CONFIG_HOME replaces ~/.config and works even without a home folder; a
  // relative one is treated as unset. The package folders below depend on the home folder alone.
  if (xdg && fs::path(*xdg).is_absolute()) {
    files.push_back(fs::path(*xdg) / "obsidian" / "obsidian.json");
  } else if (home && !home->empty()) {
    files.push_back(*home / ".config" / "obsidian" / "obsidian.json");
  }
  if (home && !home->empty()) {
    files.push_back(*home / ".var" / "app" / "md.obsidian.Obsidian" / "config" / "obsidian" / "obsidian.json");
    files.push_back(*home / "snap" / "obsidian" / "current" / ".config" / "obsidian" / "obsidian.json");
  }
  return files;
}

std::optional<fs::path> logseq_graph_path(std::string_view entry_name) {
  const std::string name = unicode::repair_utf8(entry_name);
  // The prefix has 13 bytes and the suffix 8, so the shortest accepted name has 21 and yields an
  // empty path, which count_external_notes drops.
  if (name.size() < kLogseqPrefix.size() + kLogseqSuffix.size() || !name.starts_with(kLogseqPrefix) ||
      !name.ends_with(kLogseqSuffix)) {
    return std::nullopt;
  }
  std::string path = name.substr(kLogseqPrefix.size(), name.size() - kLogseqPrefix.size() - kLogseqSuffix.size());
  // Logseq writes each path separator of the graph's folder as "++".
  for (std::size_t pos = path.find("++"); pos != std::string::npos; pos = path.find("++", pos + 1)) {
    // The search resumes just after the new "/", so "++Users++me" becomes "/Users/me" and "+++"
    // becomes "/+".
    path.replace(pos, 2, "/");
  }
  return fs::path(path);
}

void count_external_notes(SourceKind kind, const fs::path& candidate, const fs::path& vault_root,
                          std::vector<ImportSource>& list) {
  // Both sides are resolved before they are compared; otherwise a link or a ".." could hide that
  // they overlap or that the folder is already listed.
  const fs::path folder = resolved_or_same(candidate);
  const fs::path vault = resolved_or_same(vault_root);
  if (folder.empty() || !platform::is_folder(folder)) return;
  // Checked both ways: the candidate may lie inside the vault or hold it.
  if (vault_store::path_within(folder, vault) || vault_store::path_within(vault, folder)) return;
  const std::string text = unicode::repair_utf8(folder.native());
  // Comes before the count, which walks the whole tree, so a repeated folder costs no second walk.
  if (std::ranges::any_of(list, [&](const ImportSource& s) { return same_path(s.path, folder); })) return;
  const std::uint64_t notes = count_markdown_files(folder);
  if (notes == 0) return;
  list.push_back(ImportSource{kind, unicode::repair_utf8(folder.filename().native()), text, notes});
}

std::vector<ImportSource> discover_external_vaults(const fs::path& vault_root, const platform::Env& env) {
  std::vector<ImportSource> list;
  for (const fs::path& config : obsidian_config_files(env)) {
    for (const fs::path& vault : obsidian_vault_paths(config)) {
      count_external_notes(SourceKind::Obsidian, vault, vault_root, list);
    }
  }
  for (const fs::path& graph : logseq_graphs(env)) count_external_notes(SourceKind::Logseq, graph, vault_root, list);
  return list;
}

}  // namespace tamsel::documents
