// Migration of the to-dos and bookmarks that earlier versions kept as JSON in the vault's
// ".tamsel" folder ("todos.json", "bookmarks.json") into ordinary notes.
//
// Each readable file with records becomes one note ("Todos", "Bookmarks", under the next
// free name) of task or link lines; then the file and its tags file are set aside as
// "{name}.archived", so the next opening finds nothing to do. A file that does not hold
// valid records is left in place without a word. When setting a file aside failed after
// its note was written, the next opening finds that note (same name pattern, same text)
// and only sets the file aside, instead of writing the note a second time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"

namespace tamsel::legacy {

struct LegacyTodo {
  std::string text;
  bool done = false;
  std::vector<std::string> tags;
  friend bool operator==(const LegacyTodo&, const LegacyTodo&) = default;
};

struct LegacyBookmark {
  std::string url;
  std::string title;
  std::vector<std::string> tags;
  friend bool operator==(const LegacyBookmark&, const LegacyBookmark&) = default;
};

// The records of a legacy file's text, or none when it is not one JSON array of objects
// with the required member ("text", "url"), each member of its type (null refused),
// none given twice. One bad element spoils the whole file.
std::optional<std::vector<LegacyTodo>> read_legacy_todos(std::string_view text);
std::optional<std::vector<LegacyBookmark>> read_legacy_bookmarks(std::string_view text);

// One line per record: "- [x] text #tag" / "- [ ] text #tag"; "- [label](url) #tag" with
// the title as label, or the url when the title is blank.
std::vector<std::string> format_legacy_todos(const std::vector<LegacyTodo>& todos);
std::vector<std::string> format_legacy_bookmarks(const std::vector<LegacyBookmark>& bookmarks);

// Migrates the to-dos, then the bookmarks. Fails with the error of the first failing step
// (Io for a legacy file that cannot be read as UTF-8 or a rename that fails; what note
// creation and writing report); the steps done before it stay done, but a note created
// empty whose text could not be written is removed again.
Result<void> migrate_legacy_data(const std::filesystem::path& root, const platform::Clock& clock);

}  // namespace tamsel::legacy
