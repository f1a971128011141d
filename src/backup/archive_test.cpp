/*
 * Makes real backups of small vaults in temporary folders and reads the archives back with
 * Python's zipfile and with unzip, so the writer is judged by readers that share none of its code.
 * The Backups fixture fixes the time zone and the clock, which makes every archive name
 * predictable; tests move the clock or build a second one to get archives of other days.
 * FailedBackups adds an earlier archive and a snapshot of the folder, against which each failure
 * is compared. The after_walk hook changes the vault between its listing and the reading of its
 * files. The last test checks the choice of backup folder alone.
 */
#include "backup/archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <ctime>
#include <set>

#include "test_util.h"

namespace tamsel::backup {
namespace {

namespace fs = std::filesystem;

// Reads an archive back with Python's zipfile, which checks every entry's CRC: the comment,
// and per entry the name, date, method, bytes (as Latin-1 text), whether the name is flagged
// UTF-8, and the ids of the extra fields of its local header.
constexpr const char* kReader = R"PY(
import json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
out = {"bad": bad, "comment": z.comment.decode("utf-8", "replace"), "entries": []}
raw = open(sys.argv[1], "rb")
for i in z.infolist():
    raw.seek(i.header_offset)
    head = raw.read(30)
    n, e = struct.unpack("<HH", head[26:30])
    raw.read(n)
    extra = raw.read(e)
    ids = []
    while len(extra) >= 4:
        k, size = struct.unpack("<HH", extra[:4])
        ids.append(k)
        extra = extra[4 + size:]
    out["entries"].append({"name": i.filename, "date": list(i.date_time), "method": i.compress_type,
                           "data": z.read(i).decode("latin-1"), "utf8": bool(i.flag_bits & 0x800),
                           "local_extra": ids, "mode": i.external_attr >> 16})
print(json.dumps(out))
)PY";

// Gives only what the command writes to standard output, and an empty string when no pipe could be
// opened. The exit status is dropped, so callers judge by the text; those that also want the error
// output add "2>&1" themselves.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// Makes the path one shell word. Inside single quotes only a single quote is special, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The script goes two levels above the archive, which is the test's temporary folder and not the
// backup folder, so it never shows up in files_in(folder()). Parsing is told not to throw: when
// Python fails and prints nothing usable, the result is a discarded value, which callers test with
// is_discarded().
nlohmann::json read_back(const fs::path& archive) {
  const fs::path script = archive.parent_path().parent_path() / "reader.py";
  test::write_file(script, kReader);
  const std::string text = run("python3 " + quoted(script) + " " + quoted(archive));
  return nlohmann::json::parse(text, nullptr, false);
}

// Keeps the order in which the archive lists its entries, so a comparison with a vector checks the
// order as well as the names.
std::vector<std::string> names_of(const nlohmann::json& archive) {
  std::vector<std::string> names;
  for (const auto& entry : archive["entries"]) names.push_back(entry["name"]);
  return names;
}

// A set, because a directory iterator gives its entries in no fixed order. Folders below this one
// are named but not entered.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Milliseconds of a local time.
std::int64_t local_ms(int year, int month, int day, int hour, int minute) {
  // std::tm counts years from 1900 and months from 0, so March 2025 is 125 and 2.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime work out whether daylight saving time applies, instead of being
  // told.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

// Every test gets its own temporary folder with the vault and the backup folder side by side in
// it. Neither is created here: a test writes the vault's files, and the first backup has to make
// its folder.
class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from this function only. A derived SetUp that calls it goes on with its own
    // steps, though the test body is then not run.
    if (run("command -v python3").empty()) GTEST_SKIP() << "python3 reads the archives back";
  }
  fs::path vault() const { return dir_.path() / "My Vault"; }
  fs::path folder() const { return dir_.path() / "backups"; }

