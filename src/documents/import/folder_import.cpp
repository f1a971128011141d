#include "documents/import/folder_import.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "documents/import/convert.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/orderings.h"
#include "vault_store/assets.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"

namespace tamsel::documents {

namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& path) { return unicode::repair_utf8(path.native()); }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// The regular files of the source tree, relative to its root. Links are never followed (a
// link to a file is not copied, one to a folder not entered), hidden entries, "node_modules"
// and a Logseq graph's own top-level "logseq" folder are passed over, and so is anything that
// is neither file nor folder: reading a pipe or a device would never end. What cannot be
// listed or looked at is skipped.
std::vector<fs::path> walk_source(const fs::path& root, SourceKind kind) {
  std::vector<fs::path> files;
  std::vector<fs::path> stack{fs::path()};
  while (!stack.empty()) {
    const fs::path rel = std::move(stack.back());
    stack.pop_back();
    Result<platform::Folder> folder = platform::Folder::open(rel.empty() ? root : root / rel);
    if (!folder) continue;
    Result<std::vector<platform::Folder::Entry>> entries = folder->list();
    if (!entries) continue;
    for (platform::Folder::Entry& entry : *entries) {
      const std::string name = unicode::repair_utf8(entry.name);
      if (name.starts_with('.') || name == "node_modules") continue;
      if (kind == SourceKind::Logseq && rel.empty() && name == "logseq") continue;
      platform::Folder::Type type = entry.type;
      if (type == platform::Folder::Type::unknown) {
        const Result<platform::FileStatus> st = folder->child_status(entry.name, platform::Follow::no);
        if (!st || !st->exists) continue;
        type = st->is_symlink ? platform::Folder::Type::symlink
               : st->is_dir   ? platform::Folder::Type::folder
               : st->is_regular ? platform::Folder::Type::regular
                                : platform::Folder::Type::other;
      }
      if (type == platform::Folder::Type::folder) {
        stack.push_back(rel / entry.name);
      } else if (type == platform::Folder::Type::regular) {
        files.push_back(rel / entry.name);
      }
    }
  }
  std::ranges::sort(files, [](const fs::path& a, const fs::path& b) { return records::path_less(a, b); });
  return files;
}

// Every file the import makes is a copy whose original stays in the source folder, so the
// files are flushed to disk once, when the import ends, rather than one by one (which costs
// most of an import's time).
constexpr platform::Flush kImportFlush = platform::Flush::by_caller;

// Copies a file to `dest`, which must not exist yet: the copy appears under its name
// complete or not at all, and never replaces anything.
Result<void> copy_new_file(const fs::path& source, const fs::path& dest) {
  Result<std::string> bytes = platform::read_file(source);
  if (!bytes) return fail(bytes.error());
  return platform::create_file_exclusive(dest, *bytes, 0644, kImportFlush);
}

bool is_exists_error(const AppError& error) {
  const IoError* io = error.io_error();
  return io != nullptr && io->code == EEXIST;
}

// The lookup tables of one import and the resolver over them.
struct ImportIndex {
  fs::path source_root;
  std::vector<std::pair<fs::path, NoteTarget>> notes;         // source path, where it goes
  std::unordered_map<std::string, std::size_t> notes_by_path;  // source path -> index in notes
  std::unordered_map<std::string, std::size_t> notes_by_rel;   // lower-cased import name
  std::unordered_map<std::string, std::size_t> notes_by_name;  // lower-cased title
  std::unordered_map<std::string, std::string> assets_by_path;
  std::unordered_map<std::string, std::string> assets_by_name;  // lower-cased source file name
};

class ImportResolver : public LinkResolver {
 public:
  ImportResolver(const ImportIndex& index, fs::path note_folder) : index_(index), note_folder_(std::move(note_folder)) {}

  const NoteTarget* resolve_note_by_name(std::string_view target) const override {
    std::string t(unicode::trim(target));
    while (t.ends_with(".md")) t.resize(t.size() - 3);
    std::ranges::replace(t, '\\', '/');
    t = unicode::to_lower(t);
    if (const auto it = index_.notes_by_rel.find(t); it != index_.notes_by_rel.end()) return note(it->second);
    const std::size_t slash = t.rfind('/');
    const std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
    if (const auto it = index_.notes_by_name.find(name); it != index_.notes_by_name.end()) return note(it->second);
    return nullptr;
  }

  const NoteTarget* resolve_note(std::string_view target) const override {
    for (const fs::path* base : {&note_folder_, &index_.source_root}) {
      const auto it = index_.notes_by_path.find(normalize_path_lexically(*base / fs::path(target)).native());
      if (it != index_.notes_by_path.end()) return note(it->second);
    }
    return resolve_note_by_name(target);
  }

