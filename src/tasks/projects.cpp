/*
 * Treats folders below "notes" that hold a marker file as projects, and reads and writes the
 * issues kept in their notes. The read side first walks folders to gather note paths, then reads
 * the texts and parses them into issues; project summaries, a single project's issues and the
 * whole vault's issues share that path and differ only in where it starts and whether marked
 * sub-folders stop it. Each walk carries a cycle guard, so links that lead back to a folder still
 * being walked end there. The write side checks the project folder first, then appends a line to
 * its task note or creates a note of its own for the issue.
 */
#include "tasks/projects.h"

#include <system_error>
#include <tuple>

#include "tasks/issues.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/orderings.h"
#include "base/unicode.h"
#include "vault_store/notes.h"
#include "vault_store/paths.h"
#include "vault_store/walk.h"

namespace tamsel {
namespace fs = std::filesystem;

namespace {

// The two spellings differ when the name on disk is not valid UTF-8. Paths must be built from raw,
// or the file would not be found again; name serves for sorting, for the hidden and extension
// tests and for display.
struct DirEntry {
  std::string raw;   // the name's bytes
  std::string name;  // the name as text
  bool is_dir = false;
  bool is_file = false;  // a regular file
};

// The folder's entries without hidden names, in lower-cased name order, with links
// followed to tell folders from files. A folder that cannot be listed has none.
std::vector<DirEntry> sorted_dir_entries(const platform::Folder& folder) {
  std::vector<DirEntry> out;
  auto entries = folder.list();
  if (!entries) return out;
  for (platform::Folder::Entry& entry : *entries) {
    std::string name = unicode::repair_utf8(entry.name);
    if (vault_store::is_walk_hidden_name(name)) continue;
    bool is_dir = entry.type == platform::Folder::Type::folder;
    bool is_file = entry.type == platform::Folder::Type::regular;
    // Only links and entries of unknown type cost a further status call. A link whose target is
    // gone has no status to follow and is dropped.
    if (entry.type == platform::Folder::Type::symlink || entry.type == platform::Folder::Type::unknown) {
      auto st = folder.child_status(entry.name, platform::Follow::yes);
      if (!st || !st->exists) continue;
      is_dir = st->is_dir;
      is_file = st->is_regular;
    }
    out.push_back(DirEntry{std::move(entry.name), std::move(name), is_dir, is_file});
  }
  // Names that are equal once lower-cased, such as "A.md" and "a.md", keep the order in which the
  // folder listed them.
  records::stable_sort_ci(out, [](const DirEntry& e) -> const std::string& { return e.name; });
  return out;
}

// Only the presence of a regular file counts, reached through a link or not; its content is not
// read. A failed status counts as unmarked.
bool has_marker(const fs::path& folder) {
  auto st = platform::status(folder / kProjectMarker, platform::Follow::yes);
  return st && st->is_regular;
}

bool is_regular(const fs::path& path) {
  auto st = platform::status(path, platform::Follow::yes);
  return st && st->is_regular;
}

// An open folder that the walk has put on its path; leaves the path when it goes.
class Entered {
 public:
  // Gives nothing both when the folder cannot be opened and when the guard refuses it, so callers
  // skip either case alike. The identity comes from the opened folder, not from a second look at
  // the path. After a refusal no Entered exists, so no leave() is owed.
  static std::optional<Entered> open(const fs::path& path, vault_store::FolderCycleGuard& guard) {
    auto folder = platform::Folder::open(path);
    if (!folder) return std::nullopt;
    auto own = folder->own_status();
    if (!own || !guard.enter(own->device, own->inode)) return std::nullopt;
    return Entered(std::move(*folder), guard);
  }
  Entered(Entered&& other) noexcept : folder_(std::move(other.folder_)), guard_(other.guard_) {
    // The moved-from object must forget the guard, or both destructors would call leave() for one
    // enter(). As leave() does not say which folder it means, Entered objects have to end in the
    // reverse order of their creation, which the nested scopes of the walks ensure.
    other.guard_ = nullptr;
  }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  Entered& operator=(Entered&&) = delete;
  ~Entered() {
    if (guard_) guard_->leave();
  }
  const platform::Folder& folder() const { return folder_; }

