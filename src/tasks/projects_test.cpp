/*
 * Exercises marking, finding, listing and appending to projects against real files in a temporary
 * folder. Each test lays out notes under the "notes" sub-folder, marks some folders, calls a
 * function with the vault root, and compares the returned records or the exact text left on disk.
 * The clock and the time zone are fixed, so the stamps in the written lines can be compared as
 * literal text.
 */
#include "tasks/projects.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// The functions under test take root(), while every rel is relative to notes(), one level below
// it. A folder has to exist before mark() is called on it, because marking a missing folder is
// refused.
class ProjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(notes()); }

  fs::path root() const { return dir_.path(); }
  fs::path notes() const { return dir_.path() / "notes"; }
  void write(const std::string& rel, std::string_view text) { test::write_file(notes() / rel, text); }
  // A failed ASSERT leaves only this helper, so the test body goes on with the failure recorded.
  void mark(const std::string& rel) { ASSERT_TRUE(set_project_marker(root(), rel, true)); }
  std::string read(const std::string& rel) const { return platform::read_file(notes() / rel).value(); }

  // The expected stamps show the clock's instant as local time, so without a fixed zone they would
  // differ from machine to machine.
  test::TimeZone utc_{"UTC"};
  test::TempDir dir_;
  platform::FixedClock clock_{1715936730000};  // 2024-05-17 09:05:30 UTC
};

// Joins the note's rel and the title, as in "Work/A.md:wa", so that one comparison checks the
// source note, the title and the order together.
std::vector<std::string> titles(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  for (const Issue& i : issues) out.push_back(i.rel + ":" + i.title);
  return out;
}

TEST_F(ProjectsTest, MarkerOnAndOff) {
  fs::create_directories(notes() / "Work");
  mark("Work");
  mark("Work");  // twice is no error
  EXPECT_TRUE(fs::is_regular_file(notes() / "Work" / ".tamsel-project"));
  // Only the marker's presence counts, so it stays empty even after being set twice.
  EXPECT_EQ(fs::file_size(notes() / "Work" / ".tamsel-project"), 0u);
  // A trailing slash names the same folder.
  ASSERT_TRUE(set_project_marker(root(), "Work/", false));
  EXPECT_FALSE(fs::exists(notes() / "Work" / ".tamsel-project"));
  EXPECT_TRUE(set_project_marker(root(), "Work", false));  // unmarking a plain folder
}

TEST_F(ProjectsTest, MarkerRefusals) {
  write("Plan.md", "");
  struct Case {
    const char* rel;
    AppError::Kind kind;
    const char* payload;
  };
  // The first three rels all come down to the notes folder itself. "Plan.md" exists but is a file,
  // so it is refused like a missing folder, and "../x" is refused as a path rather than reported
  // as missing.
  const std::vector<Case> cases{
      {"", AppError::Kind::InvalidInput, "the notes root cannot be a project"},
      {"/", AppError::Kind::InvalidInput, "the notes root cannot be a project"},
      {"./", AppError::Kind::InvalidInput, "the notes root cannot be a project"},
      {"Plan.md", AppError::Kind::NotFound, "Plan.md"},
      {"Missing", AppError::Kind::NotFound, "Missing"},
      {"../x", AppError::Kind::InvalidPath, "../x"},
  };
  for (const Case& c : cases) {
    auto r = set_project_marker(root(), c.rel, true);
    ASSERT_FALSE(r) << c.rel;
    EXPECT_EQ(r.error().kind(), c.kind) << c.rel;
    EXPECT_EQ(r.error().payload(), c.payload) << c.rel;
  }
}

TEST_F(ProjectsTest, NestedProjectsAndListings) {
  write("Work/b.md", "- [ ] wb\n- [x] wb done\n");
  write("Work/A.md", "- [/] wa\n");
  write("Work/sub/c.md", "- [-] wc\n");
  write("Work/App/x.md", "- [ ] app\n- [ ] app2\n");
  write("Work/.archive/old.md", "- [ ] hidden folder\n");
  write("Work/.hidden.md", "- [ ] hidden note\n");
  write("Work/Plan.MD", "- [ ] upper case extension\n");
  write("Loose/l.md", "- [ ] loose\n");
  write("top.md", "- [ ] top\n");
  mark("Work");
  mark("Work/App");

  auto projects = find_projects(root());
  ASSERT_TRUE(projects);
  const std::vector<ProjectSummary> expected{{"Work", "Work", 1, 1, 1, 1}, {"Work/App", "App", 2, 0, 0, 0}};
  EXPECT_EQ(*projects, expected);

  auto work = collect_project_issues(root(), "Work");
  ASSERT_TRUE(work);
  // The plain sub-folder "sub" belongs to Work, while the nested project App is left out.
  EXPECT_EQ(titles(*work), (std::vector<std::string>{"Work/A.md:wa", "Work/b.md:wb", "Work/b.md:wb done",
                                                      "Work/sub/c.md:wc"}));

  auto all = collect_vault_issues(root());
  ASSERT_TRUE(all);
  // Nested projects are not skipped here, so App's issues appear at their place in the walk. The
  // root's own note comes before the folders although "top" sorts after "Loose".
  EXPECT_EQ(titles(*all),
            (std::vector<std::string>{"top.md:top", "Loose/l.md:loose", "Work/A.md:wa", "Work/b.md:wb",
                                      "Work/b.md:wb done", "Work/App/x.md:app", "Work/App/x.md:app2",
                                      "Work/sub/c.md:wc"}));

  auto unmarked = collect_project_issues(root(), "Loose");
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(unmarked.error().kind(), AppError::Kind::NotFound);
}

