/*
 * Runs the migration against real files in a temporary vault and checks both the line format and
 * the state left on disk. The format and read tests call the pure functions with literal records
 * and JSON. The migration tests share a fixture: each writes legacy files into ".tamsel", calls
 * migrate() and compares the complete set of files with the expected one, so a stray note or a
 * file set aside too early shows up as well. Several tests migrate again after a success or a
 * failure, since a vault is migrated at each opening and must not gain a second note.
 */
#include "vault_setup/legacy.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::legacy {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Text and titles are trimmed at both ends, while tags are copied as they stand: "Shop!" keeps its
// mark and an empty tag leaves a bare "#".
TEST(LegacyFormat, TodoAndBookmarkLines) {
  EXPECT_EQ(format_legacy_todos(
                {{"  Buy milk \t", true, {"home", "Shop!"}}, {"Call", false, {}}, {"x", false, {""}}}),
            (Lines{"- [x] Buy milk #home #Shop!", "- [ ] Call", "- [ ] x #"}));
  // The third title is a space and U+3000, the ideographic space. It counts as blank, so trimming
  // has to know Unicode white space and not just ASCII for the url to become the label.
  EXPECT_EQ(format_legacy_bookmarks({{"https://a.example", " Site A ", {"web"}},
                                     {"https://b.example", "", {}},
                                     {"https://c.example", " \u3000", {}}}),
            (Lines{"- [Site A](https://a.example) #web", "- [https://b.example](https://b.example)",
                   "- [https://c.example](https://c.example)"}));
}

TEST(LegacyRead, RecordsAndTheTextsThatSpoilAFile) {
  // Members may come in any order, unknown ones such as "extra" are ignored whatever they hold,
  // and white space around the array is allowed. Missing "done" reads as false and missing "tags"
  // as an empty list.
  const auto todos = read_legacy_todos(" [{\"extra\": [null, {}], \"tags\": [\"a\"], \"text\": \"t\"}, {\"text\": \"u\", "
                                       "\"done\": true}]\n");
  ASSERT_TRUE(todos.has_value());
  EXPECT_EQ(*todos, (std::vector<LegacyTodo>{{"t", false, {"a"}}, {"u", true, {}}}));
  const auto bookmarks = read_legacy_bookmarks("[{\"url\": \"https://x\"}]");
  ASSERT_TRUE(bookmarks.has_value());
  EXPECT_EQ(*bookmarks, (std::vector<LegacyBookmark>{{"https://x", "", {}}}));
  // An empty array is a valid result with no records, distinct from nullopt. The migration depends
  // on the difference: the first is set aside, the second is left in place.
  EXPECT_EQ(read_legacy_todos("[]"), std::vector<LegacyTodo>{});

  // Each text breaks one rule of the reader. Trailing text and a trailing comma are in the list
  // because a lenient JSON parser would let them through.
  for (std::string_view bad : {
           "",
           "{}",
           "[{\"done\": true}]",                         // no text
           "[{\"text\": \"a\", \"done\": null}]",        // null is no default
           "[{\"text\": \"a\", \"tags\": [1]}]",         // tag not a string
           "[{\"text\": \"a\", \"tags\": null}]",
           "[{\"text\": \"a\", \"text\": \"b\"}]",       // given twice
           "[[\"a\", false, []]]",                       // not an object
           "[{\"text\": \"a\"}, {\"text\": 5}]",         // one bad element spoils all
           "[{\"text\": \"a\"}] x",
           "[{\"text\": \"a\"},]",
       }) {
    EXPECT_EQ(read_legacy_todos(bad), std::nullopt) << bad;
  }
  // For bookmarks "url" is the required member. A title may be missing, as above, but a null title
  // is refused like any other member of the wrong type.
  EXPECT_EQ(read_legacy_bookmarks("[{\"title\": \"t\"}]"), std::nullopt);
  EXPECT_EQ(read_legacy_bookmarks("[{\"url\": \"u\", \"title\": null}]"), std::nullopt);
}

