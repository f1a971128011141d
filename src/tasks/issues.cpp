/*
 * Turns Markdown task lines into issues and edits those lines in place. For reading, append_issues
 * walks a note, parse_task_line finds the checkbox and the text, and parse_issue_text sorts the
 * words into title, priority, stamps, names and tags. The edits go through edit_note_lines, and
 * their lambdas begin with check_issue_line, so a line that moved or changed since the caller read
 * it is refused and nothing is written. Parsed words and texts are mostly views into the line, so
 * an edit must build its new text before it overwrites that line.
 */
#include "tasks/issues.h"

#include <ctime>

#include "platform/local_time.h"
#include "markdown/sections.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/notes.h"

namespace tamsel {
namespace {

constexpr std::string_view kCreatedMark = "\u25F7";  // ◷
constexpr std::string_view kDoneMark = "\u2713";     // ✓
constexpr std::string_view kCanceledMark = "\u2717"; // ✗
// Begins with the done mark, but the two kinds of word cannot be confused: what follows the mark
// here is "by:", which is_stamp_date rejects.
constexpr std::string_view kDoneByPrefix = "\u2713by:";

// YYYY-MM-DD or YYYY-MM-DDTHH:MM with ASCII digits; the values are not checked.
bool is_day(std::string_view s) {
  // The length check comes first so that the indexes below are in range. A word such as
  // "9999-99-99" passes.
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : !text::is_ascii_digit(s[i])) return false;
  }
  return true;
}

bool is_stamp_date(std::string_view s) {
  if (s.size() == 10) return is_day(s);
  // The 16 characters are a day (0 to 9), "T" at 10, two digits, ":" at 13 and two digits. The
  // hour and minute are not range-checked either.
  if (s.size() != 16 || !is_day(s.substr(0, 10)) || s[10] != 'T' || s[13] != ':') return false;
  return text::is_ascii_digit(s[11]) && text::is_ascii_digit(s[12]) && text::is_ascii_digit(s[14]) && text::is_ascii_digit(s[15]);
}

// Letters and digits in the wide sense names and tags use: alphabetic or numeric.
bool is_letter_or_digit(char32_t cp) { return unicode::is_alphabetic(cp) || unicode::is_numeric(cp); }
bool is_name_char(char32_t cp) { return is_letter_or_digit(cp) || cp == '-' || cp == '/' || cp == '_'; }

// A letter, then letters, digits, "-", "/" or "_".
bool is_agent_name(std::string_view s) {
  if (s.empty()) return false;
  std::size_t pos = 0;
  // Requiring a letter first keeps a word like "+1" in the title, while "+ana" is a claim.
  if (!unicode::is_alphabetic(unicode::decode_next(s, pos))) return false;
  while (pos < s.size()) {
    if (!is_name_char(unicode::decode_next(s, pos))) return false;
  }
  return true;
}

// The tag of a "#" word, lower-cased, or none when the word is a title word: the rest
// after "#" without its trailing characters that are neither letters nor digits, made only
// of letters, digits, "-", "/" and "_".
std::optional<std::string> tag_of(std::string_view word) {
  if (word.empty() || word[0] != '#') return std::nullopt;
  const std::string_view rest = word.substr(1);
  // decode_next has already moved `pos` past the character, so `keep` is an exclusive end in
  // bytes. "#ui-kit," keeps 6 bytes and gives "ui-kit"; "#--" keeps 0 and is no tag; "#a.b" keeps
  // the dot in its core and is rejected below.
  std::size_t keep = 0;  // the end of the last letter or digit
  for (std::size_t pos = 0; pos < rest.size();) {
    if (is_letter_or_digit(unicode::decode_next(rest, pos))) keep = pos;
  }
  const std::string_view core = rest.substr(0, keep);
  if (core.empty()) return std::nullopt;
  for (std::size_t pos = 0; pos < core.size();) {
    if (!is_name_char(unicode::decode_next(core, pos))) return std::nullopt;
  }
  return unicode::to_lower(core);
}