  // Reads the fixture's clock as it stands, so two calls with no advance between them fall in the
  // same minute and compete for one archive name.
  Result<BackupRecord> backup(const ArchiveOptions& options = {}) {
    return create_backup(vault(), "My Vault", folder(), clock_, options);
  }

  // Must stay above clock_: members are initialised in the order of declaration, and local_ms
  // reads the process's time zone through mktime.
  test::TimeZone tz_{"UTC"};
  test::TempDir dir_;
  // 42 seconds past 09:05, so the stamp has to drop seconds. Advancing by 10 seconds reaches
  // 09:05:52 and keeps the name, while 60 seconds reaches 09:06:42 and changes it.
  platform::FixedClock clock_{local_ms(2025, 3, 7, 9, 5) + 42'000};
};

TEST_F(Backups, TheArchiveHoldsNotesThenAppDataInByteOrderWithFixedDatesAndExactBytes) {
  const fs::path v = vault();
  test::write_file(v / "notes" / "b.md", "bee");
  test::write_file(v / "notes" / "a" / "z.md", "zed");
  test::write_file(v / "notes" / "a" / "history" / "h.md", "kept: only .tamsel/history is left out");
  test::write_file(v / "notes" / "a.md", "ay");
  test::write_file(v / "notes" / "B.md", "upper case sorts first");
  // The length is given because the text starts with a NUL, at which a plain C string would end:
  // three bytes and the seven of " binary" make 10. Read back as Latin-1 and held as UTF-8, the
  // byte 0xFF takes two bytes, hence 11 in the check below.
  test::write_file(v / "notes" / "\xc3\xa9t\xc3\xa9.md", std::string("\x00\x01\xff binary", 10));
  test::write_file(v / "notes" / "bad\xff.md", "a name that is not UTF-8");
  test::write_file(v / "notes" / ".DS_Store", "x");
  test::write_file(v / "notes" / "d" / ".DS_Store" / "inner.md", "a folder of that name too");
  test::write_file(v / "notes" / "a" / ".tamsel-tmp-4242-0123456789abcdef", "half a save");
  test::write_file(v / ".tamsel" / ".tamsel-tmp-0123456789abcdef", "half a save of the older form");
  // Only files become entries, so this folder leaves no trace in the archive.
  fs::create_directories(v / "notes" / "empty");
  test::write_file(v / ".tamsel" / "templates" / "daily.md", "# {{date}}");
  test::write_file(v / ".tamsel" / "history" / "a.md" / "1.md", "old text");
  test::write_file(v / ".tamsel" / "agent-log.jsonl", "{}\n");
  test::write_file(v / "AGENTS.md", "beside the two folders: not stored");
  test::write_file(dir_.path() / "outside" / "secret.md", "outside the vault");
  // Neither link may be followed, whether it leads to a folder or to a file; otherwise text from
  // outside the vault would be stored.
  fs::create_directory_symlink(dir_.path() / "outside", v / "notes" / "link");
  fs::create_symlink(dir_.path() / "outside" / "secret.md", v / "notes" / "link.md");
  // Opening a FIFO for reading normally blocks until a writer comes, so a walk that took it for a
  // file could hang the backup.
  ASSERT_EQ(::mkfifo((v / "notes" / "pipe.md").c_str(), 0644), 0);

  const auto record = backup();
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->detail, "My Vault-2025-03-07-0905.zip");
  EXPECT_TRUE(record->ok);
  EXPECT_EQ(record->atMs, clock_.now_ms());
  EXPECT_EQ(record->size, fs::file_size(folder() / record->detail));
  // The finished archive is the sole file, which also shows that no partial file stays after a
  // success.
  EXPECT_EQ(files_in(folder()), std::set<std::string>{record->detail});