// A fresh vault per test, with the notes and application folders already there, and a fixed clock
// so that results do not depend on the time of the run.
class LegacyMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(notes());
    fs::create_directories(app());
  }
  const fs::path& root() const { return vault_.path(); }
  fs::path app() const { return root() / ".tamsel"; }
  fs::path notes() const { return root() / "notes"; }
  std::string read(const fs::path& path) const { return platform::read_file(path).value(); }
  Result<void> migrate() { return migrate_legacy_data(root(), clock_); }
  // Every file below the vault, as "rel path" texts.
  std::set<std::string> files() const {
    std::set<std::string> out;
    // Folders are not listed, so an empty one left behind goes unnoticed here and needs its own
    // check. The write lock file is left out to keep the expected sets to notes and legacy files.
    for (const auto& e : fs::recursive_directory_iterator(root())) {
      const std::string rel = fs::relative(e.path(), root()).string();
      if (!e.is_directory() && rel != test::kWriteLockFile) out.insert(rel);
    }
    return out;
  }

  test::TempDir vault_;
  platform::FixedClock clock_{1700000000000};
};

TEST_F(LegacyMigrationTest, NothingToMigrateChangesNothing) {
  // A tags file on its own starts nothing: it is set aside together with its main file, and here
  // there is none.
  test::write_file(app() / "todos_tags.json", "[]");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(files(), std::set<std::string>{".tamsel/todos_tags.json"});
}

TEST_F(LegacyMigrationTest, BothKindsBecomeNotesAndTheirFilesAreSetAside) {
  test::write_file(app() / "todos.json", R"([{"text": " Water plants ", "done": true, "tags": ["home", "daily"]},
                                             {"text": "Taxes"}])");
  test::write_file(app() / "todos_tags.json", "[\"home\"]");
  test::write_file(app() / "bookmarks.json", R"([{"url": "https://example.org", "title": "  "}])");
  // An archive from before is already in the way. The rename is expected to replace it, which the
  // check of the first two characters below proves: "[{" comes from the new file, not from
  // "older".
  test::write_file(app() / "bookmarks.json.archived", "older");
  ASSERT_TRUE(migrate().has_value());

  // A migrated note is a heading with its name, an empty line, then one line per record, each
  // ending in a line feed. The recognition of an already written note compares this exact text, so
  // a change of format affects that too.
  EXPECT_EQ(read(notes() / "Todos.md"), "# Todos\n\n- [x] Water plants #home #daily\n- [ ] Taxes\n");
  EXPECT_EQ(read(notes() / "Bookmarks.md"), "# Bookmarks\n\n- [https://example.org](https://example.org)\n");
  EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json.archived", ".tamsel/todos_tags.json.archived",
                                            ".tamsel/bookmarks.json.archived", "notes/Todos.md",
                                            "notes/Bookmarks.md"}));
  EXPECT_EQ(read(app() / "bookmarks.json.archived").substr(0, 2), "[{");
  EXPECT_FALSE(fs::exists(root() / ".tamsel" / "history"));  // no snapshot of the empty note

  // A second opening changes nothing.
  const std::set<std::string> before = files();
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(files(), before);
}

TEST_F(LegacyMigrationTest, AnEmptyArrayMakesNoNoteButIsSetAside) {
  // Valid but without records: no note is made, yet both files are set aside so the next opening
  // does not read them again. The tags file holds "{}" here and an array elsewhere; its content
  // makes no difference.
  test::write_file(app() / "todos.json", " [ ] ");
  test::write_file(app() / "todos_tags.json", "{}");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json.archived", ".tamsel/todos_tags.json.archived"}));
}

TEST_F(LegacyMigrationTest, ATakenNameGivesTheNextFreeOne) {
  test::write_file(notes() / "Todos.md", "mine");
  test::write_file(app() / "todos.json", R"([{"text": "a"}])");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(read(notes() / "Todos.md"), "mine");
  EXPECT_EQ(read(notes() / "Todos 2.md"), "# Todos\n\n- [ ] a\n");
}