bool is_fence(std::string_view t) { return t.starts_with("```") || t.starts_with("~~~"); }

// 1 to 6 "#" at the very start of the line, then a space.
bool is_atx_heading_start(std::string_view line) {
  // Counting stops at 7, enough to tell six "#" from too many. An indented heading does not count,
  // nor does a bare "#" with nothing after it.
  std::size_t n = 0;
  while (n < line.size() && n < 7 && line[n] == '#') ++n;
  return n >= 1 && n <= 6 && n < line.size() && line[n] == ' ';
}

// Words are joined by single spaces, so "a  b" comes back as "a b". An edit that rebuilds its text
// this way also evens out the spacing, and then sees a changed text even if no word changed.
std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string_view priority_word(Priority p) {
  switch (p) {
    case Priority::Urgent: return "!urgent";
    case Priority::High: return "!high";
    case Priority::Medium: return "!medium";
    case Priority::Low: return "!low";
  }
  return "!low";
}

std::string_view stamp_mark(StampKind kind) {
  switch (kind) {
    case StampKind::Created: return kCreatedMark;
    case StampKind::Done: return kDoneMark;
    case StampKind::Canceled: return kCanceledMark;
  }
  return kCreatedMark;
}

bool ends_with_cr(std::string_view line) { return !line.empty() && line.back() == '\r'; }

// The line up to the checkbox, `box`, a space, the text, and the old line's "\r".
std::string rebuild_task_line(std::string_view old_line, const TaskLine& task, std::string_view box,
                              std::string_view text) {
  // The part before the checkbox holds the indentation, the bullet and its space: for "  * [x] a"
  // the checkbox is at 4 and "  * " is kept. The result is a new string, so callers may assign it
  // to the very line the arguments point into.
  std::string out(old_line.substr(0, task.checkbox));
  out += box;
  out += ' ';
  out += text;
  if (ends_with_cr(old_line)) out += '\r';
  return out;
}

}  // namespace

// --- Task lines ------------------------------------------------------------------------

std::size_t indentation_width(std::string_view line) { return line.size() - unicode::trim_start(line).size(); }

// For "  - [x] Ship" this gives Done, "Ship", indent 2 and checkbox 4. The indent counts bytes of
// leading white space, so a tab counts as 1. The text is a view into `line` and lasts only as long
// as that line is unchanged.
std::optional<TaskLine> parse_task_line(std::string_view line) {
  const std::size_t indent = indentation_width(line);
  const std::string_view rest = line.substr(indent);
  // Six characters are the bullet, a space, the box and a space; with fewer, the fixed indexes
  // below would run past the end.
  if (rest.size() < 6) return std::nullopt;
  if ((rest[0] != '-' && rest[0] != '*' && rest[0] != '+') || rest[1] != ' ') return std::nullopt;
  if (rest[2] != '[' || rest[4] != ']' || rest[5] != ' ') return std::nullopt;
  IssueStatus status;
  switch (rest[3]) {
    case ' ': status = IssueStatus::Todo; break;
    case '/': status = IssueStatus::Doing; break;
    case 'x':
    case 'X': status = IssueStatus::Done; break;
    case '-': status = IssueStatus::Canceled; break;
    default: return std::nullopt;
  }
  const std::string_view text = unicode::trim(rest.substr(6));
  // A checkbox with nothing after it is not a task. append_issues then treats the line as an
  // ordinary list item.
  if (text.empty()) return std::nullopt;
  return TaskLine{status, text, indent, indent + 2};
}

// Task lines match as well, so a caller that tells the two apart must try parse_task_line first.
// `rest` is not trimmed.
std::optional<ListItemPrefix> list_item_prefix(std::string_view line) {
  const std::size_t indent = indentation_width(line);
  const std::string_view rest = line.substr(indent);
  if (rest.size() < 2 || (rest[0] != '-' && rest[0] != '*' && rest[0] != '+') || rest[1] != ' ') {
    return std::nullopt;
  }
  return ListItemPrefix{indent, rest.substr(2)};
}

