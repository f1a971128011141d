/*
 * Checks the proposals against folders really made under a temporary home, the JSON text of a
 * status, and the due rule at its boundaries. The first and last tests run tables whose case names
 * appear in a failure.
 */
#include "backup/status.h"

#include <gtest/gtest.h>

#include <limits>

#include "records/json_codec.h"
#include "test_util.h"

namespace tamsel::backup {
namespace {

namespace fs = std::filesystem;

// The cases also fix precedence: when two places for one drive exist, a single proposal comes out,
// and OneDrive yields none.
TEST(BackupSuggestions, CloudDrivesFoundUnderTheHomeFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // made under the home folder
    std::vector<std::pair<std::string, std::string>> expected;  // label, path below home
  };
  const std::vector<Case> cases = {
      {"none", {"Documents"}, {}},
      {"both", {"iCloudDrive", "Dropbox"},
       {{"iCloud Drive", "iCloudDrive/Tamsel Backups"}, {"Dropbox", "Dropbox/Tamsel Backups"}}},
      {"mac iCloud first", {"iCloudDrive", "Library/Mobile Documents/com~apple~CloudDocs"},
       {{"iCloud Drive", "Library/Mobile Documents/com~apple~CloudDocs/Tamsel Backups"}}},
      {"cloud storage", {"Library/CloudStorage/OneDrive", "Library/CloudStorage/Dropbox-Work"},
       {{"Dropbox", "Library/CloudStorage/Dropbox-Work/Tamsel Backups"}}},
      {"home Dropbox wins", {"Library/CloudStorage/Dropbox-Work", "Dropbox"}, {{"Dropbox", "Dropbox/Tamsel Backups"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    // Only the drive folders are made. "Tamsel Backups" is absent in every case and still
    // proposed.
    for (const std::string& folder : c.folders) fs::create_directories(home.path() / folder);
    std::vector<BackupFolderSuggestion> expected;
    for (const auto& [label, rel] : c.expected) expected.push_back({label, (home.path() / rel).string()});
    EXPECT_EQ(suggest_backup_folders(home.path()), expected);
  }
  // A file of the name is no drive.
  test::TempDir home;
  test::write_file(home.path() / "Dropbox", "x");
  EXPECT_TRUE(suggest_backup_folders(home.path()).empty());
}

TEST(BackupStatusRecord, WrittenWithEveryMemberInOrder) {
  AppConfig config;
  // Without a folder or a record the members are written as null, not left out.
  EXPECT_EQ(json::to_compact(backup_status(config, "/v", std::nullopt)), R"({"folder":null,"suggestions":[],"last":null})");
  config.backup.folder = "/b";
  config.backup.last["/v"] = BackupRecord{5, true, "v-2025-03-07-0905.zip", 9};
  // The key differs by one slash and must not be picked up, since records are looked up by the
  // exact key.
  config.backup.last["/v/"] = BackupRecord{6, false, "x", 0};
  EXPECT_EQ(json::to_compact(backup_status(config, "/v", std::nullopt)),
            R"({"folder":"/b","suggestions":[],"last":{"atMs":5,"ok":true,"detail":"v-2025-03-07-0905.zip","size":9}})");
}

TEST(BackupDue, ByTheLastRecord) {
  const std::int64_t now = 1'700'000'000'000;
  struct Case {
    const char* name;
    std::optional<BackupRecord> last;
    bool due;
  };
  // The limit is inclusive: 86,399,999 ms is too soon, 86,400,000 ms is due. A success dated ahead
  // of now is not due, and a failure is due whatever its time. The two extreme values would
  // overflow if the age were computed as now minus the stored time.
  const std::vector<Case> cases = {
      {"never", std::nullopt, true},
      {"failed just now", BackupRecord{now, false, "x", 0}, true},
      {"one ms short of a day", BackupRecord{now - 86'399'999, true, "a.zip", 1}, false},
      {"a day", BackupRecord{now - 86'400'000, true, "a.zip", 1}, true},
      {"in the future", BackupRecord{now + 3'600'000, true, "a.zip", 1}, false},
      {"far past", BackupRecord{std::numeric_limits<std::int64_t>::min(), true, "a.zip", 1}, true},
      {"far future", BackupRecord{std::numeric_limits<std::int64_t>::max(), true, "a.zip", 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(backup_is_due(c.last, now), c.due) << c.name;
}

}  // namespace
}  // namespace tamsel::backup
