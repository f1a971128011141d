#include "vault_store/notes.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "vault_store/history.h"
#include "platform/file_io.h"
#include "test_util.h"
#include "trash_util.h"

namespace tamsel::vault_store {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kT0 = 1700000000000;

// A laid-out vault with a clock the test sets.
class VaultNotesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(notes()); }
  const fs::path& root() const { return tmp_.path(); }
  fs::path notes() const { return root() / "notes"; }
  // The write lock a caller of the on-disk moves holds.
  VaultWriteLock lock() const { return VaultWriteLock::acquire(root()).value(); }
  fs::path history(std::string_view rel) const { return root() / ".tamsel" / "history" / rel; }
  std::string read(const fs::path& path) const { return platform::read_file(path).value_or("<missing>"); }
  Result<void> write(std::string_view rel, std::string_view text, bool keep = false,
                     const WriteObserver* observer = nullptr) {
    return vault_write_note(root(), rel, text, WriteOrigin{keep, observer}, clock_);
  }
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  test::TempDir tmp_;
  platform::FixedClock clock_{kT0};
};

void expect_error(const auto& result, AppError::Kind kind, std::string_view message) {
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), kind);
  EXPECT_EQ(result.error().message(), message);
}

// --- Reading ----------------------------------------------------------------------------

TEST_F(VaultNotesTest, ReadNote) {
  test::write_file(notes() / "Plan.md", "# Plan\n");
  test::write_file(notes() / "bad.md", "caf\xe9");
  fs::create_directories(notes() / "Folder");
  EXPECT_EQ(vault_read_note(root(), "Plan.md"), "# Plan\n");
  EXPECT_EQ(vault_read_note(root(), "./Plan.md"), "# Plan\n");
  expect_error(vault_read_note(root(), "missing.md"), AppError::Kind::NotFound, "not found: missing.md");
  expect_error(vault_read_note(root(), "Folder"), AppError::Kind::NotFound, "not found: Folder");
  expect_error(vault_read_note(root(), "bad.md"), AppError::Kind::Io, "io error: stream did not contain valid UTF-8");
  expect_error(vault_read_note(root(), "../x.md"), AppError::Kind::InvalidPath, "invalid path: ../x.md");
}

// --- Writing ----------------------------------------------------------------------------

TEST_F(VaultNotesTest, WriteKeepsThePreviousTextAsASnapshot) {
  test::write_file(notes() / "Plan.md", "v1");
  ASSERT_TRUE(write("Plan.md", "v2").has_value());
  EXPECT_EQ(read(notes() / "Plan.md"), "v2");
  EXPECT_EQ(history::read_snapshot(root(), "Plan.md", kT0), "v1");
  EXPECT_EQ(entries(notes()), std::vector<std::string>{"Plan.md"});  // no temporary file left
}

TEST_F(VaultNotesTest, WriteNeverCreatesANote) {
  expect_error(write("new.md", "x"), AppError::Kind::NotFound, "not found: new.md");
  EXPECT_FALSE(fs::exists(notes() / "new.md"));
  fs::create_directories(notes() / "Folder");
  expect_error(write("Folder", "x"), AppError::Kind::NotFound, "not found: Folder");
}

TEST_F(VaultNotesTest, WriteKeepsPreviousBytesThatAreNotUtf8) {
  test::write_file(notes() / "Latin1.md", "caf\xe9");
  ASSERT_TRUE(write("Latin1.md", "café").has_value());
  EXPECT_EQ(read(notes() / "Latin1.md"), "café");
  EXPECT_EQ(read(history("Latin1.md") / std::to_string(kT0)), "caf\xe9");
}

TEST_F(VaultNotesTest, WriteIsNotMadeWhenTheSnapshotFails) {
  test::write_file(notes() / "Plan.md", "v1");
  test::write_file(root() / ".tamsel" / "history", "a file in the way");
  const Result<void> written = write("Plan.md", "v2");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().message().starts_with("history: "));
  EXPECT_EQ(read(notes() / "Plan.md"), "v1");
}