TEST_F(ProjectsTest, LinkBackIntoItsOwnPathIsNotWalkedAgain) {
  write("Work/a.md", "- [ ] a\n");
  mark("Work");
  // Following this link would reach a.md a second time as "Work/loop/a.md", and so on without end;
  // the counts of 1 below show that it is not entered.
  fs::create_directory_symlink(notes() / "Work", notes() / "Work" / "loop");
  auto projects = find_projects(root());
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ((*projects)[0].todo, 1u);
  auto all = collect_vault_issues(root());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 1u);
}

TEST_F(ProjectsTest, PickNextIssue) {
  auto issue = [](std::string title, IssueStatus status, std::optional<Priority> p, std::optional<std::string> due) {
    Issue i;
    i.title = std::move(title);
    i.status = status;
    i.priority = p;
    i.due = std::move(due);
    return i;
  };
  const Issue a = issue("A", IssueStatus::Todo, Priority::High, "2024-07-01");
  const Issue b = issue("B", IssueStatus::Todo, Priority::High, std::nullopt);
  const Issue c = issue("C", IssueStatus::Doing, std::nullopt, std::nullopt);
  const Issue done = issue("D", IssueStatus::Done, Priority::Urgent, "2000-01-01");
  const Issue a2 = issue("A2", IssueStatus::Todo, Priority::High, "2024-07-01");
  const Issue low = issue("L", IssueStatus::Todo, Priority::Low, "2000-01-01");
  const Issue early_day = issue("E", IssueStatus::Todo, Priority::High, "2024-07");

  // Status is compared first, so C wins without a priority or a due date; D is closed and does not
  // compete despite being urgent.
  EXPECT_EQ(pick_next_issue({a, b, c, done})->title, "C");
  // With equal status and priority, having a due date beats having none.
  EXPECT_EQ(pick_next_issue({b, a, done})->title, "A");
  EXPECT_EQ(pick_next_issue({a, a2})->title, "A");
  // Priority outranks the due date: L is due far earlier but is only Low.
  EXPECT_EQ(pick_next_issue({low, b})->title, "B");
  EXPECT_EQ(pick_next_issue({a, early_day})->title, "E");  // a prefix sorts first
  EXPECT_FALSE(pick_next_issue({done}));
  EXPECT_FALSE(pick_next_issue({}));
}

TEST_F(ProjectsTest, AppendIssueLine) {
  fs::create_directories(notes() / "P");
  mark("P");
  auto rel = append_issue_line(root(), "P", "  Ship it ", IssueStatus::Todo, clock_);
  ASSERT_TRUE(rel);
  EXPECT_EQ(*rel, "P/Tasks.md");
  // The text is trimmed, the missing note starts with a heading and a blank line, and the stamp
  // drops the clock's 30 seconds.
  EXPECT_EQ(read("P/Tasks.md"), "# Tasks\n\n- [ ] Ship it \u25F72024-05-17T09:05\n");

  ASSERT_TRUE(append_issue_line(root(), "P", "Done one", IssueStatus::Done, clock_));
  // A closed status adds a second stamp after the creation stamp, with its own sign for done and
  // for canceled.
  EXPECT_EQ(read("P/Tasks.md"),
            "# Tasks\n\n- [ ] Ship it \u25F72024-05-17T09:05\n"
            "- [x] Done one \u25F72024-05-17T09:05 \u27132024-05-17T09:05\n");

  // Backlog.md now takes over although Tasks.md exists. The line break it lacks must be added
  // first, or the new task would run on from "old".
  write("P/Backlog.md", "# Backlog\n- [ ] old");  // no final line break
  auto backlog = append_issue_line(root(), "P", "Next", IssueStatus::Canceled, clock_);
  ASSERT_TRUE(backlog);
  EXPECT_EQ(*backlog, "P/Backlog.md");
  EXPECT_EQ(read("P/Backlog.md"), "# Backlog\n- [ ] old\n- [-] Next \u25F72024-05-17T09:05 \u27172024-05-17T09:05\n");
}

TEST_F(ProjectsTest, AppendIssueLineRefusals) {
  fs::create_directories(notes() / "Plain");
  auto unmarked = append_issue_line(root(), "Plain", "x", IssueStatus::Todo, clock_);
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(unmarked.error(), AppError::not_found("Plain"));
  // The folder is still unmarked, yet the error is about the text, so the text is checked before
  // the project.
  auto two_lines = append_issue_line(root(), "Plain", "a\nb", IssueStatus::Todo, clock_);
  EXPECT_EQ(two_lines.error(), AppError::invalid_input("invalid task text"));
  auto blank = append_issue_line(root(), "Plain", "  ", IssueStatus::Todo, clock_);
  EXPECT_EQ(blank.error(), AppError::invalid_input("invalid task text"));
  EXPECT_FALSE(fs::exists(notes() / "Plain" / "Tasks.md"));
}

TEST_F(ProjectsTest, NewIssueNote) {
  fs::create_directories(notes() / "P");
  mark("P");
  auto first = new_issue_note(root(), "P", "Login fails", std::nullopt, clock_);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "P/issues/Login fails.md");
  EXPECT_EQ(read("P/issues/Login fails.md"), "# Login fails\n\n");

  // The title is trimmed before the file name is chosen, so it clashes with the first note and
  // gets " 2". The heading keeps the title without the number.
  auto second = new_issue_note(root(), "P", " Login fails ", "\n steps to reproduce \n", clock_);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "P/issues/Login fails 2.md");
  EXPECT_EQ(read("P/issues/Login fails 2.md"), "# Login fails\n\nsteps to reproduce\n\n");

  auto unmarked = new_issue_note(root(), "Q", "x", std::nullopt, clock_);
  EXPECT_EQ(unmarked.error().kind(), AppError::Kind::NotFound);
}

}  // namespace
}  // namespace tamsel