// --- Words -----------------------------------------------------------------------------

std::optional<Priority> parse_priority(std::string_view word) {
  if (word.empty() || word[0] != '!') return std::nullopt;  // lower-casing never makes a "!"
  // The whole word must match, in any case: "!HIGH" counts, "!high," stays in the title.
  const std::string lower = unicode::to_lower(word);
  if (lower == "!urgent") return Priority::Urgent;
  if (lower == "!high") return Priority::High;
  if (lower == "!medium" || lower == "!med") return Priority::Medium;
  if (lower == "!low") return Priority::Low;
  return std::nullopt;
}

std::optional<Stamp> status_stamp(std::string_view word) {
  for (StampKind kind : {StampKind::Created, StampKind::Done, StampKind::Canceled}) {
    const std::string_view mark = stamp_mark(kind);
    if (word.starts_with(mark) && is_stamp_date(word.substr(mark.size()))) {
      // The date is a view into `word`, so the word's text must outlive the stamp.
      return Stamp{kind, word.substr(mark.size())};
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> claim_token(std::string_view word) {
  if (word.empty() || word[0] != '+' || !is_agent_name(word.substr(1))) return std::nullopt;
  return word.substr(1);
}

std::optional<std::string_view> done_by_token(std::string_view word) {
  if (!word.starts_with(kDoneByPrefix)) return std::nullopt;
  const std::string_view name = word.substr(kDoneByPrefix.size());
  if (!is_agent_name(name)) return std::nullopt;
  return name;
}

IssueWords parse_issue_text(std::string_view text) {
  IssueWords out;
  std::vector<std::string_view> title;
  // The first word of each kind sets its field; later ones are ignored but still kept out of the
  // title. "Fix !high #ui, +ana !low" gives title "Fix", priority High, tag "ui" and agent "ana".
  // Tags are the exception: they are all collected, repeats included.
  for (std::string_view word : unicode::split_white_space(text)) {
    if (auto p = parse_priority(word)) {
      if (!out.priority) out.priority = *p;
    } else if (auto stamp = status_stamp(word)) {
      // Done and canceled stamps share one field, so whichever comes first in the text is the
      // closing time.
      auto& slot = stamp->kind == StampKind::Created ? out.created : out.closed;
      if (!slot) slot = std::string(stamp->date);
    } else if (auto agent = claim_token(word)) {
      if (!out.agent) out.agent = std::string(*agent);
    } else if (auto by = done_by_token(word)) {
      if (!out.doneBy) out.doneBy = std::string(*by);
    } else if (word.size() == 11 && word[0] == '@' && is_day(word.substr(1))) {
      // Exactly "@" and a day; with a time added, the word goes to the title.
      if (!out.due) out.due = std::string(word.substr(1));
    } else if (auto tag = tag_of(word)) {
      out.tags.push_back(std::move(*tag));
    } else {
      title.push_back(word);
    }
  }
  out.title = join_words(title);
  return out;
}

// --- Issues of a note --------------------------------------------------------------------

std::vector<Issue> parse_issues(std::string_view rel, std::string_view text) {
  std::vector<Issue> result;
  append_issues(rel, text, result);
  return result;
}

// Keeps a stack of the tasks the current line may be nested in, by indentation. With A at 0, B at
// 2, a note at 4 and a note at 2, the first note goes to B; the second pops B and goes to A.
// `result` may already hold issues of other notes: the stack starts empty, so those are not
// touched.
void append_issues(std::string_view rel, std::string_view text, std::vector<Issue>& result) {
  struct Open {
    std::size_t width;
    // An index and not a pointer, because push_back on `result` can move the issues in memory.
    std::size_t index;
  };
  std::vector<Open> stack;
  bool fenced = false;
  const std::vector<std::string_view> lines = text::split_at_newlines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::string_view t = unicode::trim_start(line);
    // Checked before anything else, so tasks inside a code fence are skipped. A fence that is
    // never closed hides the rest of the note.
    if (is_fence(t)) {
      fenced = !fenced;
      continue;
    }
    // A blank line leaves the stack alone, so an indented note after it still belongs to the task
    // above. issue_block_end differs: it ends the block at the blank line.
    if (t.empty() || fenced) continue;
    if (is_atx_heading_start(line)) {
      stack.clear();
      continue;
    }
    // Popping every entry at least as wide leaves only the tasks this one is nested in. A sibling
    // at the same indent is popped too.
    if (auto task = parse_task_line(line)) {
      while (!stack.empty() && stack.back().width >= task->indent) stack.pop_back();
      IssueWords words = parse_issue_text(task->text);
      Issue issue;
      issue.rel = std::string(rel);
      // Counted from 0 over all lines of the note, which is the numbering check_issue_line expects
      // back.
      issue.line = n;
      issue.text = std::string(task->text);
      issue.title = std::move(words.title);
      issue.status = task->status;
      issue.priority = words.priority;
      issue.due = std::move(words.due);
      issue.tags = std::move(words.tags);
      issue.agent = std::move(words.agent);
      issue.doneBy = std::move(words.doneBy);
      issue.created = std::move(words.created);
      issue.closed = std::move(words.closed);
      // Taken after the pops and before this task is pushed, so a top-level task gets 0.
      issue.depth = stack.size();
      result.push_back(std::move(issue));
      stack.push_back({task->indent, result.size() - 1});
      continue;
    }
    // Plain items are not pushed, so an item nested under a note is recorded for the same task as
    // the note. An item at the margin empties the stack and is dropped.
    if (auto item = list_item_prefix(line)) {
      while (!stack.empty() && stack.back().width >= item->indent) stack.pop_back();
      if (!stack.empty()) {
        const std::string_view note = unicode::trim(item->rest);
        if (!note.empty()) result[stack.back().index].notes.emplace_back(note);
      }
      continue;
    }
    // Indented text that is no list item passes without effect: it is not recorded as a note and
    // does not end the nesting.
    if (t.size() == line.size()) stack.clear();  // a line at the margin ends all nesting
  }
}

// Looks at each line alone, without regard to fences, so the count can be higher than the number
// of issues append_issues finds.
std::size_t count_task_lines(std::string_view text) {
  std::size_t count = 0;
  for (std::string_view line : text::split_at_newlines(text)) {
    if (parse_task_line(line)) ++count;
  }
  return count;
}

std::size_t issue_block_end(const std::vector<std::string>& lines, std::size_t line) {
  const std::size_t width = indentation_width(lines[line]);
  std::size_t end = line + 1;
  while (end < lines.size() && !unicode::is_blank(lines[end]) && indentation_width(lines[end]) > width) ++end;
  return end;
}

// Local time to the minute, in the 16-character form is_stamp_date accepts, so that a written
// stamp is recognised when the line is parsed again.
std::string issue_time_now(const platform::Clock& clock) {
  // A clock the calendar cannot express leaves the stamp empty rather than inventing a day.
  return platform::format_local_time(clock.now_ms(), "%Y-%m-%dT%H:%M").value_or(std::string());
}

// --- Edits -----------------------------------------------------------------------------

std::string_view checkbox_of(IssueStatus status) {
  switch (status) {
    case IssueStatus::Todo: return "[ ]";
    case IssueStatus::Doing: return "[/]";
    case IssueStatus::Done: return "[x]";
    case IssueStatus::Canceled: return "[-]";
  }
  return "[ ]";
}

namespace {

// Copies the lines so they can be edited and outlive the note text. A "\r" stays at the end of its
// line, and a final newline shows up as an empty last line, so joining with "\n" gives back the
// same text.
std::vector<std::string> lines_of(std::string_view note) {
  std::vector<std::string> lines;
  for (std::string_view line : text::split_at_newlines(note)) lines.emplace_back(line);
  return lines;
}

}  // namespace

Result<std::vector<std::string>> read_note_lines(const std::filesystem::path& root, std::string_view rel) {
  auto text = vault_store::vault_read_note(root, rel);
  if (!text) return fail(text.error());
  return lines_of(*text);
}

// The edit works on its own copy of the lines, and the text is joined only after it returned true.
// An edit that fails halfway therefore leaves no trace in the note.
Result<void> edit_note_lines(const std::filesystem::path& root, std::string_view rel, const LinesEdit& edit,
                             const vault_store::WriteOrigin& origin, const platform::Clock& clock) {
  return vault_store::vault_edit_note(
      root, rel,
      [&edit](std::string_view current) -> Result<std::optional<std::string>> {
        std::vector<std::string> lines = lines_of(current);
        Result<bool> changed = edit(lines);
        if (!changed) return fail(changed.error());
        if (!*changed) return std::nullopt;
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (i > 0) text += '\n';
          text += lines[i];
        }
        return text;
      },
      origin, clock);
}

Result<TaskLine> check_issue_line(const std::vector<std::string>& lines, std::uint64_t line,
                                  std::string_view expected) {
  if (line < lines.size()) {
    auto task = parse_task_line(lines[line]);
    // `expected` is compared with the full trimmed text, including priority, stamps and tags, not
    // with the title. The status is not compared, so a line whose box alone was changed still
    // matches. The returned text is a view into `lines[line]`.
    if (task && task->text == expected) return *task;
  }
  return fail(AppError::invalid_input("task no longer exists"));
}

Result<void> update_issue_status(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                 std::string_view expected, IssueStatus status, const vault_store::WriteOrigin& origin,
                                 const platform::Clock& clock) {
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto task = check_issue_line(lines, line, expected);
        if (!task) return fail(task.error());

        const std::vector<std::string_view> words = unicode::split_white_space(task->text);
        const bool closing = status == IssueStatus::Done || status == IssueStatus::Canceled;
        const StampKind closing_kind = status == IssueStatus::Done ? StampKind::Done : StampKind::Canceled;

        std::optional<std::string_view> done_by;
        std::optional<std::string_view> reused_stamp;
        std::vector<std::string_view> kept;
        for (std::string_view word : words) {
          const auto claim = claim_token(word);
          const auto by = done_by_token(word);
          // Must come before the lines that drop the word, or the name would be lost. The first
          // claim or done-by word in the text supplies it.
          if (status == IssueStatus::Done && !done_by && (claim || by)) done_by = claim ? *claim : *by;
          if (auto stamp = status_stamp(word)) {
            // Keeping a stamp of the same kind preserves the original closing time when an issue
            // is marked done again. A stamp of the other kind is dropped and a new one is made.
            if (closing && !reused_stamp && stamp->kind == closing_kind) reused_stamp = word;
            if (stamp->kind != StampKind::Created) continue;
          }
          if (by) continue;
          if (claim && status != IssueStatus::Doing) continue;
          kept.push_back(word);
        }
        // Declared outside the block because `kept` holds a view into it until the words are
        // joined; the same goes for `done_by_word` below.
        std::string new_stamp;
        if (closing) {
          if (!reused_stamp) {
            new_stamp = std::string(stamp_mark(closing_kind)) + issue_time_now(clock);
            reused_stamp = new_stamp;
          }
          kept.push_back(*reused_stamp);
        }
        std::string done_by_word;
        if (status == IssueStatus::Done && done_by) {
          done_by_word = std::string(kDoneByPrefix) + std::string(*done_by);
          // Stamp and name are put at the end in this fixed order, so marking a finished issue
          // done again yields the same text and no write.
          kept.push_back(done_by_word);
        }
        const std::string new_text = join_words(kept);

        if (status == task->status && new_text == task->text) return false;
        std::string& target = lines[line];
        // With the text unchanged only the three bytes of the box are replaced, which leaves any
        // white space around the text as it was.
        if (new_text == task->text) {
          target.replace(task->checkbox, 3, checkbox_of(status));
        } else {
          target = rebuild_task_line(target, *task, checkbox_of(status), new_text);
        }
        return true;
      },
      origin, clock);
}