  const nlohmann::json archive = read_back(folder() / record->detail);
  ASSERT_FALSE(archive.is_discarded());
  EXPECT_TRUE(archive["bad"].is_null());
  // The comment marks whose archive this is. It is compared with the canonical path because the
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(archive["comment"], fs::canonical(v).string());
  // The order is by path component, not by the whole string: "a" is a prefix of "a.md" and so
  // comes first, although '.' sorts before '/'. 'B' (0x42) precedes 'a' (0x61), and 0xC3 comes
  // last. The .tamsel files follow all notes even though '.' sorts before 'n'. The byte 0xFF in
  // the bad name is stored as U+FFFD.
  const std::vector<std::string> expected = {
      "notes/B.md", "notes/a/history/h.md", "notes/a/z.md", "notes/a.md", "notes/b.md", "notes/bad\xef\xbf\xbd.md",
      "notes/\xc3\xa9t\xc3\xa9.md", ".tamsel/agent-log.jsonl", ".tamsel/templates/daily.md"};
  EXPECT_EQ(names_of(archive), expected);
  for (const auto& entry : archive["entries"]) {
    const std::string name = entry["name"];
    SCOPED_TRACE(name);
    // The earliest date the zip format can hold, whatever the file's own time, so an entry's date
    // says nothing about when the note was saved.
    EXPECT_EQ(entry["date"], nlohmann::json::parse("[1980,1,1,0,0,0]"));
    EXPECT_EQ(entry["method"], 8);  // Deflate
    EXPECT_EQ(entry["local_extra"], nlohmann::json::array());
    // The upper half of the external attributes is a Unix mode: a regular file with permissions
    // 0644.
    EXPECT_EQ(entry["mode"], 0100644);
  }
  // An absent entry yields a marker text, so the comparison fails with a readable message.
  const auto bytes_of = [&](std::string_view name) {
    for (const auto& entry : archive["entries"]) {
      if (entry["name"] == name) return entry["data"].get<std::string>();
    }
    return std::string("(missing)");
  };
  EXPECT_EQ(bytes_of("notes/a/z.md"), "zed");
  EXPECT_EQ(bytes_of(".tamsel/templates/daily.md"), "# {{date}}");
  // Bytes through Latin-1: "\x00\x01\xff binary" reads back as U+0000, U+0001, U+00FF, ...
  EXPECT_EQ(bytes_of("notes/\xc3\xa9t\xc3\xa9.md"), std::string("\x00\x01\xc3\xbf binary", 11));
  // The independent unzip agrees the archive is sound.
  EXPECT_NE(run("unzip -tq " + quoted(folder() / record->detail) + " 2>&1").find("No errors"), std::string::npos);
}

