/*
 * Moves old to-do and bookmark lists from JSON files in ".tamsel" into ordinary notes, one note
 * per kind. For each kind the file is parsed, its records become Markdown list lines, the note is
 * created, and only then are the JSON files renamed out of the way. A run that fails between those
 * last two steps can therefore be repeated: the next one finds the note it would write and goes
 * straight to the renaming. A file that does not parse as valid records stays where it is and is
 * not reported as an error.
 */
#include "vault_setup/legacy.h"

#include <system_error>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/json_codec.h"
#include "records/json_text.h"
#include "base/unicode.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"

namespace tamsel::json {

// Absent members take their defaults; the required member is checked by the reader below,
// since a default must not stand in for it.
template <>
struct RecordTraits<legacy::LegacyTodo> {
  static constexpr std::string_view name = "LegacyTodo";
  static constexpr bool has_defaults = true;
  static constexpr auto fields =
      std::tuple{field("text", &legacy::LegacyTodo::text), field("done", &legacy::LegacyTodo::done),
                 field("tags", &legacy::LegacyTodo::tags)};
};

template <>
struct RecordTraits<legacy::LegacyBookmark> {
  static constexpr std::string_view name = "LegacyBookmark";
  static constexpr bool has_defaults = true;
  static constexpr auto fields =
      std::tuple{field("url", &legacy::LegacyBookmark::url), field("title", &legacy::LegacyBookmark::title),
                 field("tags", &legacy::LegacyBookmark::tags)};
};

}  // namespace tamsel::json

