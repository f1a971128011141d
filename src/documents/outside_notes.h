// The file work on Markdown files outside any vault ("outside notes"), once the caller has
// made sure the user brought the file in (shell/app_state.h keeps that set):
//
// - canonical_markdown_file: the one check of a path the page names: the file on disk with
//   every link followed, a regular file, named .md or .markdown;
// - reading, replacing (atomically: a failed write leaves the old text), renaming within
//   its folder without ever replacing another file, trashing, exporting a copy;
// - outside_link_target: where a link written in an outside note leads on disk;
// - the list of the files the user brought in, kept across runs in the per-user folder, so
//   that the page can reopen them after a restart and nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::documents {

inline constexpr std::string_view kOnlyMarkdownText = "only .md and .markdown files can be opened";
// The per-user file that keeps the outside notes the user brought in.
inline constexpr const char* kOutsideNotesFileName = "outside-notes.json";
// How many of the newest entries that file keeps.
inline constexpr std::size_t kMaxKnownOutsideNotes = 1000;

// True for the extensions "md" and "markdown" in any ASCII letter case.
bool has_markdown_extension(const std::filesystem::path& path);

// The canonical path of a Markdown file: NotFound with `given` as written when it cannot be
// resolved; InvalidPath with the canonical path when it is not a regular file; InvalidInput
// kOnlyMarkdownText when its (resolved) name is not .md or .markdown.
Result<std::filesystem::path> canonical_markdown_file(const std::filesystem::path& given);

// The whole file as UTF-8 text; Io on failure, also for text that is not UTF-8.
Result<std::string> read_outside_note(const std::filesystem::path& file);

// Replaces the file's content through a temporary file in its folder, flushed and renamed
// over it with the file's permission bits kept: a write that fails (disk full, a size
// limit) leaves the old text byte for byte. Io on failure.
Result<void> write_outside_note(const std::filesystem::path& file, std::string_view content);

// Renames `current` (canonical) within its folder to sanitize_file_name(`name`) with the
// present extension as written ("md" when it has none). The same name answers `current`
// unchanged; a taken name is followed by " 2", " 3", ... before the dot. The rename never
// replaces a file, even one that appears meanwhile: that name counts as taken then. A name
// that differs only in letter case from `current`, on a file system that folds case, is
// the file itself and renames it. InvalidPath with the path when it has no folder; Io when
// the rename or the new path's resolution fails. Answers the new canonical path.
Result<std::filesystem::path> rename_outside_note(const std::filesystem::path& current, std::string_view name);

// Where a link `href` written in the note `note` leads: none for an in-page anchor ("#…"),
// a blank target, or a URL of another scheme than "file"; otherwise the local path the
// resolved file URL names (percent escapes decoded, query and fragment dropped).
// InvalidPath with the note's path when it cannot be made a URL, with the URL reader's text
// when `href` does not parse, and with the URL when it names no local file (a host other
// than "localhost").
Result<std::optional<std::filesystem::path>> outside_link_target(const std::filesystem::path& note,
                                                                 std::string_view href);

// The name an export of `note` proposes: its file name, or "note.md" without one.
std::string export_proposed_name(const std::filesystem::path& note);

// Writes an exported copy to `target` (created or replaced atomically). Io on failure.
Result<void> write_export(const std::filesystem::path& target, std::string_view content);

// The outside notes kept in `folder` (the per-user folder), oldest first; empty when the
// file is missing or not a JSON array of strings.
std::vector<std::string> load_known_outside_notes(const std::filesystem::path& folder);
// Replaces that file with `paths` (the newest kMaxKnownOutsideNotes kept), written
// atomically and private to the user; the folder is made when missing. Io on failure.
Result<void> save_known_outside_notes(const std::filesystem::path& folder, std::vector<std::string> paths);

}  // namespace tamsel::documents
