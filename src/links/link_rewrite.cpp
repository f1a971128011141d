#include "links/link_rewrite.h"

#include <algorithm>

#include "links/backlinks.h"
#include "links/link_rewrite/scan.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/orderings.h"
#include "base/unicode.h"
#include "vault_store/paths.h"
#include "vault_store/walk.h"

namespace tamsel {
namespace fs = std::filesystem;

namespace {

// One change to a note's body: the bytes [start, end) become `text`.
struct LinkEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

// The rel with its pieces joined by single '/', "." pieces and empty ones dropped, so that
// "./Old/", "Old//" and "Old" all name the same folder.
std::string normalize_rel(std::string_view rel) {
  std::string out;
  for (std::string_view piece : vault_store::split_rel(rel)) {
    if (piece == ".") continue;
    if (!out.empty()) out.push_back('/');
    out.append(piece);
  }
  return out;
}

// True when the key's first components are the prefix's components and at least one more
// follows ("old/sub/x" and "old/" under {"old"}, but not "old" or "older/x"). An empty
// prefix holds nothing.
bool key_under_prefix(std::string_view key, const std::vector<std::string>& prefix) {
  if (prefix.empty()) return false;
  std::size_t pos = 0;
  for (const std::string& component : prefix) {
    if (key.compare(pos, component.size(), component) != 0) return false;
    pos += component.size();
    if (pos >= key.size() || key[pos] != '/') return false;
    ++pos;
  }
  return true;
}

// The path without its first `count` components. Lower-casing keeps every '/' where it was,
// so a key and the path it came from have the same components: cutting by components, and
// not by a length measured on the lower-cased key, keeps the rest of the path intact.
std::string_view drop_components(std::string_view path, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) return {};
    pos = slash + 1;
  }
  return path.substr(pos);
}

// The new path a link to `key` (written as `path`, case kept) must carry, or none when the
// link does not point at the moved entry.
std::optional<std::string> moved_path(std::string_view key, std::string_view path, const LinkMapping& mapping) {
  if (mapping.is_note) {
    if (key == mapping.old_key) return mapping.new_rel;
    return std::nullopt;
  }
  if (!key_under_prefix(key, mapping.old_prefix)) return std::nullopt;
  std::string moved = mapping.new_rel;
  moved.push_back('/');
  moved.append(drop_components(path, mapping.old_prefix.size()));
  return moved;
}

// The new raw destination of a Markdown link, or none when it stays. A title after the path
// and angle brackets around it are kept; the path itself is worked out as note_link_key
// reads it.
std::optional<std::string> markdown_edit(std::string_view raw, const LinkMapping& mapping) {
  const std::string_view destination = unicode::trim(raw);
  const std::optional<std::string> current = note_link_path(destination);
  if (!current) return std::nullopt;
  const std::string key = note_key_of(*current);
  std::optional<std::string> target = moved_path(key, *current, mapping);
  if (!target || *target == *current) return std::nullopt;

  // note_link_path found a word, so the destination has one; it ends at the first white space.
  std::size_t word_end = destination.size();
  for (std::size_t pos = 0; pos < destination.size();) {
    const std::size_t start = pos;
    if (unicode::is_white_space(unicode::decode_next(destination, pos))) {
      word_end = start;
      break;
    }
  }
  const std::string_view word = destination.substr(0, word_end);
  const std::string_view title = destination.substr(word_end);
  const std::size_t core_start = word.find_first_not_of("<>");
  const std::size_t core_end = word.find_last_not_of("<>") + 1;
  const std::string_view core = word.substr(core_start, core_end - core_start);

  const std::string_view prefix = core.starts_with("./") ? "./" : core.starts_with('/') ? "/" : "";
  const std::string_view rest = core.substr(prefix.size());
  const std::size_t suffix_at = rest.find_first_of("?#");
  const std::string_view suffix = suffix_at == std::string_view::npos ? std::string_view{} : rest.substr(suffix_at);

  std::string edited(word.substr(0, core_start));
  edited.append(prefix);
  edited.append(encode_note_link_path(*target));
  edited.append(suffix);
  edited.append(word.substr(core_end));
  edited.append(title);
  return edited;
}

// The new raw target of a wiki link, or none when it stays. A heading after '#' is kept.
std::optional<std::string> wiki_edit(std::string_view raw, const LinkMapping& mapping) {
  const std::string_view target = unicode::trim(raw);
  if (target.starts_with('#')) return std::nullopt;
  const std::size_t hash = target.find('#');
  const std::string_view path = strip_md_suffix(target.substr(0, hash));
  const std::string_view heading = hash == std::string_view::npos ? std::string_view{} : target.substr(hash);
  const std::string key = unicode::to_lower(path);

  std::string edited;
  if (mapping.is_note && key == mapping.old_key) {
    edited = strip_md_suffix(mapping.new_rel);
  } else if (!mapping.is_note && key_under_prefix(key, mapping.old_prefix)) {
    edited = strip_md_suffix(mapping.new_rel);
    edited.push_back('/');
    edited.append(drop_components(path, mapping.old_prefix.size()));
  } else if (mapping.old_name_key && key == *mapping.old_name_key) {
    edited = mapping.new_name;
  } else {
    return std::nullopt;
  }
  edited.append(heading);
  return edited;
}

