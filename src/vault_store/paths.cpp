#include "vault_store/paths.h"

#include <algorithm>

#include "platform/fs.h"
#include "base/text.h"
#include "base/unicode.h"

namespace tamsel::vault_store {
namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }


// "C:" at the start is a drive prefix on the target, whatever follows it ("C:x.md" too).
bool has_drive_prefix(std::string_view rel) {
  return rel.size() >= 2 && text::is_ascii_letter(rel[0]) && rel[1] == ':';
}

// The components of a path as the comparisons count them: the trailing empty element of a
// path ending in a separator and "." after the first component are left out.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path) {
    if (part.empty()) continue;
    if (part.native() == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

// Characters Windows refuses in names, and the C0 and C1 control characters with DEL.
bool is_refused_in_name(char32_t cp) {
  switch (cp) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
  }
}

std::string display_text(const fs::path& path) { return unicode::repair_utf8(path.native()); }

enum class Standing { inside, outside, undecided };

// The check on disk without resolving any link: the rel's entries are looked at one by one
// from the notes folder without following links. As long as each is a real folder or file,
// or the first missing one has been reached, the nearest existing entry lies where its path
// says, under the notes folder, wherever that folder itself leads: inside. A link met, or an
// entry that cannot be looked at, is for the canonical paths to judge (undecided). One look
// per component and none of them resolves a whole path, which keeps the check of an
// agent's every path argument cheap.
Standing standing_without_links(const fs::path& notes, std::string_view rel) {
  fs::path probe = notes;
  bool below_notes = false;  // an entry under the notes folder was found, so the folder exists
  for (std::string_view piece : split_rel(rel)) {
    if (piece == ".") continue;
    probe /= piece;
    const Result<platform::FileStatus> st = platform::status(probe, platform::Follow::no);
    if (!st) return Standing::undecided;
    if (!st->exists) break;
    if (st->is_symlink) return Standing::undecided;
    below_notes = true;
  }
  if (below_notes) return Standing::inside;
  // Nothing under the notes folder to go by: the notes folder itself must exist.
  const Result<platform::FileStatus> st = platform::status(notes, platform::Follow::yes);
  if (!st) return Standing::undecided;
  return st->exists ? Standing::inside : Standing::outside;
}

}  // namespace

std::vector<std::string_view> split_rel(std::string_view rel) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rel.size(); ++i) {
    if (i == rel.size() || is_separator(rel[i])) {
      if (i > start) pieces.push_back(rel.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool path_within(const fs::path& path, const fs::path& folder) {
  const std::vector<fs::path> inner = components(path);
  const std::vector<fs::path> outer = components(folder);
  if (outer.size() > inner.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin(),
                    [](const fs::path& a, const fs::path& b) { return a.native() == b.native(); });
}

Result<fs::path> resolve_rel(const fs::path& root, std::string_view rel) {
  const bool rooted = !rel.empty() && is_separator(rel.front());
  const std::vector<std::string_view> pieces = split_rel(rel);
  const bool has_parent = std::ranges::find(pieces, std::string_view("..")) != pieces.end();
  if (rooted || has_drive_prefix(rel) || has_parent) return fail(AppError::invalid_path(std::string(rel)));

  fs::path notes = root / "notes";
  if (rel.empty()) return notes;
  std::string joined(rel);
  std::ranges::replace(joined, '\\', '/');
  return notes / joined;
}

Result<fs::path> resolve_in_vault(const fs::path& root, std::string_view rel) {
  Result<fs::path> path = resolve_rel(root, rel);
  if (!path) return path;
  const auto refuse = [&] { return fail(AppError::invalid_path(std::string(rel) + " points outside the vault")); };

  switch (standing_without_links(root / "notes", rel)) {
    case Standing::inside: return path;
    case Standing::outside: return refuse();
    case Standing::undecided: break;
  }

  const Result<fs::path> notes = platform::canonical_path(root / "notes");
  if (!notes) return refuse();

  // Judge the nearest entry that exists: entries still to be created are as safe as the
  // folder they will be created in.
  fs::path probe = *path;
  while (true) {
    if (const Result<fs::path> canonical = platform::canonical_path(probe)) {
      if (path_within(*canonical, *notes)) return path;
      return refuse();
    }
    // Something is there but cannot be resolved: a dangling link or a link loop.
    if (platform::entry_exists_no_follow(probe)) return refuse();
    fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe) return refuse();
    probe = std::move(parent);
  }
}

bool is_inside_vault(const fs::path& root, std::string_view rel) { return resolve_in_vault(root, rel).has_value(); }

Result<std::string> rel_of_path(const fs::path& root, const fs::path& path) {
  const fs::path notes = root / "notes";
  if (!path_within(path, notes)) return fail(AppError::invalid_path(display_text(path)));

  const std::vector<fs::path> parts = components(path);
  std::string rel;
  for (std::size_t i = components(notes).size(); i < parts.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel += unicode::repair_utf8(parts[i].native());
  }
  std::ranges::replace(rel, '\\', '/');
  return rel;
}

std::string sanitize_file_name(std::string_view text) {
  std::string spaced;
  spaced.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = unicode::decode_next(text, pos);
    if (is_refused_in_name(cp)) {
      spaced.push_back(' ');
    } else {
      unicode::append_utf8(spaced, cp);
    }
  }

  std::string joined;
  for (std::string_view piece : unicode::split_white_space(spaced)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }

  // Dots go before the white space, so ". .hidden" keeps its inner dot: ".hidden".
  std::string_view name = joined;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  name = unicode::trim(name);
  if (name.empty()) return "Untitled";
  return std::string(name);
}

fs::path numbered_entry_path(const fs::path& folder, std::string_view stem, std::optional<std::string_view> extension,
                             std::uint64_t n) {
  std::string name(stem);
  if (n > 1) {
    name.push_back(' ');
    name.append(std::to_string(n));
  }
  if (extension) {
    name.push_back('.');
    name.append(*extension);
  }
  return folder / name;
}

fs::path unique_entry_path(const fs::path& folder, std::string_view stem, std::optional<std::string_view> extension) {
  std::uint64_t n = 1;
  while (platform::entry_exists(numbered_entry_path(folder, stem, extension, n))) ++n;
  return numbered_entry_path(folder, stem, extension, n);
}

}  // namespace tamsel::vault_store