Result<void> update_issue_priority(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                   std::string_view expected, std::optional<Priority> priority, const vault_store::WriteOrigin& origin,
                                   const platform::Clock& clock) {
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto task = check_issue_line(lines, line, expected);
        if (!task) return fail(task.error());

        std::vector<std::string_view> kept;
        for (std::string_view word : unicode::split_white_space(task->text)) {
          // Drops every priority word, not just the first, so at most one remains afterwards. The
          // new one goes to the end: "!high Fix" set to High becomes "Fix !high", which counts as
          // a change.
          if (!parse_priority(word)) kept.push_back(word);
        }
        if (priority) kept.push_back(priority_word(*priority));
        const std::string new_text = join_words(kept);
        if (new_text == task->text) return false;

        std::string& target = lines[line];
        target = rebuild_task_line(target, *task, checkbox_of(task->status), new_text);
        return true;
      },
      origin, clock);
}

Result<void> update_issue_text(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                               std::string_view expected, std::string_view new_text,
                               const platform::Clock& clock) {
  const std::string_view text = unicode::trim(new_text);
  // Lines are joined with "\n" on writing, so a newline inside the text would split the task in
  // two. The check runs before the note is read.
  if (text.empty() || text.find('\n') != std::string_view::npos) {
    return fail(AppError::invalid_input("invalid task text"));
  }
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto task = check_issue_line(lines, line, expected);
        if (!task) return fail(task.error());

        std::string& target = lines[line];
        // The checkbox stays as written, "[X]" included.
        const std::string box = target.substr(task->checkbox, 3);
        target = rebuild_task_line(target, *task, box, text);
        // Reports a change even when the new text equals the old one.
        return true;
      },
      vault_store::WriteOrigin{}, clock);
}

