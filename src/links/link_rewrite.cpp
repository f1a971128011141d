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

// One change to a note's text: the bytes [start, end) become `text`.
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

// True when the path's first components lower-case to the prefix's components, each
// followed by a '/' ("Old/sub/x" and "old/" under {"old"}, but not "old" or "older/x"). An
// empty prefix holds nothing. Each component is lower-cased on its own, which is the same
// as lower-casing the whole path ('/' ends the context of every case rule), and only as far
// as it could match, so a long path costs no more than the prefix.
bool path_under_prefix(std::string_view path, const std::vector<std::string>& prefix) {
  if (prefix.empty()) return false;
  std::size_t pos = 0;
  for (const std::string& component : prefix) {
    const std::size_t window = std::min(path.size() - pos, kLowerShrink * component.size() + 1);
    const std::size_t slash = path.substr(pos, window).find('/');
    if (slash == std::string_view::npos) return false;
    if (!lowers_to_key(path.substr(pos, slash), component)) return false;
    pos += slash + 1;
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

// Where a link written as `path` (a note path, case and any ".md" kept) must lead after the
// move, or none when it does not lead to the moved entry. `by_name` allows the name mapping,
// which only wiki links use.
struct MovedTarget {
  std::string target;    // the new path without ".md", for a wiki link
  std::string markdown;  // the new path for a Markdown link, ending as the link's own did
  std::string rel;       // the rel of the note it leads to, for a wiki link made Markdown
  bool by_name = false;  // `target` is the note's new name, not its path
};
std::optional<MovedTarget> moved_target(std::string_view path, const LinkMapping& mapping, bool by_name) {
  const std::string_view stem = strip_md_suffix(path);
  if (mapping.is_note) {
    if (lowers_to_key(stem, mapping.old_key)) {
      return MovedTarget{std::string(strip_md_suffix(mapping.new_rel)), mapping.new_rel, mapping.new_rel};
    }
  } else if (path_under_prefix(stem, mapping.old_prefix)) {
    const std::string base = mapping.new_rel + "/";
    std::string target = base + std::string(drop_components(stem, mapping.old_prefix.size()));
    std::string rel = target + ".md";
    return MovedTarget{std::move(target), base + std::string(drop_components(path, mapping.old_prefix.size())),
                       std::move(rel)};
  }
  if (by_name && mapping.old_name_key && lowers_to_key(stem, *mapping.old_name_key)) {
    return MovedTarget{mapping.new_name, mapping.new_rel, mapping.new_rel, true};
  }
  return std::nullopt;
}

// Whether the text lower-cased is the note key or the name key of a note of the vault.
bool names_a_note(std::string_view text, const LinkMapping& mapping) {
  if (text.size() > kLowerShrink * mapping.longest_key) return false;
  const std::string key = unicode::to_lower(text);
  return mapping.note_keys.contains(key) || mapping.name_keys.contains(key);
}

// Whether a destination ends where it should: scanning it as markdown_destination_ranges
// does, no ')' closes it early and none is missing at its end.
bool closes_cleanly(std::string_view destination) {
  std::size_t depth = 1;
  for (const char c : destination) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return false;
    }
  }
  return depth == 1;
}

