/*
 * Drives the settings store against real files under a temporary folder, with a fake environment,
 * a fixed clock and a string stream for notices. Tests put raw text into the settings file or call
 * setters, then compare the reloaded record, the bytes on disk, the mode bits and the notices.
 * ParsedFileCache is also tested alone, with a parser that counts its calls. Because the cache
 * does not keep a parse of a file modified less than a second ago, tests that need caching first
 * move the file's time back with age().
 */
#include "user_folder/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/secret.h"
#include "test_util.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// The store uses this clock to name moved-aside files. Whether a stamp has settled is judged by
// the system clock, so a fixed time in the past does not disturb the cache.
constexpr std::int64_t kNow = 1700000000000;
// A long, distinctive text, so that finding it in a file or a notice means the plain token got
// there.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string read(const fs::path& p) {
  auto text = platform::read_file(p);
  return text ? *text : "<unreadable>";
}

// Gives each test its own empty settings location. The user folder is not created here, so the
// first store call that needs it has to make it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest()
      : appdata_(tmp_.path() / "Roaming"),
        store_([this](const char* name) -> std::optional<std::string> {
                 // Only this one variable is answered, so the store resolves its folder inside the
                 // temporary directory and not in the home of whoever runs the tests.
                 if (std::string_view(name) == "APPDATA") return appdata_.string();
                 return std::nullopt;
               },
               clock_, diagnostics_) {}

  fs::path folder() const { return appdata_ / "app.tamsel"; }
  fs::path file() const { return folder() / "config.json"; }
  // Writes past the store, as another process or a hand edit would, so neither its lock nor its
  // checks apply.
  void write_config(std::string_view text) { test::write_file(file(), text); }

  // The declaration order matters: appdata_ is built from tmp_, and store_ keeps references to
  // clock_ and diagnostics_, so it must be built after them and destroyed before them.
  test::TempDir tmp_;
  fs::path appdata_;
  platform::FixedClock clock_{kNow};
  std::ostringstream diagnostics_;
  SettingsStore store_;
};

// Loading goes through config_path(), which creates the folder; the defaults themselves are not
// written out.
TEST_F(SettingsStoreTest, FirstLoadMakesThePrivateFolderButNoFile) {
  EXPECT_EQ(store_.load_config(), default_app_config());
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(test::mode_of(folder()), 0700u);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(*store_.config_path(), file());
}

