// The guide notes a new vault starts with: a welcome note, a playground, six short guides
// and an example project with its task list, in English or Chinese.
//
// They are ordinary notes, written once; the user edits or deletes them like any other.
// The texts are kept under resources/guide/ (guide_resources.h) with Mac key symbols and
// "Finder" (访达) and note links written as "](note:{rel})"; writing turns them into Windows
// key names (Ctrl, Alt, Shift), the name "the file manager" (文件管理器) and
// percent-encoded link paths relative to the notes folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::guide {

struct GuideNote {
  std::string_view rel;   // where the note is written, relative to the notes folder
  std::string_view text;  // the stored text, before render_guide_text (static storage)
};

// The nine guide notes of a language, in the order they are written.
std::vector<GuideNote> guide_notes(bool chinese);
// The folder of the example project, relative to the notes folder.
std::string_view example_project_folder(bool chinese);

// The text written for a stored text: note links encoded, key symbols named, the file
// manager named as on Windows.
std::string render_guide_text(std::string_view stored);

// Writes each guide note at whose path nothing exists yet (creating its folders), then the
// example project's marker ".tamsel-project" when missing. Io at the first failure; what
// was written before it stays.
Result<void> write_guide_notes(const std::filesystem::path& root, bool chinese);

}  // namespace tamsel::guide