 private:
  Entered(platform::Folder folder, vault_store::FolderCycleGuard& guard) : folder_(std::move(folder)), guard_(&guard) {}
  platform::Folder folder_;
  vault_store::FolderCycleGuard* guard_;
};

// A note the issues walk reads, with its text once read.
struct NoteText {
  fs::path path;
  std::string rel;
  // Empty after walk_notes; collect_issues_walk fills it and releases it again once the note's
  // issues are made.
  std::string text;
};

// The notes under `folder`, in the order their issues are listed.
Result<void> walk_notes(const fs::path& root, const fs::path& folder, bool top, bool stop,
                        vault_store::FolderCycleGuard& guard, std::vector<NoteText>& out) {
  // With `stop`, a marked sub-folder is left out because its notes belong to that inner project.
  // `top` exempts the starting folder, which is usually marked itself.
  if (stop && !top && has_marker(folder)) return {};
  auto entered = Entered::open(folder, guard);
  if (!entered) return {};
  const std::vector<DirEntry> entries = sorted_dir_entries(entered->folder());
  // Notes of a folder come before those of its sub-folders: with "b.md" and "a/x.md" the order is
  // "b.md", "a/x.md". `entered` stays alive through the recursion below, which keeps this folder
  // on the guard's path.
  for (const DirEntry& entry : entries) {
    if (entry.is_dir || !entry.is_file || !vault_store::has_note_extension(entry.name)) continue;
    fs::path path = folder / entry.raw;
    auto rel = vault_store::rel_of_path(root, path);
    // A path without a rel ends the whole walk with an error, unlike a folder that cannot be
    // opened, which is merely skipped.
    if (!rel) return fail(rel.error());
    out.push_back(NoteText{std::move(path), std::move(*rel), {}});
  }
  for (const DirEntry& entry : entries) {
    if (!entry.is_dir) continue;
    if (auto r = walk_notes(root, folder / entry.raw, false, stop, guard, out); !r) return r;
  }
  return {};
}

// Visits the sub-folders of an entered folder: each one that is not on the walk's path
// already is listed when marked, then walked into.
Result<void> walk_projects(const fs::path& root, const fs::path& folder, const Entered& entered,
                           vault_store::FolderCycleGuard& guard, std::vector<ProjectSummary>& out) {
  for (const DirEntry& entry : sorted_dir_entries(entered.folder())) {
    if (!entry.is_dir) continue;
    const fs::path path = folder / entry.raw;
    // Entering comes before the marker test, so a link back to a folder on the path is not listed
    // as a further project.
    auto child = Entered::open(path, guard);
    if (!child) continue;
    if (has_marker(path)) {
      auto rel = vault_store::rel_of_path(root, path);
      if (!rel) return fail(rel.error());
      std::vector<Issue> issues;
      // Stopping at inner markers keeps nested projects out of these counts; they get their own
      // summaries when the walk goes on below. A parent is pushed before the projects inside it.
      if (auto r = collect_issues_walk(root, path, true, true, issues); !r) return fail(r.error());
      ProjectSummary summary{std::move(*rel), entry.name};
      for (const Issue& issue : issues) {
        switch (issue.status) {
          case IssueStatus::Todo: ++summary.todo; break;
          case IssueStatus::Doing: ++summary.doing; break;
          case IssueStatus::Done: ++summary.done; break;
          case IssueStatus::Canceled: ++summary.canceled; break;
        }
      }
      out.push_back(std::move(summary));
    }
    if (auto r = walk_projects(root, path, *child, guard, out); !r) return r;
  }
  return {};
}

// project_dir, and the folder must be marked.
Result<fs::path> marked_project_dir(const fs::path& root, std::string_view rel) {
  auto dir = project_dir(root, rel);
  if (!dir) return dir;
  if (!has_marker(*dir)) return fail(AppError::not_found(std::string(rel)));
  return dir;
}

// The enumerator's value is the rank, so the declaration order of Priority decides which issue is
// picked first. An issue without a priority ranks 4.
int priority_rank(const std::optional<Priority>& p) { return p ? static_cast<int>(*p) : 4; }

}  // namespace

Result<fs::path> project_dir(const fs::path& root, std::string_view rel) {
  // The notes folder itself: an empty rel, only separators, or only "." components.
  bool names_notes_root = true;
  // Catches spellings such as "./.", which trimming slashes alone would let through; "a/." passes
  // because of its part "a".
  for (std::string_view part : vault_store::split_rel(rel)) {
    if (part != ".") names_notes_root = false;
  }
  // Used only for the emptiness test, which catches "" and "///"; the path is resolved from the
  // untrimmed rel.
  std::string_view trimmed = rel;
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  if (trimmed.empty() || names_notes_root) {
    return fail(AppError::invalid_input("the notes root cannot be a project"));
  }
  auto path = vault_store::resolve_rel(root, rel);
  if (!path) return path;
  auto st = platform::status(*path, platform::Follow::yes);
  if (!st || !st->is_dir) return fail(AppError::not_found(std::string(rel)));
  return path;
}

Result<void> set_project_marker(const fs::path& root, std::string_view rel, bool on) {
  auto dir = project_dir(root, rel);
  if (!dir) return fail(dir.error());
  const fs::path marker = *dir / kProjectMarker;
  // Setting a state that already holds does nothing, so an existing marker is not rewritten and
  // clearing an unmarked folder succeeds.
  const bool present = is_regular(marker);
  if (on && !present) return platform::write_file_atomic(marker, "");
  if (!on && present) {
    std::error_code ec;
    fs::remove(marker, ec);
    if (ec) return fail(AppError::io(ec));
  }
  return {};
}

Result<void> collect_issues_walk(const fs::path& root, const fs::path& folder, bool top, bool stop,
                                 std::vector<Issue>& out) {
  // The guard must be new for each call: walk_projects still holds `folder` on its own guard when
  // it calls here, and sharing that one would refuse the starting folder and yield no issues.
  vault_store::FolderCycleGuard guard;
  std::vector<NoteText> notes;
  if (auto r = walk_notes(root, folder, top, stop, guard, notes); !r) return r;
  // Every text is read before the issues are made, so that their vector is made once at
  // its size: a vector of thousands of issues that grows copies them at each step, into
  // fresh memory that is slow to touch the first time.
  std::size_t task_lines = 0;
  for (NoteText& note : notes) {
    auto text = platform::read_text_file(note.path);
    // A note that cannot be read keeps an empty text and does not fail the collection.
    if (text) note.text = std::move(*text);
    task_lines += count_task_lines(note.text);
  }
  out.reserve(out.size() + task_lines);
  for (NoteText& note : notes) {
    append_issues(note.rel, note.text, out);
    // Swapping with a temporary gives the memory back, which clear() need not do, so texts shrink
    // as the issues grow. The issues must therefore not hold views into the text.
    std::string().swap(note.text);
  }
  return {};
}

Result<std::vector<ProjectSummary>> find_projects(const fs::path& root) {
  std::vector<ProjectSummary> out;
  vault_store::FolderCycleGuard guard;
  const fs::path notes = root / "notes";
  // The notes folder is entered but not itself tested for a marker, in line with project_dir
  // refusing it as a project. If it cannot be opened, the list is empty.
  auto entered = Entered::open(notes, guard);
  if (!entered) return out;
  if (auto r = walk_projects(root, notes, *entered, guard, out); !r) return fail(r.error());
  return out;
}

Result<std::vector<Issue>> collect_project_issues(const fs::path& root, std::string_view rel) {
  auto dir = marked_project_dir(root, rel);
  if (!dir) return fail(dir.error());
  std::vector<Issue> out;
  if (auto r = collect_issues_walk(root, *dir, true, true, out); !r) return fail(r.error());
  return out;
}

Result<std::vector<Issue>> collect_vault_issues(const fs::path& root) {
  std::vector<Issue> out;
  // Without `stop` markers are ignored, so issues inside and outside projects all come in one
  // list.
  if (auto r = collect_issues_walk(root, root / "notes", true, false, out); !r) return fail(r.error());
  return out;
}

std::optional<Issue> pick_next_issue(const std::vector<Issue>& issues) {
  auto key = [](const Issue& i) {
    return std::tuple<int, int, std::string_view>(i.status == IssueStatus::Doing ? 0 : 1, priority_rank(i.priority),
                                                   i.due ? std::string_view(*i.due) : std::string_view("9999"));
  };
  const Issue* best = nullptr;
  for (const Issue& issue : issues) {
    if (issue.status != IssueStatus::Todo && issue.status != IssueStatus::Doing) continue;
    // The strict comparison keeps the earlier issue on a tie, so listing order decides last.
    if (!best || key(issue) < key(*best)) best = &issue;
  }
  if (!best) return std::nullopt;
  return *best;
}

fs::path project_task_note(const fs::path& project_folder) {
  fs::path note = project_folder / "Backlog.md";
  // The fallback is returned whether or not it exists; the caller has to check.
  if (!is_regular(note)) note = project_folder / "Tasks.md";
  return note;
}

Result<std::string> append_issue_line(const fs::path& root, std::string_view project, std::string_view text,
                                      IssueStatus status, const platform::Clock& clock) {
  const std::string_view task = unicode::trim(text);
  // A line feed inside the text would spill the issue over a second line of the note.
  if (task.empty() || task.find('\n') != std::string_view::npos) {
    return fail(AppError::invalid_input("invalid task text"));
  }
  auto dir = marked_project_dir(root, project);
  if (!dir) return fail(dir.error());

  std::string line = "- ";
  line += checkbox_of(status);
  line += ' ';
  line += format_new_issue_line(task, status, clock);
  line += '\n';
  const auto appended = [&line](std::string content) {
    // Keeps the new line from joining an unfinished last one: "- [ ] a" becomes "- [ ] a\n" before
    // the line is added. Empty content gets no blank line in front.
    if (!content.empty() && !content.ends_with('\n')) content += '\n';
    return content + line;
  };

  // Looking for the task note and writing it are one step under the write lock, so two
  // writers never both make a new one.
  auto lock = vault_store::VaultWriteLock::acquire(root);
  if (!lock) return fail(lock.error());
  const fs::path note = project_task_note(*dir);
  auto rel = vault_store::rel_of_path(root, note);
  if (!rel) return fail(rel.error());
  // Only "Tasks.md" can be missing here, as "Backlog.md" is chosen only when it exists; hence the
  // title "Tasks" for the new note.
  if (!is_regular(note)) {
    auto folder_rel = vault_store::rel_of_path(root, *dir);
    if (!folder_rel) return fail(folder_rel.error());
    return vault_store::vault_create_note(*lock, root, *folder_rel, "Tasks", appended("# Tasks\n\n"));
  }
  auto w = vault_store::vault_edit_note(
      *lock, root, *rel,
      [&](std::string_view content) -> Result<std::optional<std::string>> { return appended(std::string(content)); },
      vault_store::WriteOrigin{}, clock);
  if (!w) return fail(w.error());
  return rel;
}

Result<std::string> new_issue_note(const fs::path& root, std::string_view project, std::string_view title,
                                   std::optional<std::string_view> body, const platform::Clock& /*clock*/) {
  std::string content = "# " + std::string(unicode::trim(title)) + "\n\n";
  // A body of nothing but white space is treated like no body, leaving just the heading.
  const std::string_view trimmed_body = body ? unicode::trim(*body) : std::string_view();
  if (!trimmed_body.empty()) {
    content += trimmed_body;
    content += "\n\n";
  }
  // The marker is checked before the "issues" folder is made, so a refused project leaves nothing
  // behind on disk.
  auto dir = marked_project_dir(root, project);
  if (!dir) return fail(dir.error());

  const fs::path issues = *dir / "issues";
  auto st = platform::status(issues, platform::Follow::yes);
  if (!st || !st->is_dir) {
    std::error_code ec;
    fs::create_directories(issues, ec);
    if (ec) return fail(AppError::io(ec));
  }
  auto folder_rel = vault_store::rel_of_path(root, issues);
  if (!folder_rel) return fail(folder_rel.error());
  return vault_store::vault_create_note(root, *folder_rel, title, content);
}

}  // namespace tamsel
