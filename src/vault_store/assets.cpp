/*
 * Stores images decoded from base64 and finds the stored ones that nothing refers to any more.
 * Finding them takes two passes: the text of notes, history snapshots and templates is scanned for
 * names after "assets/", then the asset folder is listed and each file whose name is not in that
 * set is considered. A failed text read ends the search, because a reference missed there would
 * make an image in use look unused. Trashing repeats the whole search and uses the caller's names
 * just as a selection from its result.
 */
#include "vault_store/assets.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "vault_store/history.h"
#include "platform/file_io.h"
#include "platform/file_times.h"
#include "platform/fs.h"
#include "platform/random.h"
#include "platform/trash.h"
#include "records/orderings.h"
#include "base/text.h"
#include "vault_store/templates.h"
#include "base/unicode.h"
#include "vault_store/walk.h"

namespace tamsel::assets {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> kImageExtensions = {"png", "jpg", "jpeg", "gif", "webp", "svg"};
constexpr std::string_view kRefPrefix = "assets/";

// "..PNG" becomes "png". Text made of dots alone becomes empty, which the image type check then
// refuses.
std::string normalise_extension(std::string_view extension) {
  const std::size_t first = extension.find_first_not_of('.');
  extension.remove_prefix(first == std::string_view::npos ? extension.size() : first);
  return unicode::to_lower(extension);
}

// -1 for a character outside the base64 alphabet.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Characters that end an asset name in a link destination or in running text.
bool ends_asset_name(char32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
  switch (cp) {
    case ' ': case '"': case '#': case '&': case '\'': case ')': case '<': case '>': case '?': case ']':
      return true;
    default:
      return false;
  }
}

using WantFile = bool (*)(std::string_view name);

bool is_note_file(std::string_view name) { return vault_store::has_note_extension(name); }

bool is_snapshot_file(std::string_view name) {
  // Names ending in ".keep" are refused first, whatever the parser would make of them.
  return !name.ends_with(".keep") && history::parse_snapshot_name(name).has_value();
}

// Walks depth first through open folder handles, adding to `names` as it goes. What cannot be
// listed, opened or queried is passed over, but a wanted file that cannot be read stops the walk
// with its error.
Result<void> scan_folder(const platform::Folder& folder, const fs::path& path, WantFile want,
                         vault_store::FolderCycleGuard& guard, std::set<std::string>& names) {
  const auto entries = folder.list();
  if (!entries) return {};
  for (const platform::Folder::Entry& entry : *entries) {
    // The repaired name serves the name tests; opening uses entry.name, since the repaired form
    // may not exist on disk.
    const std::string name = unicode::repair_utf8(entry.name);
    if (vault_store::is_walk_hidden_name(name)) continue;
    bool is_dir = entry.type == platform::Folder::Type::folder;
    bool is_file = entry.type == platform::Folder::Type::regular;
    // The listing does not tell what a link leads to, or knows no type at all, so the target's
    // status decides. A dangling link is skipped.
    if (entry.type == platform::Folder::Type::symlink || entry.type == platform::Folder::Type::unknown) {
      const auto st = folder.child_status(entry.name, platform::Follow::yes);
      if (!st || !st->exists) continue;
      is_dir = st->is_dir;
      is_file = st->is_regular;
    }
    if (is_dir) {
      auto child = folder.open_child(entry.name);
      if (!child) continue;
      const auto own = child->own_status();
      // A link to a folder higher up would otherwise recurse without end. Each successful enter
      // needs its leave, which is why guard.leave() stands before the check of the walk's result.
      if (!own || !guard.enter(own->device, own->inode)) continue;
      auto walked = scan_folder(*child, path / entry.name, want, guard, names);
      guard.leave();
      if (!walked) return walked;
    } else if (is_file && want(name)) {
      auto text = platform::read_text_file(path / entry.name);
      if (!text) return fail(text.error());
      scan_asset_refs(*text, names);
    }
  }
  return {};
}

Result<void> scan_tree(const fs::path& folder, WantFile want, std::set<std::string>& names) {
  auto opened = platform::Folder::open(folder);
  // A folder that cannot be opened counts as empty, so a vault without history or templates can
  // still be searched.
  if (!opened) return {};
  vault_store::FolderCycleGuard guard;
  // The starting folder is entered too, so that a link back to it is recognised.
  if (const auto own = opened->own_status(); own) guard.enter(own->device, own->inode);
  return scan_folder(*opened, folder, want, guard, names);
}

}  // namespace

