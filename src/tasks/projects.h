// Projects: folders of notes whose tasks form one board.
//
// A folder inside the notes folder is a project when it holds a regular file named
// ".tamsel-project". Projects are found, counted and listed by walking the notes folder on
// every call (nothing is cached); a project's issues are those of its own notes, without
// those of projects nested in it. New tasks go to the project's task note ("Backlog.md" when
// present, else "Tasks.md", created when missing), and a note for one issue goes to its
// "issues" folder.
//
// Walks list each folder's entries without names beginning with "." or holding "\",
// sorted by lower-cased name; within a folder the notes' issues come before those of its
// sub-folders. Folders reached through links are walked, except a link back into the
// walk's own path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"
#include "records/enums.h"

namespace tamsel {

inline constexpr std::string_view kProjectMarker = ".tamsel-project";

// The path of an existing folder below the notes folder. InvalidInput "the notes root
// cannot be a project" for the notes folder itself; NotFound with the rel when there is no
// folder there.
Result<std::filesystem::path> project_dir(const std::filesystem::path& root, std::string_view rel);

// Marks (writes an empty marker) or unmarks (deletes it) a folder; already so is no error.
Result<void> set_project_marker(const std::filesystem::path& root, std::string_view rel, bool on);

// Every project of the vault, each before the projects nested in it, siblings by name.
Result<std::vector<ProjectSummary>> find_projects(const std::filesystem::path& root);

// The issues of one project (NotFound when the folder holds no marker).
Result<std::vector<Issue>> collect_project_issues(const std::filesystem::path& root, std::string_view rel);

// The issues of every note of the vault, in projects or not.
Result<std::vector<Issue>> collect_vault_issues(const std::filesystem::path& root);

// Appends the issues of the notes under `folder` to `out`. With `stop` set, a folder below
// the starting one (`top` marks the start) that is a project of its own is skipped. Only a
// path that cannot be made into a rel is an error.
Result<void> collect_issues_walk(const std::filesystem::path& root, const std::filesystem::path& folder, bool top,
                                 bool stop, std::vector<Issue>& out);

// The open issue to work on next: doing before todo, then by priority (none last), then by
// due date (none last); the first of equals.
std::optional<Issue> pick_next_issue(const std::vector<Issue>& issues);

// The note new tasks of a project go to: "Backlog.md" when it is a file, else "Tasks.md".
std::filesystem::path project_task_note(const std::filesystem::path& project_folder);

// Appends "- [ ] {text} ◷{now}" (with the status's checkbox and stamps) to the project's
// task note; gives that note's rel.
Result<std::string> append_issue_line(const std::filesystem::path& root, std::string_view project,
                                      std::string_view text, IssueStatus status, const platform::Clock& clock);

// Creates "issues/{title}.md" (under a unique name) in the project holding "# {title}" and
// the body; gives the new note's rel.
Result<std::string> new_issue_note(const std::filesystem::path& root, std::string_view project,
                                   std::string_view title, std::optional<std::string_view> body,
                                   const platform::Clock& clock);

}  // namespace tamsel