namespace tamsel::legacy {
namespace fs = std::filesystem;

namespace {

// All or nothing: one element that is not an object, lacks the required member or fails to decode
// rejects the whole text, so no record is dropped silently. An empty array is valid and gives an
// empty vector, which migrate_kind treats differently from nullopt.
template <class T>
std::optional<std::vector<T>> read_records(std::string_view text, std::string_view required) {
  const json::ReadResult<json::Node> doc = json::parse_text(text);
  if (!doc || doc->type != json::Type::Array) return std::nullopt;
  std::vector<T> out;
  out.reserve(doc->elements.size());
  for (const json::Node& element : doc->elements) {
    if (element.type != json::Type::Object) return std::nullopt;
    bool has_required = false;
    for (const json::Member& m : element.members) has_required = has_required || m.name == required;
    if (!has_required) return std::nullopt;
    json::ReadResult<T> record = json::Codec<T>::read(element);
    if (!record) return std::nullopt;
    out.push_back(std::move(*record));
  }
  return out;
}

// Tags keep their order and are added as they are: "a" and "b" append " #a #b".
void append_tags(std::string& line, const std::vector<std::string>& tags) {
  for (const std::string& tag : tags) {
    line += " #";
    line += tag;
  }
}

// One kind of legacy data: its files in ".tamsel", the title of its note, and how its
// text becomes note lines (none when the text does not hold valid records).
struct Kind {
  std::string_view file;
  // Only renamed together with `file`; its content is not read here, as the tags come from the
  // records themselves.
  std::string_view tags_file;
  std::string_view title;
  std::optional<std::vector<std::string>> (*lines_of)(std::string_view text);
};

std::optional<std::vector<std::string>> todo_lines(std::string_view text) {
  auto todos = read_legacy_todos(text);
  if (!todos) return std::nullopt;
  return format_legacy_todos(*todos);
}

std::optional<std::vector<std::string>> bookmark_lines(std::string_view text) {
  auto bookmarks = read_legacy_bookmarks(text);
  if (!bookmarks) return std::nullopt;
  return format_legacy_bookmarks(*bookmarks);
}

constexpr Kind kKinds[] = {
    {"todos.json", "todos_tags.json", "Todos", todo_lines},
    {"bookmarks.json", "bookmarks_tags.json", "Bookmarks", bookmark_lines},
};

// Links are followed, so a link to a regular file counts. A failed status call gives false, as for
// a missing file.
bool is_plain_file(const fs::path& path) {
  const auto st = platform::status(path, platform::Follow::yes);
  return st && st->is_regular;
}

// A note this migration wrote at an earlier opening whose setting aside then failed: one of
// the names the note would have been given ("{title}.md", "{title} 2.md", ... up to the
// first free one) holding exactly the text it would be given.
bool already_migrated(const fs::path& root, std::string_view title, std::string_view text) {
  const fs::path notes = root / "notes";
  const std::string stem = vault_store::sanitize_file_name(title);
  for (unsigned n = 1;; ++n) {
    const std::string name = n == 1 ? stem + ".md" : stem + " " + std::to_string(n) + ".md";
    const fs::path path = notes / name;
    if (!platform::entry_exists(path)) return false;
    if (!is_plain_file(path)) continue;
    const Result<std::string> present = platform::read_file(path);
    if (present && *present == text) return true;
  }
}

Result<void> write_note(const fs::path& root, std::string_view title, std::string_view text,
                        const platform::Clock& /*clock*/) {
  // The note appears whole or not at all, so a failed attempt leaves nothing in the way of
  // the next one.
  Result<std::string> rel = vault_store::vault_create_note(root, "", title, text);
  if (!rel) return fail(rel.error());
  return {};
}

Result<void> set_aside(const fs::path& path) {
  // A missing file is a success, so a kind without a tags file still completes.
  if (!is_plain_file(path)) return {};
  fs::path archived = path;
  archived += ".archived";
  std::error_code ec;
  fs::rename(path, archived, ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

Result<void> migrate_kind(const fs::path& root, const Kind& kind, const platform::Clock& clock) {
  const fs::path folder = root / ".tamsel";
  const fs::path file = folder / kind.file;
  if (!is_plain_file(file)) return {};
  const Result<std::string> text = platform::read_text_file(file);
  if (!text) return fail(text.error());
  const std::optional<std::vector<std::string>> lines = kind.lines_of(*text);
  // Returning before set_aside leaves the unreadable list under its own name, so its data stays
  // and the next run tries it again.
  if (!lines) return {};

  // An empty list creates no note, but its files are still set aside below.
  if (!lines->empty()) {
    std::string note = "# " + std::string(kind.title) + "\n\n";
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) note += '\n';
      note += (*lines)[i];
    }
    note += '\n';
    if (!already_migrated(root, kind.title, note)) {
      if (auto written = write_note(root, kind.title, note, clock); !written) return written;
    }
  }
  // The main file goes first. If the tags file then fails to move, later runs return early because
  // `file` is gone, and the tags file stays.
  if (auto moved = set_aside(file); !moved) return moved;
  return set_aside(folder / kind.tags_file);
}

}  // namespace

std::optional<std::vector<LegacyTodo>> read_legacy_todos(std::string_view text) {
  return read_records<LegacyTodo>(text, "text");
}

std::optional<std::vector<LegacyBookmark>> read_legacy_bookmarks(std::string_view text) {
  return read_records<LegacyBookmark>(text, "url");
}

// A finished to-do " buy milk " with the tag "home" becomes "- [x] buy milk #home".
std::vector<std::string> format_legacy_todos(const std::vector<LegacyTodo>& todos) {
  std::vector<std::string> lines;
  lines.reserve(todos.size());
  for (const LegacyTodo& todo : todos) {
    std::string line = todo.done ? "- [x] " : "- [ ] ";
    line += unicode::trim(todo.text);
    append_tags(line, todo.tags);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> format_legacy_bookmarks(const std::vector<LegacyBookmark>& bookmarks) {
  std::vector<std::string> lines;
  lines.reserve(bookmarks.size());
  for (const LegacyBookmark& bookmark : bookmarks) {
    const std::string_view title = unicode::trim(bookmark.title);
    std::string line = "- [";
    // A title that is blank after trimming would leave a link with no visible text, so the URL is
    // its label: url "u" with title "  " gives "- [u](u)".
    line += title.empty() ? std::string_view(bookmark.url) : title;
    line += "](";
    line += bookmark.url;
    line += ')';
    append_tags(line, bookmark.tags);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The first failure ends the run, so bookmarks are not tried after the to-dos failed. A kind that
// was completed earlier has no source file left and is passed over next time.
Result<void> migrate_legacy_data(const fs::path& root, const platform::Clock& clock) {
  for (const Kind& kind : kKinds) {
    if (auto migrated = migrate_kind(root, kind, clock); !migrated) return migrated;
  }
  return {};
}

}  // namespace tamsel::legacy