// The new text goes to a temporary file that is renamed over the note; when writing it
// fails (here: past the process's file size limit, which binds root too), the note keeps
// its old text byte for byte and the temporary file is gone.
TEST_F(VaultNotesTest, FailedWriteLeavesTheOldTextWhole) {
  const std::string old_text = "old text\n";
  test::write_file(notes() / "Plan.md", old_text);
  ASSERT_TRUE(history::write_snapshot(history("Plan.md"), old_text, true, clock_).has_value());

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Result<void> written = write("Plan.md", std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(read(notes() / "Plan.md"), old_text);
  EXPECT_EQ(entries(notes()), std::vector<std::string>{"Plan.md"});
}

TEST_F(VaultNotesTest, WriteThroughALinkKeepsTheLink) {
  test::write_file(notes() / "real.md", "v1");
  fs::create_symlink(notes() / "real.md", notes() / "alias.md");
  ASSERT_TRUE(write("alias.md", "v2").has_value());
  EXPECT_TRUE(fs::is_symlink(notes() / "alias.md"));
  EXPECT_EQ(read(notes() / "real.md"), "v2");
}

TEST_F(VaultNotesTest, WriteKeepsTheFileMode) {
  test::write_file(notes() / "Plan.md", "v1");
  fs::permissions(notes() / "Plan.md", fs::perms(0640));
  ASSERT_TRUE(write("Plan.md", "v2").has_value());
  EXPECT_EQ(fs::status(notes() / "Plan.md").permissions(), fs::perms(0640));
}

// Records what the vault store tells it.
struct RecordingObserver final : WriteObserver {
  struct Seen {
    std::string rel;
    std::optional<std::int64_t> before;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  void note_written(const fs::path&, std::string_view rel, std::optional<std::int64_t> before) const override {
    seen.push_back({std::string(rel), before});
  }
  mutable std::vector<Seen> seen;
};

TEST_F(VaultNotesTest, ObserverIsToldOfEveryWriteWithTheSnapshotOfTheReplacedText) {
  test::write_file(notes() / "Plan.md", "v1");
  test::write_file(notes() / "Empty.md", "");
  const RecordingObserver observer;
  ASSERT_TRUE(write("Plan.md", "v2", true, &observer).has_value());
  clock_.advance(10);
  ASSERT_TRUE(write("Empty.md", "x", true, &observer).has_value());  // nothing before: no snapshot named
  ASSERT_TRUE(write("Plan.md", "v3", true).has_value());              // nobody to tell
  EXPECT_FALSE(write("Missing.md", "x", true, &observer).has_value());  // a failed write tells nobody
  EXPECT_EQ(observer.seen, (std::vector<RecordingObserver::Seen>{{"Plan.md", kT0}, {"Empty.md", std::nullopt}}));
}

// --- Changing a note from its text ---------------------------------------------------------

// The edit sees the text the note holds under the lock; what it gives is written like any
// write, a refusal or "no change" writes nothing at all (no snapshot either).
TEST_F(VaultNotesTest, EditWritesWhatTheEditMakesOfTheCurrentText) {
  test::write_file(notes() / "Plan.md", "a\n");
  const RecordingObserver observer;
  const auto append = [](std::string_view text) -> Result<std::optional<std::string>> {
    return std::string(text) + "b\n";
  };
  ASSERT_TRUE(vault_edit_note(root(), "Plan.md", append, WriteOrigin{true, &observer}, clock_).has_value());
  EXPECT_EQ(read(notes() / "Plan.md"), "a\nb\n");
  EXPECT_EQ(history::read_snapshot(root(), "Plan.md", kT0), "a\n");
  EXPECT_EQ(observer.seen.size(), 1u);

  const auto before = test::files_under(root());
  const Result<void> refused = vault_edit_note(
      root(), "Plan.md",
      [](std::string_view) -> Result<std::optional<std::string>> { return fail(AppError::conflict("stale")); },
      WriteOrigin{true, &observer}, clock_);
  EXPECT_EQ(refused.error(), AppError::conflict("stale"));
  const Result<void> unchanged = vault_edit_note(
      root(), "Plan.md", [](std::string_view) -> Result<std::optional<std::string>> { return std::nullopt; },
      WriteOrigin{true, &observer}, clock_);
  EXPECT_TRUE(unchanged.has_value());
  EXPECT_EQ(test::files_under(root()), before);
  EXPECT_EQ(observer.seen.size(), 1u);
}

TEST_F(VaultNotesTest, EditRefusesWhatCannotBeReadAsText) {
  test::write_file(notes() / "bad.md", "a\xff");
  const auto never = [](std::string_view) -> Result<std::optional<std::string>> {
    ADD_FAILURE() << "the edit must not run";
    return std::nullopt;
  };
  expect_error(vault_edit_note(root(), "bad.md", never, {}, clock_), AppError::Kind::Io,
               "io error: stream did not contain valid UTF-8");
  expect_error(vault_edit_note(root(), "gone.md", never, {}, clock_), AppError::Kind::NotFound, "not found: gone.md");
  EXPECT_FALSE(fs::exists(notes() / "gone.md"));
}

// --- Creating ----------------------------------------------------------------------------

// A note made with its text appears whole; when the text cannot be written, no note is left
// (not even an empty one) and nobody is told.
TEST_F(VaultNotesTest, CreateWithTextIsWholeOrNothing) {
  const RecordingObserver observer;
  EXPECT_EQ(vault_create_note(root(), "", "Plan", "text\n", WriteOrigin{true, &observer}), "Plan.md");
  EXPECT_EQ(read(notes() / "Plan.md"), "text\n");
  EXPECT_EQ(observer.seen, (std::vector<RecordingObserver::Seen>{{"Plan.md", std::nullopt}}));

  Result<std::string> made;
  {
    const test::FileSizeLimit limit(4096);
    made = vault_create_note(root(), "", "Big", std::string(100000, 'x'), WriteOrigin{true, &observer});
  }
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(entries(notes()), std::vector<std::string>{"Plan.md"});
  EXPECT_EQ(observer.seen.size(), 1u);
}

TEST_F(VaultNotesTest, CreateNoteUnderAUniqueName) {
  fs::create_directories(notes() / "Ideas");
  EXPECT_EQ(vault_create_note(root(), "Ideas", "a/b: c"), "Ideas/a b c.md");
  EXPECT_EQ(vault_create_note(root(), "", "Plan"), "Plan.md");
  EXPECT_EQ(vault_create_note(root(), ".", "Plan"), "Plan 2.md");
  EXPECT_EQ(vault_create_note(root(), "Ideas", " ... "), "Ideas/Untitled.md");
  EXPECT_EQ(read(notes() / "Plan.md"), "");
  EXPECT_FALSE(fs::exists(root() / ".tamsel" / "history"));
  expect_error(vault_create_note(root(), "Nowhere", "x"), AppError::Kind::NotFound, "not found: Nowhere");
  expect_error(vault_create_note(root(), "Plan.md", "x"), AppError::Kind::NotFound, "not found: Plan.md");
}

TEST_F(VaultNotesTest, CreateFolderWithoutParents) {
  EXPECT_EQ(vault_create_folder(root(), "", "Plan"), "Plan");
  EXPECT_EQ(vault_create_folder(root(), "", "Plan"), "Plan 2");
  EXPECT_EQ(vault_create_folder(root(), "Plan", "Sub: x"), "Plan/Sub x");
  EXPECT_TRUE(fs::is_directory(notes() / "Plan 2"));
  expect_error(vault_create_folder(root(), "a/b", "c"), AppError::Kind::NotFound, "not found: a/b");
  EXPECT_FALSE(fs::exists(notes() / "a"));
}

// --- Renaming and moving -------------------------------------------------------------------

TEST_F(VaultNotesTest, RenameNoteAndFolder) {
  test::write_file(notes() / "Plan.md", "p");
  test::write_file(notes() / "Folder" / "n.md", "n");

  const Result<std::string> same = rename_entry_on_disk(lock(), root(), "Plan.md", "Plan");
  ASSERT_TRUE(same.has_value()) << same.error();
  EXPECT_EQ(*same, "Plan 2.md");
  const Result<std::string> title = rename_entry_on_disk(lock(), root(), "Plan 2.md", "Ideas.md");
  ASSERT_TRUE(title.has_value()) << title.error();
  EXPECT_EQ(*title, "Ideas.md.md");
  EXPECT_EQ(read(notes() / "Ideas.md.md"), "p");

  const Result<std::string> folder = rename_entry_on_disk(lock(), root(), "Folder", "Archive: old");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(*folder, "Archive old");
  EXPECT_TRUE(fs::is_regular_file(notes() / "Archive old" / "n.md"));

  expect_error(rename_entry_on_disk(lock(), root(), "missing.md", "x"), AppError::Kind::NotFound,
               "not found: missing.md");
}

// A name that looks free to the existence check may still hold something (here a dangling
// link, as a name another program takes at the last moment would): the rename or move goes
// to the next number and what was there stays.
TEST_F(VaultNotesTest, RenameAndMoveNeverReplaceWhatHoldsTheName) {
  test::write_file(notes() / "Plan.md", "p");
  test::write_file(notes() / "Box" / "Draft", "d");
  fs::create_symlink(root() / "gone", notes() / "Goals.md");
  fs::create_symlink(root() / "gone", notes() / "Box" / "Plan.md");
  fs::create_directories(notes() / "Sub");
  fs::create_symlink(root() / "gone", notes() / "Box" / "Sub");

  EXPECT_EQ(rename_entry_on_disk(lock(), root(), "Plan.md", "Goals"), "Goals 2.md");
  EXPECT_EQ(move_entry_on_disk(lock(), root(), "Goals 2.md", "Box").value().next, "Box/Goals 2.md");
  ASSERT_TRUE(rename_entry_on_disk(lock(), root(), "Box/Goals 2.md", "Plan").has_value());
  EXPECT_EQ(read(notes() / "Box" / "Plan 2.md"), "p");
  EXPECT_EQ(move_entry_on_disk(lock(), root(), "Sub", "Box").value().next, "Box/Sub 2");
  for (const char* link : {"Goals.md", "Box/Plan.md", "Box/Sub"}) {
    EXPECT_TRUE(fs::is_symlink(notes() / link)) << link;
  }
}

TEST_F(VaultNotesTest, HistoryFollowsARenameUnlessOneIsThere) {
  test::write_file(notes() / "Plan.md", "v1");
  ASSERT_TRUE(write("Plan.md", "v2").has_value());
  ASSERT_TRUE(rename_entry_on_disk(lock(), root(), "Plan.md", "Goals").has_value());
  EXPECT_EQ(history::read_snapshot(root(), "Goals.md", kT0), "v1");
  EXPECT_FALSE(fs::exists(history("Plan.md")));

  test::write_file(history("Other.md") / "5", "other's history");
  ASSERT_TRUE(rename_entry_on_disk(lock(), root(), "Goals.md", "Other").has_value());
  EXPECT_TRUE(fs::exists(history("Goals.md") / std::to_string(kT0)));
  EXPECT_EQ(history::list_snapshot_times(history("Other.md")), std::vector<std::int64_t>{5});
}

TEST_F(VaultNotesTest, MoveIntoAnotherFolder) {
  test::write_file(notes() / "Plan.md", "mine");
  test::write_file(notes() / "Archive" / "Plan.md", "theirs");
  const Result<EntryMove> moved = move_entry_on_disk(lock(), root(), "Plan.md", "Archive");
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->next, "Archive/Plan 2.md");
  EXPECT_EQ(read(notes() / "Archive" / "Plan 2.md"), "mine");
  EXPECT_EQ(read(notes() / "Archive" / "Plan.md"), "theirs");

  expect_error(move_entry_on_disk(lock(), root(), "missing.md", "Archive"), AppError::Kind::NotFound,
               "not found: missing.md");
  expect_error(move_entry_on_disk(lock(), root(), "Archive/Plan.md", "Nowhere"), AppError::Kind::NotFound,
               "not found: Nowhere");
  expect_error(move_entry_on_disk(lock(), root(), "Archive/Plan.md", "Archive/Plan 2.md"), AppError::Kind::NotFound,
               "not found: Archive/Plan 2.md");
}

TEST_F(VaultNotesTest, MoveIntoItsOwnFolderChangesNothing) {
  test::write_file(notes() / "A" / "Plan.md", "p");
  const Result<EntryMove> moved = move_entry_on_disk(lock(), root(), "A\\Plan.md", "A/.");
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->next, "A/Plan.md");
  EXPECT_FALSE(moved->moved);
  EXPECT_EQ(entries(notes() / "A"), std::vector<std::string>{"Plan.md"});

  const Result<EntryMove> folder = move_entry_on_disk(lock(), root(), "A", "");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(folder->next, "A");
}