  const std::string* resolve_attachment(std::string_view target) const override {
    for (const fs::path* base : {&note_folder_, &index_.source_root}) {
      const auto it = index_.assets_by_path.find(normalize_path_lexically(*base / fs::path(target)).native());
      if (it != index_.assets_by_path.end()) return &it->second;
    }
    const std::size_t cut = target.find_last_of("/\\");
    const std::string name = unicode::to_lower(cut == std::string_view::npos ? target : target.substr(cut + 1));
    if (const auto it = index_.assets_by_name.find(name); it != index_.assets_by_name.end()) return &it->second;
    return nullptr;
  }

 private:
  const NoteTarget* note(std::size_t i) const { return &index_.notes[i].second; }
  const ImportIndex& index_;
  fs::path note_folder_;
};

// The parts of a note's import name: its folders and its stem, made safe, with the Logseq
// rules for a graph's "journals" and "pages" folders.
std::vector<std::string> import_name_parts(const std::vector<std::string>& folders, std::string_view stem,
                                           SourceKind kind) {
  std::vector<std::string> parts;
  if (kind == SourceKind::Logseq && folders.size() == 1 && folders[0] == "journals") {
    std::string day = vault_store::sanitize_file_name(stem);
    std::ranges::replace(day, '_', '-');
    return {"journals", day};
  }
  if (kind == SourceKind::Logseq && folders.size() == 1 && folders[0] == "pages") {
    // "Area___Topic" is the page "Area/Topic"; "a%2Fb" is "a/b".
    std::string name(stem);
    replace_all(name, "___", "/");
    name = import_percent_decode(name);
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = name.find('/', start);
      parts.push_back(vault_store::sanitize_file_name(
          std::string_view(name).substr(start, slash == std::string::npos ? slash : slash - start)));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return parts;
  }
  for (const std::string& folder : folders) parts.push_back(vault_store::sanitize_file_name(folder));
  parts.push_back(vault_store::sanitize_file_name(stem));
  return parts;
}

// Hands out the import names of the notes. A name given before, in any letter case, gets
// " 2", " 3", ...; the suffixed name is itself checked against every name given, so a note
// that is literally called "Note 2" and the second "Note" never share a file.
class NoteNames {
 public:
  std::string take(const std::string& base) {
    const std::string key = unicode::to_lower(base);
    std::uint64_t& count = counts_[key];
    std::string name = base;
    std::string name_key = key;
    while (true) {
      ++count;
      if (count >= 2) {
        name = base + " " + std::to_string(count);
        name_key = key + " " + std::to_string(count);
      }
      if (given_.insert(name_key).second) return name;
    }
  }

 private:
  std::unordered_map<std::string, std::uint64_t> counts_;
  std::unordered_set<std::string> given_;
};

// Hands out the file names of the asset folder: the safe name itself, else "{stem}-{n}.{ext}"
// for n = 2, 3, ...; a name is free when nothing of that name, in any letter case, is in the
// asset folder or was given in this import.
class AssetNames {
 public:
  explicit AssetNames(fs::path folder) : folder_(std::move(folder)) {}

  // Copies the image into the asset folder under the first free name and answers that name.
  Result<std::string> copy_in(const fs::path& source, std::string_view file_name) {
    if (!listed_) {
      if (auto made = make_folder(); !made) return fail(made.error());
    }
    const std::string safe = assets::dash_unsafe_chars(file_name);
    const std::size_t dot = safe.rfind('.');
    const std::string_view stem = std::string_view(safe).substr(0, dot);
    const std::string_view ext = std::string_view(safe).substr(dot + 1);
    for (std::uint64_t n = 1;; ++n) {
      std::string name = n == 1 ? safe : std::string(stem) + "-" + std::to_string(n) + "." + std::string(ext);
      if (!taken_.insert(unicode::to_lower(name)).second) continue;
      const Result<void> copied = copy_new_file(source, folder_ / name);
      if (copied) return name;
      // Someone else made a file of that name since the folder was looked at.
      if (!is_exists_error(copied.error())) return fail(copied.error());
    }
  }

 private:
  Result<void> make_folder() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return fail(AppError::io(ec));
    Result<platform::Folder> folder = platform::Folder::open(folder_);
    if (!folder) return fail(folder.error());
    Result<std::vector<platform::Folder::Entry>> entries = folder->list();
    if (!entries) return fail(entries.error());
    for (const platform::Folder::Entry& entry : *entries) taken_.insert(unicode::to_lower(entry.name));
    listed_ = true;
    return {};
  }

  fs::path folder_;
  bool listed_ = false;
  std::unordered_set<std::string> taken_;
};

std::string join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(sep);
    out += parts[i];
  }
  return out;
}

Result<void> make_parent_folders(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

}  // namespace

bool is_markdown_file_name(std::string_view name) {
  std::string lower;
  text::ascii_lower_into(lower, name);
  return lower.ends_with(".md") || lower.ends_with(".markdown");
}