TEST_F(LegacyMigrationTest, InvalidRecordsAreSkippedSilentlyAndLeftInPlace) {
  // One null member spoils the to-do file, which stays with its tags file. That is not an error:
  // the call succeeds and the bookmarks are still migrated.
  test::write_file(app() / "todos.json", R"([{"text": "a", "done": null}])");
  test::write_file(app() / "todos_tags.json", "[]");
  test::write_file(app() / "bookmarks.json", R"([{"url": "u", "title": "T", "tags": ["x"]}])");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json", ".tamsel/todos_tags.json",
                                            ".tamsel/bookmarks.json.archived", "notes/Bookmarks.md"}));
  EXPECT_EQ(read(notes() / "Bookmarks.md"), "# Bookmarks\n\n- [T](u) #x\n");
}

TEST_F(LegacyMigrationTest, AnUnreadableFileStopsTheMigration) {
  // A byte that is not UTF-8 is a read failure, not an invalid record, so it is reported. To-dos
  // come first, which is why the valid bookmarks file is still untouched afterwards.
  test::write_file(app() / "todos.json", "[\xff]");
  test::write_file(app() / "bookmarks.json", R"([{"url": "u"}])");
  const Result<void> migrated = migrate();
  ASSERT_FALSE(migrated.has_value());
  EXPECT_EQ(migrated.error().message(), "io error: stream did not contain valid UTF-8");
  EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json", ".tamsel/bookmarks.json"}));
}

TEST_F(LegacyMigrationTest, AMissingNotesFolderFailsBeforeAnythingIsSetAside) {
  // The folder is still empty at this point, so a plain remove is enough. Note creation then fails
  // before the rename, and the to-do file stays where a later opening can pick it up.
  fs::remove(notes());
  test::write_file(app() / "todos.json", R"([{"text": "a"}])");
  const Result<void> migrated = migrate();
  ASSERT_FALSE(migrated.has_value());
  EXPECT_EQ(migrated.error().kind(), AppError::Kind::NotFound);
  EXPECT_EQ(migrated.error().message(), "not found: ");
  EXPECT_EQ(files(), std::set<std::string>{".tamsel/todos.json"});
}

TEST_F(LegacyMigrationTest, AFailedSettingAsideDoesNotMigrateTwice) {
  test::write_file(app() / "todos.json", R"([{"text": "a"}])");
  test::write_file(app() / "bookmarks.json", R"([{"url": "u"}])");
  // A non-empty folder where the archived file should go makes the rename fail.
  test::write_file(app() / "todos.json.archived" / "keep", "");

  for (int opening = 0; opening < 2; ++opening) {
    const Result<void> migrated = migrate();
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json", ".tamsel/todos.json.archived/keep",
                                              ".tamsel/bookmarks.json", "notes/Todos.md"}))
        << "opening " << opening;
  }

  // With the obstacle gone, the third opening sets the to-dos aside without a new note and goes on
  // to the bookmarks.
  fs::remove_all(app() / "todos.json.archived");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(files(), (std::set<std::string>{".tamsel/todos.json.archived", ".tamsel/bookmarks.json.archived",
                                            "notes/Todos.md", "notes/Bookmarks.md"}));
  EXPECT_EQ(read(notes() / "Todos.md"), "# Todos\n\n- [ ] a\n");
}

TEST_F(LegacyMigrationTest, AnEditedNoteOfTheSameNameIsNotTakenForTheMigratedOne) {
  // Neither note equals the text to be written: the first has its box ticked, the second holds
  // just the beginning of it. The comparison must cover the whole text, or the record "b" would be
  // lost when the file is set aside.
  test::write_file(notes() / "Todos.md", "# Todos\n\n- [x] a\n");
  test::write_file(notes() / "Todos 2.md", "# Todos\n\n- [ ] a\n");
  test::write_file(app() / "todos.json", R"([{"text": "a"}, {"text": "b"}])");
  ASSERT_TRUE(migrate().has_value());
  EXPECT_EQ(read(notes() / "Todos 3.md"), "# Todos\n\n- [ ] a\n- [ ] b\n");
  EXPECT_EQ(read(notes() / "Todos 2.md"), "# Todos\n\n- [ ] a\n");
}

}  // namespace
}  // namespace tamsel::legacy