fs::path assets_dir(const fs::path& root) { return root / ".tamsel" / "assets"; }

// Type, length and coding are checked before the folder is made, so refused input leaves nothing
// on disk. The length test comes before decoding to avoid the work and memory for oversized text.
Result<fs::path> write_image_file(const fs::path& folder, std::string_view text, std::string_view extension) {
  const std::string ext = normalise_extension(extension);
  if (std::ranges::find(kImageExtensions, ext) == kImageExtensions.end()) {
    return fail(AppError::invalid_input("unsupported image type: " + ext));
  }
  if (text.size() > kMaxImageTextBytes) return fail(AppError::invalid_input("image exceeds the 20/20 MB limit"));
  auto bytes = base64_decode(text);
  if (!bytes) return fail(bytes.error());

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(AppError::io(ec));
  auto id = platform::random_uuid_v4();
  if (!id) return fail(id.error());
  const fs::path path = folder / (*id + "." + ext);
  // Exclusive creation removes a file whose writing failed half-way.
  if (auto made = platform::create_file_exclusive(path, *bytes); !made) return fail(made.error());
  return path;
}

Result<fs::path> save_external_image_file(const fs::path& file, std::string_view text, std::string_view extension) {
  // An empty path or a bare root such as "/" names no file and is refused. A bare "a.md" passes:
  // its parent is empty, so the images go to "assets" in the current directory.
  if (file.empty() || !file.has_relative_path()) return fail(AppError::invalid_path(file.string()));
  return write_image_file(file.parent_path() / "assets", text, extension);
}