TEST_F(VaultNotesTest, FolderCannotMoveIntoItself) {
  fs::create_directories(notes() / "A" / "B");
  for (std::string_view target : {"A", "A/B", "./A/B/"}) {
    expect_error(move_entry_on_disk(lock(), root(), "A", target), AppError::Kind::InvalidInput,
                 "invalid input: cannot move a folder into itself");
  }
  EXPECT_TRUE(fs::is_directory(notes() / "A" / "B"));
}

TEST_F(VaultNotesTest, MovedFolderTakesTheHistoryOfItsNotes) {
  test::write_file(notes() / "A" / "n.md", "v1");
  fs::create_directories(notes() / "B");
  ASSERT_TRUE(write("A/n.md", "v2").has_value());
  const Result<EntryMove> moved = move_entry_on_disk(lock(), root(), "A", "B");
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->next, "B/A");
  EXPECT_EQ(history::read_snapshot(root(), "B/A/n.md", kT0), "v1");
  EXPECT_FALSE(fs::exists(history("A")));
}

// --- The notes folder itself -----------------------------------------------------------------

TEST_F(VaultNotesTest, NotesFolderCannotBeRenamedMovedOrTrashed) {
  test::write_file(notes() / "Plan.md", "p");
  fs::create_directories(notes() / "Target");
  for (std::string_view rel : {"", ".", "./.", "./", ".\\."}) {
    const std::string message = "invalid path: " + std::string(rel);
    expect_error(rename_entry_on_disk(lock(), root(), rel, "Renamed"), AppError::Kind::InvalidPath, message);
    expect_error(move_entry_on_disk(lock(), root(), rel, "Target"), AppError::Kind::InvalidPath, message);
    expect_error(vault_trash_entry(root(), rel), AppError::Kind::InvalidPath, message);
    expect_error(check_entry(root(), rel), AppError::Kind::InvalidPath, message);
  }
  // Nothing but the write lock file the test itself took for the on-disk moves.
  EXPECT_EQ(entries(root()), (std::vector<std::string>{".tamsel", "notes"}));
  EXPECT_EQ(entries(root() / ".tamsel"), std::vector<std::string>{"notes.lock"});
  EXPECT_EQ(entries(notes()), (std::vector<std::string>{"Plan.md", "Target"}));
}

// --- Trash -------------------------------------------------------------------------------------

TEST_F(VaultNotesTest, TrashSendsTheEntryToTheRecycleBin) {
  fs::path trash;
  if (const std::string problem = test::private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  test::write_file(notes() / "Plan.md", "v1");
  test::write_file(notes() / "Old" / "Deep" / "n.md", "n");
  ASSERT_TRUE(write("Plan.md", "v2").has_value());

  ASSERT_TRUE(vault_trash_entry(root(), "Plan.md").has_value());
  ASSERT_TRUE(vault_trash_entry(root(), "Old/.").has_value());
  EXPECT_TRUE(entries(notes()).empty());
  EXPECT_EQ(read(trash / "files" / "Plan.md"), "v2");
  EXPECT_EQ(read(trash / "files" / "Old" / "Deep" / "n.md"), "n");
  EXPECT_TRUE(fs::exists(history("Plan.md") / std::to_string(kT0)));  // the history stays

  expect_error(vault_trash_entry(root(), "Plan.md"), AppError::Kind::NotFound, "not found: Plan.md");
}

}  // namespace
}  // namespace tamsel::vault_store