fs::path normalize_path_lexically(const fs::path& path) {
  fs::path out;
  for (const fs::path& part : path) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (out.has_relative_path()) out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out;
}

Result<ImportReport> import_folder(const fs::path& vault_root, std::string_view path, SourceKind kind) {
  // Checks first; nothing is written until they all pass.
  Result<fs::path> source = platform::canonical_path(fs::path(path));
  if (!source) return fail(AppError::not_found(std::string(path)));
  Result<fs::path> vault = platform::canonical_path(vault_root);
  if (!vault) return fail(vault.error());
  if (!platform::is_folder(*source)) return fail(AppError::invalid_input(path_text(*source) + " is not a folder"));
  if (vault_store::path_within(*source, *vault) || vault_store::path_within(*vault, *source)) {
    return fail(AppError::invalid_input("choose a folder outside this vault, and not one that holds it"));
  }
  const std::vector<fs::path> files = walk_source(*source, kind);
  const bool any_note = std::ranges::any_of(files, [](const fs::path& f) {
    return is_markdown_file_name(unicode::repair_utf8(f.filename().native()));
  });
  if (!any_note) return fail(AppError::invalid_input("no Markdown notes in " + path_text(*source)));

  std::string folder_name = kind == SourceKind::IaWriter ? std::string("iA Writer") : path_text(source->filename());
  if (folder_name.empty()) folder_name = "Imported";
  Result<std::string> folder_rel = vault_store::vault_create_folder(vault_root, "", folder_name);
  if (!folder_rel) return fail(folder_rel.error());
  Result<fs::path> import_dir = vault_store::resolve_rel(vault_root, *folder_rel);
  if (!import_dir) return fail(import_dir.error());

  ImportReport report;
  report.folder = *folder_rel;
  ImportIndex index;
  index.source_root = *source;
  NoteNames note_names;
  AssetNames asset_names(assets::assets_dir(vault_root));
  std::vector<const fs::path*> other_files;

  for (const fs::path& rel : files) {
    std::vector<std::string> components;
    for (const fs::path& part : rel) components.push_back(unicode::repair_utf8(part.native()));
    const std::string file_name = components.back();
    const fs::path source_path = *source / rel;
    if (is_markdown_file_name(file_name)) {
      const std::string_view stem = std::string_view(file_name).substr(0, file_name.rfind('.'));
      components.pop_back();
      const std::string import_name = note_names.take(join(import_name_parts(components, stem, kind), '/'));
      const std::size_t slash = import_name.rfind('/');
      NoteTarget target{*folder_rel + "/" + import_name + ".md",
                        slash == std::string::npos ? import_name : import_name.substr(slash + 1)};
      const std::size_t i = index.notes.size();
      index.notes_by_rel.try_emplace(unicode::to_lower(import_name), i);
      index.notes_by_name.try_emplace(unicode::to_lower(target.title), i);
      index.notes_by_path[source_path.native()] = i;
      index.notes.emplace_back(source_path, std::move(target));
    } else if (is_image_extension(file_name)) {
      Result<std::string> asset = asset_names.copy_in(source_path, file_name);
      if (!asset) return fail(asset.error());
      index.assets_by_name.try_emplace(unicode::to_lower(file_name), *asset);
      index.assets_by_path[source_path.native()] = std::move(*asset);
    } else {
      other_files.push_back(&rel);
    }
  }
  report.images = index.assets_by_path.size();

  for (const fs::path* rel : other_files) {
    fs::path dest = *import_dir;
    for (const fs::path& part : *rel) dest /= unicode::repair_utf8(part.native());
    if (auto made = make_parent_folders(dest); !made) return fail(made.error());
    if (auto copied = copy_new_file(*source / *rel, dest); !copied) return fail(copied.error());
    ++report.files;
  }

  for (const auto& [source_path, target] : index.notes) {
    Result<fs::path> dest = vault_store::resolve_rel(vault_root, target.rel);
    if (!dest) return fail(dest.error());
    if (auto made = make_parent_folders(*dest); !made) return fail(made.error());
    Result<std::string> bytes = platform::read_file(source_path);
    if (!bytes) return fail(bytes.error());
    // A note that is not UTF-8 text (UTF-16, say) is kept byte for byte, links and all.
    if (unicode::is_valid_utf8(*bytes)) {
      const ImportResolver resolver(index, source_path.parent_path());
      ConvertedNote converted = convert_imported_note(*bytes, resolver);
      report.unresolved += converted.unresolved;
      *bytes = std::move(converted.text);
    }
    if (auto written = platform::create_file_exclusive(*dest, *bytes, 0644, kImportFlush); !written) {
      return fail(written.error());
    }
    ++report.notes;
  }
  // The report is answered only once everything it counts is on disk.
  if (auto flushed = platform::flush_file_system(*import_dir); !flushed) return fail(flushed.error());
  return report;
}

}  // namespace tamsel::documents
