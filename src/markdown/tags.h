// Tags: the words a note is tagged with, in its front matter ("tags: [a, b]" or "tags:"
// followed by "- item" lines) and in its text ("#idea"), and the vault's tags counted.
//
// A tag is a non-empty lower-cased text without the '#'. In the text, a '#' opens a tag when
// a tag character (a Unicode letter or number, '-', '/' or '_') follows it and none comes
// right before it; fenced code is not read. Every call reads the notes afresh.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"

namespace tamsel {

// The note's tags without repeats, in the order they first appear: those of the front
// matter first, then those of the text (the front matter's lines included). Linear in the
// text's length.
std::vector<std::string> extract_tags(std::string_view text);

// Called with a note's rel and its tag list.
using TagAction = std::function<void(const std::string& rel, const std::vector<std::string>& tags)>;

// Calls the action for every note in `folder` (a folder of the vault's notes folder, given
// as a path) and below, in walk order, on the calling thread; the notes are read, once
// each, on several threads. A note that cannot be read or is not UTF-8 has no tags.
// InvalidPath when the folder is not within the notes folder.
Result<void> tags_walk(const std::filesystem::path& root, const std::filesystem::path& folder, const TagAction& action);

// Each tag of the vault with the number of notes carrying it, more notes first, equal
// counts by the tag's bytes.
Result<std::vector<TagCount>> count_tags(const std::filesystem::path& root);

// The rels, in byte order, of the notes carrying the tag, which is lower-cased and compared
// whole: "Work" finds the notes tagged work, "#work" finds none.
Result<std::vector<std::string>> find_notes_with_tag(const std::filesystem::path& root, std::string_view tag);

}  // namespace tamsel