TEST_F(SettingsStoreTest, SaveWritesTheWholePrivateFileAndLoadGivesItBack) {
  // An empty object is a valid record in which every member takes its default. The save therefore
  // replaces it without moving it aside, and the empty diagnostics at the end confirm that.
  write_config("{}\n");
  EXPECT_EQ(store_.load_config(), default_app_config());
  ASSERT_TRUE(store_.save_config(default_app_config()));
  EXPECT_EQ(read(file()), write_settings_text(default_app_config()));
  EXPECT_EQ(test::mode_of(file()), 0600u);

  AppConfig c = default_app_config();
  c.vaultPath = "C:\\Notes";
  // Non-ASCII text, backslashes, braces and a negative number have to survive the round trip.
  c.imageUpload = {ImageUploadMode::Custom, "上传 {path}"};
  c.cliAccess["C:\\Notes"] = CliAccess::ReadWrite;
  c.backup.last["C:\\Notes"] = BackupRecord{-1, true, "n.zip", 7};
  ASSERT_TRUE(store_.save_config(c));
  EXPECT_EQ(read(file()).back(), '}');
  EXPECT_EQ(store_.load_config(), c);
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(SettingsStoreTest, OlderWideFileIsMadePrivate) {
  write_config("{}");
  // 0644 & 077 is 044, not zero, so the save first narrows the old file to 0644 & 0700 = 0600 and
  // then replaces it with a new 0600 file.
  fs::permissions(file(), fs::perms(0644));
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  EXPECT_EQ(test::mode_of(file()), 0600u);
}

TEST_F(SettingsStoreTest, LegacyPaletteMigration) {
  struct Case {
    const char* text;
    LightPalette light;
    DarkPalette dark;
  };
  // The old name is translated only when it matches exactly and both newer palettes are at their
  // default. One explicit choice blocks the whole translation: with "neon-noir" set for dark,
  // light stays at Default and does not become PaperTextured.
  const Case cases[] = {
      {R"({"palette": "paper-basalt"})", LightPalette::PaperTextured, DarkPalette::Basalt},
      {R"({"palette": "paper-basalt", "lightPalette": "default", "darkPalette": "default"})",
       LightPalette::PaperTextured, DarkPalette::Basalt},
      {R"({"palette": "paper-basalt", "darkPalette": "neon-noir"})", LightPalette::Default, DarkPalette::NeonNoir},
      {R"({"palette": "paper-basalt", "lightPalette": "paper"})", LightPalette::Paper, DarkPalette::Default},
      {R"({"palette": "Paper-Basalt"})", LightPalette::Default, DarkPalette::Default},
      {R"({"palette": "paper"})", LightPalette::Default, DarkPalette::Default},
      {R"({"palette": null})", LightPalette::Default, DarkPalette::Default},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    write_config(k.text);
    const AppConfig c = store_.load_config();
    EXPECT_EQ(c.lightPalette, k.light);
    EXPECT_EQ(c.darkPalette, k.dark);
    EXPECT_EQ(c.palette, std::nullopt);
    EXPECT_EQ(read(file()), k.text) << "loading never writes";
  }

  // The file keeps `palette` until the next save, which writes the migrated values.
  write_config(R"({"palette": "paper-basalt"})");
  // An unrelated setter is enough, because each change loads the migrated record and writes it
  // back whole.
  ASSERT_TRUE(store_.set_usage_stats(false));
  const std::string saved = read(file());
  // The search is case-sensitive: "lightPalette" and "darkPalette" have a capital P, so only the
  // old member could match.
  EXPECT_EQ(saved.find("palette\""), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("lightPalette": "paper-textured")"), std::string::npos);
  EXPECT_NE(saved.find(R"("darkPalette": "basalt")"), std::string::npos);
}

TEST_F(SettingsStoreTest, TokenIsProtectedOnDisk) {
  ASSERT_TRUE(store_.set_mcp_token(kToken));
  const std::string saved = read(file());
  EXPECT_EQ(saved.find(kToken), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("token": "enc:v1:)"), std::string::npos) << saved;
  // Protecting the token creates the key file beside the settings, and it must be as private as
  // they are.
  EXPECT_EQ(test::mode_of(folder() / "secret.key"), 0600u);
  EXPECT_EQ(store_.load_config().mcpServer.token, kToken);
  // The command line reads the same file by its own path.
  EXPECT_EQ(load_config_file(file()).mcpServer.token, kToken);

  // Other changes keep the token; an empty token stays empty on disk.
  ASSERT_TRUE(store_.set_theme(Theme::Light));
  EXPECT_EQ(store_.load_config().mcpServer.token, kToken);
  // save_locked skips protection for an empty token, so it appears in the file as a plain empty
  // string.
  ASSERT_TRUE(store_.set_mcp_token(""));
  EXPECT_NE(read(file()).find(R"("token": "")"), std::string::npos);
  EXPECT_EQ(diagnostics_.str(), "");
}

// A token that is not in protected form is loaded as it stands. Since a save protects whatever
// token the record holds, a language change is enough to convert the file.
TEST_F(SettingsStoreTest, PlainTokenOfAnOlderFileIsProtectedByTheNextSave) {
  write_config(R"({"mcpServer": {"enabled": true, "token": ")" + kToken + R"("}})");
  EXPECT_EQ(store_.load_config().mcpServer.token, kToken);
  ASSERT_TRUE(store_.set_language(Language::ZhCN));
  EXPECT_EQ(read(file()).find(kToken), std::string::npos);
  const AppConfig c = store_.load_config();
  EXPECT_EQ(c.mcpServer.token, kToken);
  EXPECT_TRUE(c.mcpServer.enabled);
}

TEST_F(SettingsStoreTest, TokenThatNoLongerDecryptsLoadsAsNone) {
  ASSERT_TRUE(store_.set_mcp_token(kToken));
  // Without its key the stored token cannot be recovered. The load gives an empty token but keeps
  // the rest of the record, and that result is not cached, so a key that comes back would be
  // noticed.
  fs::remove(folder() / "secret.key");
  const AppConfig c = store_.load_config();
  EXPECT_EQ(c.mcpServer.token, "");
  EXPECT_EQ(c.theme, Theme::System);
  // Setting a token after the loss must work again, with a value that can be read back.
  ASSERT_TRUE(store_.set_mcp_token("new"));
  EXPECT_EQ(store_.load_config().mcpServer.token, "new");
}

TEST_F(SettingsStoreTest, UnreadableFileLoadsAsDefaultsAndIsMovedAsideBeforeTheNextSave) {
  // One unknown theme name makes the whole record invalid, so the good vaultPath beside it is not
  // used either.
  const std::string bad = R"({"vaultPath": "/v", "theme": "blue", "mcpServer": {"token": "s3cret-plain"}})";
  write_config(bad);
  EXPECT_EQ(store_.load_config(), default_app_config());
  EXPECT_EQ(read(file()), bad) << "loading never writes";

  // The change starts from the defaults that the failed load gave. The new file therefore holds
  // the default settings plus the language, and the old values remain only in the file moved
  // aside.
  ASSERT_TRUE(store_.set_language(Language::ZhCN));
  const fs::path aside = folder() / ("config.json.bad-" + std::to_string(kNow));
  EXPECT_EQ(read(aside), bad);
  EXPECT_EQ(test::mode_of(aside), 0600u);
  AppConfig want = default_app_config();
  want.language = Language::ZhCN;
  EXPECT_EQ(read(file()), write_settings_text(want));

  const std::string notice = diagnostics_.str();
  EXPECT_NE(notice.find(aside.string()), std::string::npos) << notice;
  EXPECT_EQ(notice.find("s3cret"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("blue"), std::string::npos) << notice;

  // A good file is not moved again, and the notice came once.
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  EXPECT_EQ(diagnostics_.str(), notice);
  // Counting the entries also shows that the atomic write left no temporary file behind and that
  // no key was made, as there is no token.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2) << "config and aside";

  // A second bad file in the same millisecond does not replace the first one kept.
  write_config("\xEF\xBB\xBF{}");
  ASSERT_TRUE(store_.set_theme(Theme::Light));
  EXPECT_EQ(read(aside), bad);
  // The clock stands still, so the first choice of name is taken and the numbering, which starts
  // at 2, supplies the next one.
  EXPECT_EQ(read(fs::path(aside.string() + "-2")), "\xEF\xBB\xBF{}");
}

TEST_F(SettingsStoreTest, NonUtf8FileIsUnreadableToo) {
  // The JSON around the 0xFF byte is well formed; only the encoding is wrong.
  write_config("{\"vaultPath\": \"\xff\"}");
  EXPECT_EQ(store_.load_config(), default_app_config());
}

TEST_F(SettingsStoreTest, ReadOnlyFileRefusesEveryChange) {
  write_config(R"({"theme": "dark"})");
  // The save looks at the owner's write bit instead of trying to write: 0444 has it clear, so the
  // change is refused with EACCES even when the tests run as root.
  fs::permissions(file(), fs::perms(0444));
  EXPECT_EQ(store_.load_config().theme, Theme::Dark);
  auto r = store_.set_theme(Theme::Light);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(read(file()), R"({"theme": "dark"})");
}

TEST_F(SettingsStoreTest, TextThatIsNotUtf8IsNotSaved) {
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  const std::string before = read(file());
  // 0xE9 opens a multi-byte sequence in UTF-8 and nothing follows it. The finished text is checked
  // before the existing file is touched, so the earlier settings survive the failure.
  auto r = store_.set_vault_path("/home/u/caf\xe9");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(r.error().message().starts_with("json: ")) << r.error().message();
  EXPECT_EQ(read(file()), before);
}

TEST(SettingsStoreNoFolderTest, LoadGivesDefaultsSaveFails) {
  platform::FixedClock clock(kNow);
  std::ostringstream diagnostics;
  // No variable is answered, so config_path() fails. A load hides that error behind the defaults,
  // while a save has to report it.
  SettingsStore store([](const char*) { return std::optional<std::string>(); }, clock, diagnostics);
  EXPECT_EQ(store.load_config(), default_app_config());
  auto r = store.set_theme(Theme::Dark);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AppError::other("unknown path"));
}

TEST_F(SettingsStoreTest, SettersChangeTheirOneMember) {
  ASSERT_TRUE(store_.set_vault_path("/v"));
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  ASSERT_TRUE(store_.set_light_palette(LightPalette::Paper));
  ASSERT_TRUE(store_.set_dark_palette(DarkPalette::EarlyEmber));
  ASSERT_TRUE(store_.set_language(Language::ZhCN));
  ASSERT_TRUE(store_.set_outline_sound(false));
  ASSERT_TRUE(store_.set_cursor_animation(false));
  ASSERT_TRUE(store_.set_typography({FontSize::Small, LineWidth::Medium, LineHeight::Compact}));
  ASSERT_TRUE(store_.set_typewriter_scroll(false));
  ASSERT_TRUE(store_.set_paragraph_focus(true));
  ASSERT_TRUE(store_.set_usage_stats(false));
  ASSERT_TRUE(store_.set_pdf_settings({PaperSize::Letter, PageMargins::Narrow}));
  ASSERT_TRUE(store_.set_image_upload({ImageUploadMode::Custom, "up {path}"}));
  ASSERT_TRUE(store_.set_cli_access("/v", CliAccess::Full));
  ASSERT_TRUE(store_.set_mcp_enabled(true, 13201));
  // No port is passed here, so the one recorded by the call before must remain.
  ASSERT_TRUE(store_.set_mcp_enabled(false));
  ASSERT_TRUE(store_.set_backup_folder("/b"));
  ASSERT_TRUE(store_.record_backup("/v", BackupRecord{5, true, "v.zip", 10}));

  // Compared as a whole record, so a setter that changed a neighbouring member, or undid an
  // earlier change, would fail the test as surely as one that did nothing.
  AppConfig want;
  want.vaultPath = "/v";
  want.theme = Theme::Dark;
  want.lightPalette = LightPalette::Paper;
  want.darkPalette = DarkPalette::EarlyEmber;
  want.language = Language::ZhCN;
  want.outlineSound = false;
  want.cursorAnimation = false;
  want.typography = {FontSize::Small, LineWidth::Medium, LineHeight::Compact};
  want.typewriterScroll = false;
  want.paragraphFocus = true;
  want.usageStats = false;
  want.pdf = {PaperSize::Letter, PageMargins::Narrow};
  want.imageUpload = {ImageUploadMode::Custom, "up {path}"};
  want.cliAccess["/v"] = CliAccess::Full;
  want.mcpServer.port = 13201;
  want.backup.folder = "/b";
  want.backup.last["/v"] = BackupRecord{5, true, "v.zip", 10};
  EXPECT_EQ(store_.load_config(), want);
}

// Each update reads, changes and rewrites the whole file. If the lock did not cover all three
// steps, two threads could load the same record and the later save would drop the other's entry; 8
// threads with 10 distinct keys must leave 80.
TEST_F(SettingsStoreTest, ChangesFromManyThreadsAllTakeEffect) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::atomic<int> tokens_made = 0;
  // Sized before the threads start, so each one writes its own slot without a lock or a
  // reallocation.
  std::vector<std::string> tokens(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // A failed ASSERT returns from this lambda only, so the thread ends early and the joins
        // below still happen.
        ASSERT_TRUE(store_.set_cli_access("/v" + std::to_string(t) + "-" + std::to_string(i), CliAccess::ReadWrite));
      }
      // The check for a token, its making and the save happen under one lock: the first thread to
      // arrive makes it, and the other seven find it already saved.
      auto token = store_.ensure_mcp_token([&] {
        ++tokens_made;
        return kToken;
      });
      ASSERT_TRUE(token);
      tokens[t] = *token;
    });
  }
  for (auto& t : threads) t.join();
  const AppConfig c = store_.load_config();
  EXPECT_EQ(c.cliAccess.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(tokens_made.load(), 1);
  for (const std::string& t : tokens) EXPECT_EQ(t, kToken);
  EXPECT_EQ(c.mcpServer.token, kToken);
  EXPECT_EQ(diagnostics_.str(), "");
}