// The text with its parentheses percent-encoded too.
std::string encode_parentheses(std::string_view encoded) {
  std::string out;
  for (const char c : encoded) {
    if (c == '(') {
      out += "%28";
    } else if (c == ')') {
      out += "%29";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A note path percent-encoded for a Markdown destination that holds `before` and `after`
// around it; its parentheses are encoded too when they would not balance there.
std::string destination_path(std::string_view path, std::string_view before, std::string_view after) {
  std::string encoded = encode_note_link_path(path);
  if (closes_cleanly(std::string(before) + encoded + std::string(after))) return encoded;
  return encode_parentheses(encoded);
}

// The new raw destination of a Markdown link, or none when it stays. A title after the path
// and angle brackets around it are kept; the path itself is worked out as note_link_key
// reads it.
std::optional<std::string> markdown_edit(std::string_view raw, const LinkMapping& mapping) {
  const std::string_view destination = unicode::trim(raw);
  const std::optional<std::string> current = note_link_path(destination);
  if (!current) return std::nullopt;
  const std::optional<MovedTarget> moved = moved_target(*current, mapping, false);
  if (!moved || moved->markdown == *current) return std::nullopt;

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

  std::string before(word.substr(0, core_start));
  before.append(prefix);
  std::string after(suffix);
  after.append(word.substr(core_end));
  after.append(title);
  return before + destination_path(moved->markdown, before, after) + after;
}

// Whether `target` written between "[[" and the heading, alias or "]]" is read back whole as
// the target: no '#' (a heading), '|' (an alias), "]]" or a final ']' (an early close), "[["
// or a first '[' (another opening), "](" (a Markdown destination), line ends or control
// characters, and no white space at either end (targets are trimmed).
bool fits_wiki_link(std::string_view target) {
  if (target.empty() || unicode::trim(target).size() != target.size()) return false;
  if (target.front() == '[' || target.back() == ']') return false;
  for (const char c : target) {
    if (c == '#' || c == '|' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return target.find("[[") == std::string_view::npos && target.find("]]") == std::string_view::npos &&
         target.find("](") == std::string_view::npos;
}

// A target as it must be written so that the ".md" rule, which removes one final ".md",
// gives it back: a path whose own name ends in ".md" keeps the note's ".md" too.
std::string wiki_target_text(std::string_view path) {
  std::string text(path);
  if (strip_md_suffix(path).size() != path.size()) text += ".md";
  return text;
}

// The text of a Markdown link that stands for a wiki link: its alias, else what its target
// said. Brackets are left out, so the text can neither close the link early nor open one.
std::string markdown_link_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '[' && c != ']') out.push_back(c);
  }
  while (out.ends_with('\\')) out.pop_back();  // would escape the closing ']'
  return out;
}

// Where the rewriting of one text is in its search for '#' and in trimming target ends:
// wiki links that nest on a line share their end, so each is found once and the whole
// rewriting stays linear.
struct WikiScan {
  std::size_t hash = 0;  // the first '#' at or after the last start asked about
  bool hash_known = false;
  std::size_t shared_end = std::string_view::npos;
  std::size_t trimmed_end = 0;
};

// The first '#' at or after `from` in `text`, or npos.
std::size_t next_hash(std::string_view text, std::size_t from, WikiScan& scan) {
  if (!scan.hash_known || (scan.hash != std::string_view::npos && scan.hash < from)) {
    scan.hash = text.find('#', from);
    scan.hash_known = true;
  }
  return scan.hash;
}

// The edit of a wiki link, or none when it stays. The target is read whole first, as
// backlinks read it ("A#B" names the note A#B); only a target that names no note whole is
// read as a path and a heading ("Plan#Goals"), the heading kept.
std::optional<LinkEdit> wiki_edit(std::string_view text, const link_rewrite::LinkSpan& span,
                                  const LinkMapping& mapping, WikiScan& scan) {
  const std::string_view raw = text.substr(span.range.start, span.range.end - span.range.start);
  if (span.range.end != scan.shared_end) {
    scan.shared_end = span.range.end;
    scan.trimmed_end = span.range.start + unicode::trim_end(raw).size();
  }
  const std::size_t lead = raw.size() - unicode::trim_start(raw).size();
  const std::size_t start = span.range.start + lead;
  if (start >= scan.trimmed_end) return std::nullopt;  // blank
  const std::string_view target = text.substr(start, scan.trimmed_end - start);
  if (target.starts_with('#')) return std::nullopt;

  const std::size_t hash_at = next_hash(text, start, scan);
  const bool has_heading = hash_at < scan.trimmed_end;
  std::optional<MovedTarget> moved = moved_target(target, mapping, true);
  // Inside a moved folder, a target holding '#' is one note's whole name only when that note
  // is there now; otherwise it is a path and a heading.
  if (moved && has_heading && !mapping.is_note && !names_a_note(moved->target, mapping)) moved.reset();
  std::string_view heading;
  std::string_view path = target;
  if (!moved && has_heading) {
    path = target.substr(0, hash_at - start);
    moved = moved_target(path, mapping, true);
    if (moved && names_a_note(strip_md_suffix(target), mapping)) moved.reset();  // another note's link
    heading = target.substr(hash_at - start);
  }
  if (!moved) return std::nullopt;

  const std::string written = wiki_target_text(moved->target);
  if (fits_wiki_link(written)) return LinkEdit{span.range.start, span.range.end, written + std::string(heading)};
  // A link by name whose new name cannot stand in a wiki link may still name the note by
  // its path.
  if (moved->by_name) {
    const std::string by_path = wiki_target_text(strip_md_suffix(moved->rel));
    if (fits_wiki_link(by_path)) return LinkEdit{span.range.start, span.range.end, by_path + std::string(heading)};
  }
  // A note of the notes root linked by its name, moved into a folder whose path cannot stand
  // in a wiki link: its name still leads to it, so the link stays as it is.
  if (lowers_to_key(strip_md_suffix(path), name_key_of(moved->rel))) return std::nullopt;

  // The new path cannot stand in a wiki link: the whole link becomes a Markdown link, with
  // the alias, or else the target it would have had, as its text.
  const bool has_alias = span.range.end + 2 < span.link.end;
  const std::size_t alias_start = span.range.end + 1;
  const std::string shown = has_alias ? std::string(text.substr(alias_start, span.link.end - 2 - alias_start))
                                      : moved->target + std::string(heading);
  std::string anchor;
  if (!heading.empty()) anchor = "#" + encode_parentheses(encode_note_link_path(heading.substr(1)));
  std::string edited = "[" + markdown_link_text(shown) + "](";
  edited += destination_path(moved->rel, "", anchor);
  edited += anchor;
  edited += ")";
  return LinkEdit{span.link.start, span.link.end, std::move(edited)};
}

// Applies the edits from the end of the text backwards, as link_edit_less orders them. An
// edit reaching into a range an edit after it has already changed (wiki links nested on one
// line, or a wiki link and a Markdown destination interleaved in malformed text) is left
// out, so no byte is edited twice. The kept edits are then spliced in one pass.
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

LinkMapping make_link_mapping(std::string_view old_rel, std::string_view new_rel, const KeySet& name_keys,
                              const KeySet& note_keys, EntryKind kind) {
  const std::string old_path = normalize_rel(old_rel);
  LinkMapping mapping;
  mapping.is_note = kind == EntryKind::by_rel ? strip_md_suffix(old_rel).size() != old_rel.size()
                                              : kind == EntryKind::note;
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
  mapping.note_keys = note_keys;
  mapping.name_keys = name_keys;
  for (const KeySet* keys : {&note_keys, &name_keys}) {
    for (const std::string& key : *keys) mapping.longest_key = std::max(mapping.longest_key, key.size());
  }
  return mapping;
}

std::optional<std::string> rewrite_note_links(std::string_view text, const LinkMapping& mapping) {
  std::vector<LinkEdit> edits;
  WikiScan scan;
  for (const link_rewrite::LinkSpan& span : link_rewrite::scan_links(text)) {
    if (span.kind == link_rewrite::LinkKind::markdown) {
      const std::string_view raw = text.substr(span.range.start, span.range.end - span.range.start);
      if (std::optional<std::string> edited = markdown_edit(raw, mapping)) {
        edits.push_back({span.range.start, span.range.end, std::move(*edited)});
      }
    } else if (std::optional<LinkEdit> edit = wiki_edit(text, span, mapping, scan)) {
      edits.push_back(std::move(*edit));
    }
  }
  if (edits.empty()) return std::nullopt;
  return apply_edits(text, std::move(edits));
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
    found.note_keys.insert(note_key_of(rel));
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
  // What is at the new place says what moved: a folder may be named like a note.
  EntryKind kind = EntryKind::by_rel;
  if (const Result<fs::path> at = vault_store::resolve_rel(root, new_rel)) {
    const Result<platform::FileStatus> st = platform::status(*at, platform::Follow::yes);
    if (st && st->is_dir) kind = EntryKind::folder;
  }
  const LinkMapping mapping = make_link_mapping(old_rel, new_rel, walked->name_keys, walked->note_keys, kind);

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