// The first backup finds no notes folder and no files at all, the second only app data. The mark
// must be present even in an archive without entries, since later backups use it to tell whose
// archive it is.
TEST_F(Backups, AnEmptyVaultOrOneWithoutNotesStillGivesAReadableArchive) {
  fs::create_directories(vault() / ".tamsel");
  auto record = backup();
  ASSERT_TRUE(record) << record.error().message();
  nlohmann::json archive = read_back(folder() / record->detail);
  ASSERT_FALSE(archive.is_discarded());
  EXPECT_EQ(archive["entries"], nlohmann::json::array());
  EXPECT_EQ(archive["comment"], fs::canonical(vault()).string());
  EXPECT_EQ(archive_mark(folder() / record->detail), fs::canonical(vault()).string());

  test::write_file(vault() / ".tamsel" / "templates" / "t.md", "t");
  clock_.advance(60'000);
  record = backup();
  ASSERT_TRUE(record);
  EXPECT_EQ(names_of(read_back(folder() / record->detail)), std::vector<std::string>{".tamsel/templates/t.md"});
}

// The name is taken, but by this vault's own archive, so it is overwritten and no " 2" is added.
TEST_F(Backups, ASecondBackupInTheSameMinuteReplacesTheFirst) {
  test::write_file(vault() / "notes" / "a.md", "one");
  ASSERT_TRUE(backup());
  test::write_file(vault() / "notes" / "a.md", "two");
  clock_.advance(10'000);
  const auto record = backup();
  ASSERT_TRUE(record);
  EXPECT_EQ(files_in(folder()), std::set<std::string>{"My Vault-2025-03-07-0905.zip"});
  EXPECT_EQ(read_back(folder() / record->detail)["entries"][0]["data"], "two");
}

TEST_F(Backups, TwoVaultsOfOneNameKeepEachOthersArchives) {
  const fs::path other = dir_.path() / "elsewhere" / "My Vault";
  test::write_file(other / "notes" / "theirs.md", "theirs");
  test::write_file(vault() / "notes" / "mine.md", "mine");
  // The other vault backed up in this very minute, yesterday, and long ago: thinning on
  // behalf of this vault would delete the last.
  for (const std::int64_t days : {0, 1, 280}) {
    // The loop goes back in time on purpose. Each run sees the archives made before it as dated
    // after its own today, and thinning keeps those. With the oldest first, yesterday's run would
    // delete the archive of 31 May 2024, which lies outside its six months.
    platform::FixedClock then(clock_.now_ms() - days * 86'400'000LL);
    ASSERT_TRUE(create_backup(other, "My Vault", folder(), then));
  }
  ASSERT_EQ(files_in(folder()).size(), 3u);

  const auto record = backup();
  ASSERT_TRUE(record) << record.error().message();
  // The plain name belongs to the other vault, so the next candidate is taken.
  EXPECT_EQ(record->detail, "My Vault-2025-03-07-0905 2.zip");
  EXPECT_EQ(files_in(folder()).size(), 4u);  // nothing of the other vault's was thinned
  EXPECT_EQ(names_of(read_back(folder() / "My Vault-2025-03-07-0905.zip")), std::vector<std::string>{"notes/theirs.md"});
  EXPECT_EQ(names_of(read_back(folder() / record->detail)), std::vector<std::string>{"notes/mine.md"});
  // Again in the same minute: this vault replaces its own archive, never the other's.
  EXPECT_EQ(backup()->detail, "My Vault-2025-03-07-0905 2.zip");
  EXPECT_EQ(files_in(folder()).size(), 4u);
}

TEST_F(Backups, ThinningDeletesOnlyThisVaultsSurplusArchives) {
  test::write_file(vault() / "notes" / "a.md", "a");
  // Daily backups for 40 days, then files that only look like archives.
  for (int day = 40; day >= 1; --day) {
    // Oldest first, as in real use: every run thins what the earlier ones left, so the final count
    // also shows that no archive needed later was deleted too early.
    platform::FixedClock then(clock_.now_ms() - day * 86'400'000LL);
    ASSERT_TRUE(create_backup(vault(), "My Vault", folder(), then));
  }
  test::write_file(folder() / "My Vault-2025-13-01-0000.zip", "not a date");
  test::write_file(folder() / "My Vault-2025-01-01-0000.zip.part", "left by a cut-short backup");
  // The name is well formed and its date is one thinning would drop, since January has newer
  // archives. Only the missing mark saves it.
  test::write_file(folder() / "My Vault-2025-01-02-0000.zip", "no mark: not known to be this vault's");
  ASSERT_TRUE(backup());
  const std::set<std::string> left = files_in(folder());
  EXPECT_TRUE(left.contains("My Vault-2025-13-01-0000.zip"));
  EXPECT_TRUE(left.contains("My Vault-2025-01-01-0000.zip.part"));
  EXPECT_TRUE(left.contains("My Vault-2025-01-02-0000.zip"));
  EXPECT_TRUE(left.contains("My Vault-2025-03-07-0905.zip"));
  EXPECT_TRUE(left.contains("My Vault-2025-02-28-0905.zip"));   // the newest of February
  EXPECT_FALSE(left.contains("My Vault-2025-02-27-0905.zip"));  // 8 days old, same week as 2 March
  EXPECT_TRUE(left.contains("My Vault-2025-03-01-0905.zip"));   // 6 days old
  // The twelve are 1 to 7 March as the last 7 days, the Sundays 9, 16 and 23 February for their
  // weeks, 28 February and 31 January for their months. The week of 2 March and the current one
  // are already covered by the daily ones.
  EXPECT_EQ(left.size(), 3u + 12u);  // the three look-alikes, and today plus 11 of the 40
}

TEST_F(Backups, LargeEntriesAreWrittenWithZip64Records) {
  // Pseudo-random bytes hardly shrink under Deflate, so the entry is far over the lowered
  // threshold both before and after compression. The one byte of small.md stays under it, which
  // shows that the choice is made per entry.
  std::string big(300'000, '\0');
  test::XorShift random(7);
  for (char& c : big) c = static_cast<char>(random.next());
  test::write_file(vault() / "notes" / "big.md", big);
  test::write_file(vault() / "notes" / "small.md", "s");
  // The threshold stands in for the 32-bit limits, which a test cannot reach in its time.
  ArchiveOptions options;
  options.zip64_from = 1000;
  const auto record = backup(options);
  ASSERT_TRUE(record) << record.error().message();
  const nlohmann::json archive = read_back(folder() / record->detail);
  ASSERT_FALSE(archive.is_discarded());
  EXPECT_TRUE(archive["bad"].is_null());
  EXPECT_EQ(archive["entries"][0]["local_extra"], nlohmann::json::parse("[1]"));  // the ZIP64 field
  EXPECT_EQ(archive["entries"][1]["local_extra"], nlohmann::json::array());
  EXPECT_EQ(archive["entries"][1]["data"], "s");
  EXPECT_NE(run("unzip -tq " + quoted(folder() / record->detail) + " 2>&1").find("No errors"), std::string::npos);
}

// The setup makes one good archive dated a day earlier and then records the folder, so a failed
// backup can be shown to have neither harmed that archive nor added a file.
class FailedBackups : public Backups {
 protected:
  void SetUp() override {
    Backups::SetUp();
    test::write_file(vault() / "notes" / "a.md", "a");
    platform::FixedClock yesterday(clock_.now_ms() - 86'400'000);
    ASSERT_TRUE(create_backup(vault(), "My Vault", folder(), yesterday));
    before_ = test::files_under(folder());
  }
  // The earlier archive is untouched and nothing else is left behind.
  void expect_folder_unchanged() { EXPECT_EQ(test::files_under(folder()), before_); }

  std::map<std::string, std::string> before_;
};

TEST_F(FailedBackups, AFullDiskFailsWithIoAndLeavesNoPartialFile) {
  std::string data(2'000'000, '\0');
  // The data must not compress: two million zero bytes would deflate to a few kilobytes and fit
  // under the limit of 100,000.
  test::XorShift random(3);
  for (char& c : data) c = static_cast<char>(random.next());
  test::write_file(vault() / "notes" / "big.md", data);
  Result<BackupRecord> record;
  {
    // The inner scope confines the limit to the backup, so later writes of the test process are
    // not cut short. The result is declared outside to outlive it.
    test::FileSizeLimit limit(100'000);
    record = backup();
  }
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().kind(), AppError::Kind::Io) << record.error().message();
  expect_folder_unchanged();
}

TEST_F(FailedBackups, AFileThatCannotBeReadFailsWithIo) {
  // A folder in a file's place opens, but reading it fails (EISDIR).
  ArchiveOptions options;
  // a.md has been listed as a regular file by the time this runs. A file that has vanished is
  // merely left out, but one that opens and then can't be read fails the whole backup.
  options.after_walk = [&] {
    fs::remove(vault() / "notes" / "a.md");
    fs::create_directory(vault() / "notes" / "a.md");
  };
  const auto record = backup(options);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error(), AppError::io_errno(EISDIR));
  expect_folder_unchanged();
}

TEST_F(FailedBackups, ACancelledBackupLeavesNoPartialFile) {
  // Set before the call, so the outcome doesn't depend on timing. The options hold only a pointer,
  // so the flag has to outlive the backup.
  std::atomic<bool> cancel{true};
  ArchiveOptions options;
  options.cancel = &cancel;
  const auto record = backup(options);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error(), AppError::other("the backup was cancelled"));
  expect_folder_unchanged();
}

TEST_F(Backups, FilesThatGoDuringTheBackupAreLeftOut) {
  test::write_file(vault() / "notes" / "a.md", "a");
  test::write_file(vault() / "notes" / "gone" / "b.md", "b");
  test::write_file(vault() / "notes" / "c.md", "c");
  test::write_file(dir_.path() / "outside.md", "outside");
  ArchiveOptions options;
  options.after_walk = [&] {
    // Removes the folder along with the file, so opening b.md fails at a parent and not just at
    // its last component.
    fs::remove_all(vault() / "notes" / "gone");
    // A link put in a file's place is not followed.
    fs::remove(vault() / "notes" / "c.md");
    fs::create_symlink(dir_.path() / "outside.md", vault() / "notes" / "c.md");
  };
  const auto record = backup(options);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(names_of(read_back(folder() / record->detail)), std::vector<std::string>{"notes/a.md"});
  EXPECT_EQ(files_in(folder()), std::set<std::string>{record->detail});
}

TEST(BackupFolderCheck, RefusalsAndAcceptance) {
  test::TempDir dir;
  const fs::path v = dir.path() / "v";
  fs::create_directories(v / "notes");
  fs::create_directory_symlink(v / "notes", dir.path() / "into-vault");
  test::write_file(dir.path() / "file", "x");
  // A folder sits where the check writes its test file, so that write fails even for a user who
  // may write anywhere.
  fs::create_directories(dir.path() / "probe-taken" / kWriteTestFile);
  const AppError inside = AppError::invalid_input("the backup folder can't be inside the vault");
  struct Case {
    fs::path folder;
    std::optional<AppError> error;
  };
  // The refusals cover the vault itself, a path below it that doesn't exist yet, one through a
  // link and one through "..". "v2" guards against comparing plain text: it starts with "v" but is
  // a sibling of the vault, not a folder in it.
  const std::vector<Case> cases = {
      {v, inside},
      {v / "notes" / "deep" / "er", inside},
      {dir.path() / "into-vault" / "b", inside},
      {dir.path() / "x" / ".." / "v" / "b", inside},
      {fs::path("relative/folder"), AppError::invalid_input("the backup folder must be an absolute path")},
      {dir.path() / "file" / "b", AppError::other("can't use the backup folder: Not a directory (os error 20)")},
      {dir.path() / "probe-taken", AppError::other("the backup folder isn't writable: Is a directory (os error 21)")},
      {dir.path() / "new" / "backups", std::nullopt},
      {dir.path(), std::nullopt},  // a folder that holds the vault is fine
      {dir.path() / "v2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const Result<void> checked = check_backup_folder(v, c.folder);
    if (c.error) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), *c.error);
    } else {
      // Acceptance has effects: the folder is created with its missing parents, and the test file
      // is removed again.
      EXPECT_TRUE(checked) << checked.error().message();
      EXPECT_TRUE(fs::is_directory(c.folder));
      EXPECT_FALSE(fs::exists(c.folder / kWriteTestFile));
    }
  }
  // A refused folder inside the vault was not made there.
  EXPECT_FALSE(fs::exists(v / "notes" / "deep"));
  // Where "into-vault/b" and "x/../v/b" would have ended up, had they been made before being
  // refused.
  EXPECT_FALSE(fs::exists(v / "notes" / "b"));
  EXPECT_FALSE(fs::exists(v / "b"));
}

}  // namespace
}  // namespace tamsel::backup