// Sets the file's modification time `seconds_ago` seconds before now.
void age(const fs::path& p, int seconds_ago) {
  // An age above one second makes the stamp count as settled, so the next parse may be kept.
  // Different ages also give stamps that differ.
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(ParsedFileCacheTest, ParsesAgainOnlyWhenTheFileChanged) {
  test::TempDir tmp;
  const fs::path file = tmp.path() / "f.json";
  int parses = 0;
  bool keep = true;
  // The counter and the keep flag are captured by reference, so the test can change the parser's
  // answer halfway through.
  const ParsedFileCache<std::string>::Parser parse = [&](const fs::path& p) {
    ++parses;
    return Parsed<std::string>{platform::read_file(p).value_or("<none>"), keep};
  };
  ParsedFileCache<std::string> cache;
  const auto get = [&] { return cache.get(file, parse); };

  test::write_file(file, "one");
  age(file, 10);
  EXPECT_EQ(get(), "one");
  EXPECT_EQ(get(), "one");
  EXPECT_EQ(parses, 1) << "an unchanged file is not read again";

  test::write_file(file, "two");  // in place: same inode and size, another time
  age(file, 5);
  EXPECT_EQ(get(), "two");
  // Only the mode changes here, yet the file is parsed again. The parses so far are "one", "two"
  // and this one, which makes 3.
  fs::permissions(file, fs::perms(0640));
  EXPECT_EQ(get(), "two");
  EXPECT_EQ(parses, 3) << "a changed time or mode is a change";

  test::write_file(tmp.path() / "new", "six");  // replaced by a rename: another inode
  age(tmp.path() / "new", 5);
  fs::rename(tmp.path() / "new", file);
  EXPECT_EQ(get(), "six");

  fs::remove(file);
  EXPECT_EQ(get(), "<none>");
  // The stamp of a missing file has no time that must settle, so its result is kept at once: the
  // rename gave parse 4, the first read after the removal parse 5, and this call none.
  EXPECT_EQ(get(), "<none>");
  EXPECT_EQ(parses, 5) << "a missing file is a state of its own";

  // Written just now: it could change again within the same tick of the file clock.
  test::write_file(file, "now");
  EXPECT_EQ(get(), "now");
  // The stamp is unchanged but too fresh to be kept, so both calls parse and the count goes from 5
  // to 7.
  EXPECT_EQ(get(), "now");
  EXPECT_EQ(parses, 7);

  // A parse that may not be kept is made again at the next use.
  age(file, 10);
  // The file is old enough to be kept this time, so the parser's own refusal is what forces parses
  // 8 and 9.
  keep = false;
  EXPECT_EQ(get(), "now");
  EXPECT_EQ(get(), "now");
  EXPECT_EQ(parses, 9);
}

TEST_F(SettingsStoreTest, AChangeByAnotherWriterIsSeenByTheNextLoad) {
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  EXPECT_EQ(store_.load_config().theme, Theme::Dark);
  // Moving the time back lets the next load keep its record, so the rewrite below has to get past
  // a filled cache.
  age(file(), 10);
  EXPECT_EQ(store_.load_config().theme, Theme::Dark);

  // Another process rewrites the file in place, twice within one second, with texts of
  // one length.
  write_config(R"({"theme": "light"})");
  EXPECT_EQ(store_.load_config().theme, Theme::Light);
  // The extra space makes this text as long as the one before, so the size cannot reveal the
  // change. The file is too fresh for the previous parse to have been kept, and so it is read
  // again.
  write_config(R"({"theme": "dark" })");
  EXPECT_EQ(store_.load_config().theme, Theme::Dark);
  age(file(), 10);
  EXPECT_EQ(store_.load_config().theme, Theme::Dark);

  // Made unreadable as settings, and removed.
  write_config(R"({"theme": "blue" })");
  EXPECT_EQ(store_.load_config(), default_app_config());
  fs::remove(file());
  EXPECT_EQ(store_.load_config(), default_app_config());
  write_config(R"({"theme": "light"})");
  EXPECT_EQ(store_.load_config().theme, Theme::Light);
}

TEST_F(SettingsStoreTest, AWideFolderIsMadePrivateBeforeTheTokenGoesIn) {
  fs::create_directories(folder());
  // Opened to everyone before the store first sees it; a plain load is enough to bring the folder
  // back to 0700.
  fs::permissions(folder(), fs::perms(0777));
  EXPECT_EQ(store_.load_config(), default_app_config());
  EXPECT_EQ(test::mode_of(folder()), 0700u);

  // Widened once more after that load, so the folder has to be narrowed again on the way to saving
  // the token.
  fs::permissions(folder(), fs::perms(0755));
  ASSERT_TRUE(store_.set_mcp_token(kToken));
  EXPECT_EQ(test::mode_of(folder()), 0700u);
  EXPECT_EQ(test::mode_of(folder() / "secret.key"), 0600u);
  EXPECT_EQ(store_.load_config().mcpServer.token, kToken);
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(SettingsStoreTest, AFolderOfAnotherUserGetsNoSecret) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  fs::create_directories(folder());
  // As root the test can still write into this folder, so the refusals below must come from the
  // check on its owner and not from missing permission.
  ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
  fs::permissions(folder(), fs::perms(0777));

  // Settings without a secret are still kept; the folder is left as it is.
  ASSERT_TRUE(store_.set_theme(Theme::Dark));
  EXPECT_EQ(test::mode_of(folder()), 0777u);
  const std::string before = read(file());

  // Both attempts must return the error, but told_folder_not_private_ lets the notice through only
  // the first time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto r = store_.set_mcp_token(kToken);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("belongs to another user"), std::string::npos) << r.error().message();
  }
  // The folder is checked before the token is protected, so not even a key file may appear.
  EXPECT_FALSE(fs::exists(folder() / "secret.key"));
  EXPECT_EQ(read(file()), before);
  EXPECT_EQ(test::mode_of(folder()), 0777u);
  const std::string notice = diagnostics_.str();
  EXPECT_NE(notice.find(folder().string()), std::string::npos) << notice;
  // The notice is a single line, so counting line ends counts the notices.
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1) << "told once: " << notice;
  EXPECT_EQ(notice.find(kToken), std::string::npos);
}

}  // namespace
}  // namespace tamsel
