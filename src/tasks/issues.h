// Task lines as issues, and the edits that change them in place.
//
// A task line is a Markdown list item with a checkbox ("- [ ] text"); its words carry a
// priority, time stamps, the agent that claimed it, who finished it, a due date and tags.
// parse_issues turns a note's text into Issue records with their nesting and the plain list
// items written under them. Everything down to parse_issues is a pure function of its input.
//
// The edits (status, priority, text, decision) read the note, check that the addressed line
// still holds the task text the caller saw ("task no longer exists" otherwise), rewrite as
// little as they can and write the note back through the vault store, which keeps the
// previous text as a history snapshot. An edit that fails writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "records/analysis_records.h"
#include "records/enums.h"
#include "vault_store/notes.h"

namespace tamsel {

// --- Task lines ------------------------------------------------------------------------

// A line that passed the task-line test. `text` views into the line passed in.
struct TaskLine {
  IssueStatus status = IssueStatus::Todo;
  std::string_view text;     // the rest after the checkbox and one space, trimmed
  std::size_t indent = 0;    // width of the leading white space, in bytes
  std::size_t checkbox = 0;  // byte position of the three checkbox bytes (indent + 2)
};

// Indentation, one of "-", "*", "+", a space, a checkbox ("[ ]", "[/]", "[x]", "[X]",
// "[-]"), a space and a non-blank text; otherwise none.
std::optional<TaskLine> parse_task_line(std::string_view line);

// A list item, with or without a checkbox: indentation followed by "- ", "* " or "+ ".
struct ListItemPrefix {
  std::size_t indent = 0;
  std::string_view rest;  // everything after the two marker bytes
};
std::optional<ListItemPrefix> list_item_prefix(std::string_view line);

// Width in bytes of the line's leading white space.
std::size_t indentation_width(std::string_view line);

// --- Words of a task text ----------------------------------------------------------------

struct IssueWords {
  std::string title;
  std::vector<std::string> tags;
  std::optional<std::string> due;
  std::optional<std::string> agent;
  std::optional<std::string> doneBy;
  std::optional<std::string> created;
  std::optional<std::string> closed;
  std::optional<Priority> priority;
  friend bool operator==(const IssueWords&, const IssueWords&) = default;
};

IssueWords parse_issue_text(std::string_view text);

// "!urgent", "!high", "!medium" or "!med", "!low", in any case.
std::optional<Priority> parse_priority(std::string_view word);

enum class StampKind : std::uint8_t { Created, Done, Canceled };
struct Stamp {
  StampKind kind = StampKind::Created;
  std::string_view date;  // YYYY-MM-DD or YYYY-MM-DDTHH:MM, without the mark
};
// A whole word made of "◷", "✓" or "✗" and a date.
std::optional<Stamp> status_stamp(std::string_view word);
// "+name": the name.
std::optional<std::string_view> claim_token(std::string_view word);
// "✓by:name": the name.
std::optional<std::string_view> done_by_token(std::string_view word);

// --- Issues of a note ----------------------------------------------------------------------

// The issues of a note's text in line order (lines cut at "\n", a text ending in "\n"
// having a final empty line). Fenced code is skipped; a heading or a line at the margin
// ends every nesting; blank lines do not.
std::vector<Issue> parse_issues(std::string_view rel, std::string_view text);
// The same issues appended to `out`, whose earlier issues they never nest under.
void append_issues(std::string_view rel, std::string_view text, std::vector<Issue>& out);
// How many lines of the text pass the task-line test: at least as many as its issues.
std::size_t count_task_lines(std::string_view text);

// The end (exclusive) of the block of the issue on line `line`: the following lines that
// are not blank and are indented deeper than that line. `line` must be inside `lines`.
std::size_t issue_block_end(const std::vector<std::string>& lines, std::size_t line);

// The local time "%Y-%m-%dT%H:%M" that the system writes into stamps.
std::string issue_time_now(const platform::Clock& clock);

// --- Edits ---------------------------------------------------------------------------------

// The note's lines cut at every "\n" (a final "\n" leaves an empty last line; "\r" stays
// on its line); joined with "\n" they give every untouched byte back.
Result<std::vector<std::string>> read_note_lines(const std::filesystem::path& root, std::string_view rel);

// Changes a note line by line under the vault's write lock (vault_store::vault_edit_note):
// `edit` is handed the lines the note holds now, changes them and says whether they are to
// be written (false: nothing is written), or refuses the change with an error. Every edit
// below makes its checks on those lines, so it acts on the note as it is when it writes.
using LinesEdit = std::function<Result<bool>(std::vector<std::string>& lines)>;
Result<void> edit_note_lines(const std::filesystem::path& root, std::string_view rel, const LinesEdit& edit,
                             const vault_store::WriteOrigin& origin, const platform::Clock& clock);

// The check every edit makes before it acts: `line` lies inside the note, holds a task
// line, and its task text equals `expected` byte for byte. Otherwise InvalidInput "task
// no longer exists". The TaskLine views into lines[line].
Result<TaskLine> check_issue_line(const std::vector<std::string>& lines, std::uint64_t line,
                                  std::string_view expected);

// Sets the checkbox and adjusts the stamps, done-by word and claim for the new status.
Result<void> update_issue_status(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                 std::string_view expected, IssueStatus status, const vault_store::WriteOrigin& origin,
                                 const platform::Clock& clock);
// Removes every priority word and appends the new one (none clears it).
Result<void> update_issue_priority(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                   std::string_view expected, std::optional<Priority> priority, const vault_store::WriteOrigin& origin,
                                   const platform::Clock& clock);
// Replaces the whole task text. Written without a distinct snapshot.
Result<void> update_issue_text(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                               std::string_view expected, std::string_view new_text,
                               const platform::Clock& clock);
// Adds a one-line note after the issue's block. Written with a distinct snapshot.
Result<void> add_issue_decision(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                std::string_view expected, std::string_view decision,
                                const vault_store::WriteOrigin& origin, const platform::Clock& clock);

// The text part of a new task line: the trimmed text and a created stamp, plus a done or
// canceled stamp of the same minute for those statuses.
std::string format_new_issue_line(std::string_view text, IssueStatus status, const platform::Clock& clock);

// The checkbox the edits write for a status: "[ ]", "[/]", "[x]", "[-]".
std::string_view checkbox_of(IssueStatus status);

}  // namespace tamsel