Result<void> add_issue_decision(const std::filesystem::path& root, std::string_view rel, std::uint64_t line,
                                std::string_view expected, std::string_view decision,
                                const vault_store::WriteOrigin& origin, const platform::Clock& clock) {
  const std::string_view text = unicode::trim(decision);
  if (text.empty() || text.find('\n') != std::string_view::npos) {
    return fail(AppError::invalid_input("a decision must be one line"));
  }
  return edit_note_lines(
      root, rel,
      [&](std::vector<std::string>& lines) -> Result<bool> {
        auto task = check_issue_line(lines, line, expected);
        if (!task) return fail(task.error());

        // Two spaces deeper than the issue, so the line falls inside its block: an issue at indent
        // 2 gets "    - " and the text. It takes a "\r" if the issue's line has one.
        std::string note(task->indent + 2, ' ');
        note += "- ";
        note += text;
        if (ends_with_cr(lines[line])) note += '\r';
        // The end of the block lies behind nested tasks and earlier notes, so decisions stay in
        // the order they were added. The write below passes on only the caller's observer and sets
        // the origin's first field to true itself.
        const std::size_t at = issue_block_end(lines, line);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(note));
        return true;
      },
      vault_store::WriteOrigin{true, origin.observer}, clock);
}

std::string format_new_issue_line(std::string_view text, IssueStatus status, const platform::Clock& clock) {
  const std::string now = issue_time_now(clock);
  std::string out(unicode::trim(text));
  out += ' ';
  out += kCreatedMark;
  out += now;
  if (status == IssueStatus::Done || status == IssueStatus::Canceled) {
    out += ' ';
    out += status == IssueStatus::Done ? kDoneMark : kCanceledMark;
    out += now;
  }
  return out;
}

}  // namespace tamsel