Result<std::string> base64_decode(std::string_view text) {
  // For "data:image/png;base64,TWFu" just "TWFu" is left. Text without a comma is taken whole.
  if (const std::size_t comma = text.rfind(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  // Each character adds 6 bits, and a byte is emitted once 8 are there. "TWFu" has the values 19,
  // 22, 5, 46: after "W" the buffer is 19 * 64 + 22 = 1238, giving 1238 >> 4 = 77 ("M") with 6
  // left in 4 bits; "F" gives 97 ("a"), "u" gives 110 ("n").
  for (char c : text) {
    // Padding carries no data, so "TQ" and "TQ==" both decode to "M"; the 4 bits left over are
    // dropped.
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
    const int value = base64_value(c);
    if (value < 0) return fail(AppError::invalid_input("invalid base64 image"));
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
    buffer &= (1u << bits) - 1;  // keep only the bits not yet emitted
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Positions past the end read as zero, so the last group can be built like a full one. The cast
  // keeps bytes above 0x7F from being sign-extended into the other bits.
  const auto byte = [&](std::size_t k) -> std::uint32_t {
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0;
  };
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n is the number of real bytes in this group, 1 to 3, and decides the padding. For "M" alone
    // the group is 0x4D0000: the sextets 19 and 16 give "TQ", then "==" follows.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(n > 2 ? kAlphabet[group & 63] : '=');
  }
  return out;
}

void scan_asset_refs(std::string_view text, std::set<std::string>& names) {
  std::size_t pos = text.find(kRefPrefix);
  while (pos != std::string_view::npos) {
    const std::size_t start = pos + kRefPrefix.size();
    std::size_t end = start;
    while (end < text.size()) {
      std::size_t next = end;
      if (ends_asset_name(unicode::decode_next(text, next))) break;
      end = next;
    }
    // Decoding comes before the tests, so "a%20b.png" yields "a b.png", while an encoded "%2F"
    // turns into "/" and the name is dropped.
    std::string name = text::percent_decode(text.substr(start, end - start));
    if (name.find('.') != std::string::npos && name.find_first_of("/\\") == std::string::npos) {
      names.insert(std::move(name));
    }
    // Searching resumes at the start of the name, not at its end. In "assets/x/assets/b.png" the
    // first name is dropped for its slashes, and the second "assets/" inside it still yields
    // "b.png".
    pos = text.find(kRefPrefix, start);
  }
}

Result<void> collect_asset_refs(const fs::path& folder, std::set<std::string>& names) {
  return scan_tree(folder, is_note_file, names);
}

Result<void> collect_history_asset_refs(const fs::path& folder, std::set<std::string>& names) {
  return scan_tree(folder, is_snapshot_file, names);
}

Result<std::vector<UnusedAsset>> find_unused_assets(const fs::path& root, std::int64_t now_ms) {
  std::set<std::string> refs;
  // All three walks fill the same set, and one failure fails the search: a partial set would list
  // images that are still in use.
  if (auto r = collect_asset_refs(root / "notes", refs); !r) return fail(r.error());
  if (auto r = collect_history_asset_refs(history::history_root(root), refs); !r) return fail(r.error());
  if (auto r = collect_asset_refs(templates::templates_dir(root), refs); !r) return fail(r.error());

  std::vector<UnusedAsset> unused;
  const fs::path dir = assets_dir(root);
  auto folder = platform::Folder::open(dir);
  if (!folder) return unused;
  const auto entries = folder->list();
  if (!entries) return unused;
  for (const platform::Folder::Entry& entry : *entries) {
    std::string name = unicode::repair_utf8(entry.name);
    // The set holds names decoded from text, so the repaired name is compared.
    if (name.starts_with(".") || refs.contains(name)) continue;
    // Links are not followed, so a link in the asset folder is not a regular file and is never
    // offered.
    const auto st = folder->child_status(entry.name, platform::Follow::no);
    if (!st || !st->is_regular) continue;
    const auto created = platform::file_created_ms(dir / entry.name, platform::Follow::no);
    // Without a creation time the age is unknown, so the file is kept out of the list.
    if (!created) continue;
    // A creation time after now (a clock set back) counts as old enough.
    if (*created <= now_ms && now_ms - *created < kMinUnusedAgeMs) continue;
    unused.push_back(UnusedAsset{std::move(name), static_cast<std::int64_t>(st->size)});
  }
  // The stable sort leaves files of equal size in the order of the listing.
  std::stable_sort(unused.begin(), unused.end(), [](const UnusedAsset& a, const UnusedAsset& b) {
    return records::largest_first_less(a.size, b.size);
  });
  return unused;
}

Result<void> move_to_system_trash(const fs::path& path) {
  if (auto trashed = platform::move_to_trash(path); !trashed) return fail(AppError::other("trash: " + trashed.error()));
  return {};
}

Result<std::uint64_t> trash_unused_assets(const fs::path& root, const std::vector<std::string>& names,
                                          const platform::Clock& clock, const TrashFile& trash) {
  // The search runs anew because a note may have begun to use an image since the user saw the
  // list.
  auto unused = find_unused_assets(root, clock.now_ms());
  if (!unused) return fail(unused.error());
  std::set<std::string> movable;
  for (UnusedAsset& asset : *unused) movable.insert(std::move(asset.name));

  const fs::path dir = assets_dir(root);
  std::uint64_t moved = 0;
  for (const std::string& name : names) {
    if (!movable.contains(name)) continue;
    if (name.starts_with(".") || name.find_first_of("/\\") != std::string::npos) continue;
    // Checked again just before the move, as the file may have gone or changed since the search. A
    // name requested twice is thus not counted again once its file has been moved.
    const auto st = platform::status(dir / name, platform::Follow::no);
    if (!st || !st->is_regular) continue;
    // A refused move is not counted and does not stop the remaining ones.
    if (trash(dir / name)) ++moved;
  }
  return moved;
}

// Works per character, not per byte: "my photo(1).png" becomes "my-photo-1-.png", accented letters
// stay, and a symbol of several bytes becomes a single dash.
std::string dash_unsafe_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_next(text, pos);
    // An ill-formed byte decodes as U+FFFD, which is not alphanumeric.
    const bool keep = unicode::is_alphanumeric(cp) || cp == '.' || cp == '_' || cp == '-';
    if (keep) {
      out.append(text.substr(start, pos - start));
    } else {
      out.push_back('-');
    }
  }
  return out;
}

// Compares decoded characters, so `c` may lie outside ASCII. For "~~~js" and "~" the result is
// "~~~".
std::string leading_char_run(std::string_view text, char32_t c) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end;
    if (unicode::decode_next(text, next) != c) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

}  // namespace tamsel::assets