// Applies the edits from the end of the body backwards, as link_edit_less orders them. An
// edit reaching into a range an edit after it has already changed (a wiki link and a
// Markdown destination interleaved in malformed text) is left out, so no byte is edited
// twice. The kept edits are then spliced in one pass.
std::string apply_edits(std::string_view body, std::vector<LinkEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const LinkEdit& a, const LinkEdit& b) { return records::link_edit_less(a.start, b.start); });
  std::vector<const LinkEdit*> kept;
  std::size_t limit = body.size();
  for (const LinkEdit& edit : edits) {
    if (edit.end > limit) continue;
    kept.push_back(&edit);
    limit = edit.start;
  }
  std::string out;
  out.reserve(body.size());
  std::size_t copied = 0;
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    out.append(body.substr(copied, (*it)->start - copied));
    out.append((*it)->text);
    copied = (*it)->end;
  }
  out.append(body.substr(copied));
  return out;
}

}  // namespace

LinkMapping make_link_mapping(std::string_view old_rel, std::string_view new_rel,
                              const std::set<std::string, std::less<>>& name_keys) {
  const std::string old_path = normalize_rel(old_rel);
  LinkMapping mapping;
  mapping.is_note = strip_md_suffix(old_rel).size() != old_rel.size();
  mapping.new_rel = std::string(new_rel);
  if (mapping.is_note) {
    mapping.old_key = note_key_of(old_path);
    const std::string old_name_key = name_key_of(old_path);
    if (old_name_key != name_key_of(new_rel) && !name_keys.contains(old_name_key)) {
      mapping.old_name_key = old_name_key;
      mapping.new_name = std::string(note_link_name(new_rel));
    }
  } else {
    const std::string lowered = unicode::to_lower(old_path);
    for (std::string_view piece : vault_store::split_rel(lowered)) mapping.old_prefix.emplace_back(piece);
  }
  return mapping;
}

std::optional<std::string> rewrite_note_links(std::string_view text, const LinkMapping& mapping) {
  const std::size_t body_start = link_rewrite::front_matter_length(text);
  const std::string_view body = text.substr(body_start);

  std::vector<LinkEdit> edits;
  for (const link_rewrite::LinkSpan& span : link_rewrite::scan_links(body)) {
    const std::string_view raw = body.substr(span.range.start, span.range.end - span.range.start);
    std::optional<std::string> edited =
        span.kind == link_rewrite::LinkKind::markdown ? markdown_edit(raw, mapping) : wiki_edit(raw, mapping);
    if (edited) edits.push_back({span.range.start, span.range.end, std::move(*edited)});
  }
  if (edits.empty()) return std::nullopt;

  std::string rewritten(text.substr(0, body_start));
  rewritten.append(apply_edits(body, std::move(edits)));
  return rewritten;
}

Result<bool> rewrite_note_file(const fs::path& path, const LinkMapping& mapping) {
  // The note is read only now, right before its edits are made and written, and not during
  // the walk: a change another writer made meanwhile is kept and rewritten, not overwritten.
  const Result<std::string> text = platform::read_text_file(path);
  if (!text) return false;  // unreadable or not UTF-8: counts as empty, never written
  const std::optional<std::string> rewritten = rewrite_note_links(*text, mapping);
  if (!rewritten) return false;
  if (Result<void> written = platform::write_file_atomic(path, *rewritten); !written) {
    return fail(written.error());
  }
  return true;
}

Result<RewriteNotes> collect_notes_for_rewrite(const fs::path& root) {
  RewriteNotes found;
  vault_store::walk_notes(root, [&found](const fs::path& path, const std::string& rel) {
    found.name_keys.insert(name_key_of(rel));
    found.notes.push_back({rel, path});
  });
  return found;
}

Result<std::vector<PathChange>> moved_folder_changes(const fs::path& root, std::string_view old_rel,
                                                     std::string_view new_rel) {
  Result<fs::path> folder = vault_store::resolve_rel(root, new_rel);
  if (!folder) return fail(folder.error());
  Result<std::string> folder_rel = vault_store::rel_of_path(root, *folder);
  if (!folder_rel) return fail(folder_rel.error());

  std::string from_base(old_rel);
  while (from_base.ends_with('/') || from_base.ends_with('\\')) from_base.pop_back();
  std::vector<PathChange> changes;
  vault_store::walk_notes_in(*folder, "", [&](const fs::path&, const std::string& inner) {
    changes.push_back({from_base + "/" + inner, vault_store::child_rel(*folder_rel, inner)});
  });
  std::stable_sort(changes.begin(), changes.end(),
                   [](const PathChange& a, const PathChange& b) { return records::text_less(a.from, b.from); });
  return changes;
}

Result<LinkRewrites> rewrite_links_after_move(const vault_store::VaultWriteLock&, const fs::path& root,
                                              std::string_view old_rel, std::string_view new_rel) {
  if (strip_md_suffix(old_rel) == strip_md_suffix(new_rel)) return LinkRewrites{};

  Result<RewriteNotes> walked = collect_notes_for_rewrite(root);
  if (!walked) return fail(walked.error());
  std::vector<RewriteNote>& notes = walked->notes;
  std::stable_sort(notes.begin(), notes.end(),
                   [](const RewriteNote& a, const RewriteNote& b) { return records::text_less(a.rel, b.rel); });
  const LinkMapping mapping = make_link_mapping(old_rel, new_rel, walked->name_keys);

  LinkRewrites result;
  for (const RewriteNote& note : notes) {
    Result<bool> written = rewrite_note_file(note.path, mapping);
    if (!written) return fail(written.error());
    if (*written) result.files.push_back(note.rel);
  }

  if (mapping.is_note) {
    result.rewrites.push_back({std::string(old_rel), std::string(new_rel)});
  } else {
    Result<std::vector<PathChange>> moved = moved_folder_changes(root, old_rel, new_rel);
    if (!moved) return fail(moved.error());
    result.rewrites = std::move(*moved);
  }
  return result;
}

}  // namespace tamsel
