/*
 * Exercises the image asset helpers against real temporary folders, from base64 text to files on
 * disk and back to the question of which files are still referenced. The first tests cover
 * decoding and writing, where checks run in a fixed order before anything touches the disk. The
 * scanning tests feed text in and compare the gathered name set, which the unused listing then
 * depends on. The fixture tests build a small vault, take the first asset's creation time and pass
 * "now" as an offset from it, so ages are exact without waiting.
 */
#include "vault_store/assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "platform/file_io.h"
#include "platform/file_times.h"
#include "test_util.h"

namespace tamsel::assets {
namespace {
namespace fs = std::filesystem;
using Names = std::set<std::string>;

TEST(AssetsBase64, DecodeRulesAndRoundTrip) {
  struct Case {
    std::string_view text;
    std::string_view bytes;
  };
  // Characters carry six bits each, and whole bytes are taken from the left. "/+8=" gives 63, 62,
  // 60, so the 18 bits 11111111 11101111 00 become ff ef and the last two bits are dropped. "QQ"
  // holds 12 bits, which is one byte and four spare bits.
  const Case cases[] = {
      {"", ""},
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},  // padding is optional
      {"aGVs\r\nbG8=\n", "hello"},
      {" a G\tV s\fb G 8 = ", "hello"},
      {"data:image/png;base64,aGVsbG8=", "hello"},
      {"a,b,aGk=", "hi"},  // only the part after the last comma
      {"=a=G=k=", "hi"},
      {"/+8=", "\xff\xef"},
      {"QQ", "A"},
      {"Q", ""},  // fewer than 8 bits left over are dropped
  };
  for (const Case& c : cases) {
    const Result<std::string> decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
  // A vertical tab is refused although form feed, tab and line breaks are skipped. The "-" of the
  // URL-safe alphabet is refused too, even behind a data URL prefix.
  for (std::string_view bad : {"aGVs*bG8=", "aGVs\vbG8", "data:image/png;base64,a-b", "\xc3\xa9"}) {
    const Result<std::string> decoded = base64_decode(bad);
    ASSERT_FALSE(decoded.has_value()) << bad;
    EXPECT_EQ(decoded.error().message(), "invalid input: invalid base64 image");
  }

  // Encoding pads to a multiple of four characters although decoding does not ask for it: one byte
  // gives "==", two give "=", three give none.
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  std::string all;
  // Covers NUL and the bytes above 127, which a text-minded codec could cut short or sign-extend.
  // 256 is 85 * 3 + 1, so the padded tail is exercised as well.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(base64_decode(base64_encode(all)).value(), all);
}

TEST(AssetsWriteImage, NormalisedExtensionAndUuidName) {
  test::TempDir tmp;
  // Neither level exists yet, so the write has to create both.
  const fs::path folder = tmp.path() / "deep" / "assets";
  // The leading dots are stripped and the rest is lower-cased, so "..JPEG" ends up as ".jpeg" and
  // not as "...JPEG".
  const Result<fs::path> written = write_image_file(folder, "data:image/jpeg;base64,aGVsbG8=", "..JPEG");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written->parent_path(), folder);
  // The fixed 4 is the UUID version digit, and [89ab] holds the variant bits of a random UUID.
  const std::regex name("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpeg");
  EXPECT_TRUE(std::regex_match(written->filename().string(), name)) << *written;
  EXPECT_EQ(platform::read_file(*written).value(), "hello");

  const Result<fs::path> second = write_image_file(folder, "aGk=", "png");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->filename(), written->filename());
}

TEST(AssetsWriteImage, RefusalsComeInOrderAndLeaveNothingBehind) {
  test::TempDir tmp;
  const fs::path folder = tmp.path() / "assets";
  // One character past the limit, and made of valid base64, so with a supported type only the size
  // can be the reason for the refusal.
  const std::string too_long(kMaxImageTextBytes + 1, 'A');
  struct Case {
    std::string_view text;
    std::string_view extension;
    std::string_view message;
  };
  const Case cases[] = {
      // The type is checked before the size and before any decoding.
      {too_long, "bmp", "invalid input: unsupported image type: bmp"},
      {"*", ".TIFF", "invalid input: unsupported image type: tiff"},
      {"aGk=", "", "invalid input: unsupported image type: "},
      {too_long, "png", "invalid input: image exceeds the 20/20 MB limit"},
      {"aGk*", "png", "invalid input: invalid base64 image"},
  };
  // Several rows break two rules at once; the message shows which check ran first.
  for (const Case& c : cases) {
    const Result<fs::path> written = write_image_file(folder, c.text, c.extension);
    ASSERT_FALSE(written.has_value()) << c.extension;
    EXPECT_EQ(written.error().message(), c.message);
  }
  // Refusals come before the folder is created, so a rejected image does not leave an empty assets
  // folder.
  EXPECT_FALSE(fs::exists(folder));

  // Exactly at the limit is accepted.
  const std::string at_limit(kMaxImageTextBytes, 'A');
  const Result<fs::path> written = write_image_file(folder, at_limit, "gif");
  ASSERT_TRUE(written.has_value()) << written.error();
  // The limit counts base64 characters, not decoded bytes: four characters make three bytes. The
  // exact match relies on the limit being a multiple of four.
  EXPECT_EQ(fs::file_size(*written), kMaxImageTextBytes / 4 * 3);
}

TEST(AssetsWriteImage, FolderThatCannotBeMadeIsIo) {
  test::TempDir tmp;
  // A plain file sits where the folder should go. Image and type are valid, so the folder is the
  // only thing that can fail.
  test::write_file(tmp.path() / "assets", "");
  const Result<fs::path> written = write_image_file(tmp.path() / "assets", "aGk=", "png");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), AppError::Kind::Io);
}

TEST(AssetsWriteImage, ExternalImagesGoBesideTheFile) {
  test::TempDir tmp;
  const Result<fs::path> written = save_external_image_file(tmp.path() / "docs" / "Readme.md", "aGk=", "webp");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written->parent_path(), tmp.path() / "docs" / "assets");
  // "/" names no file that an assets folder could stand beside, so it is refused before any write.
  EXPECT_EQ(save_external_image_file("/", "aGk=", "png").error().message(), "invalid path: /");
}

TEST(AssetsRefs, ScanTakesTheNameBehindEachAssetsSlash) {
  struct Case {
    std::string_view text;
    Names names;
  };
  // A name counts only if it has an extension and no separator. The check follows
  // percent-decoding, so "%2F" and "%5C" are refused like a plain slash, while the lone "%" in
  // "100%.png" stays as it is. Matching is case-sensitive, and a decoded byte that is not UTF-8
  // becomes U+FFFD.
  const Case cases[] = {
      {"![a](../.tamsel/assets/pic%20one.png)", {"pic one.png"}},
      {"![b](assets/x.png?raw=1)", {"x.png"}},
      {"assets/sub/y.png", {}},
      {"assets/README", {}},
      {"assets/a.png assets/b.gif\nassets/c.jpg#x", {"a.png", "b.gif", "c.jpg"}},
      {"<img src=\"assets/q.svg\">", {"q.svg"}},
      {"[x](assets/(1).png) [y](assets/%E5%9B%BE.png)", {"图.png"}},  // ")" ends "(1"
      {"[x](assets/a(1.png)", {"a(1.png"}},
      {"assets/100%.png assets/a%2Fb.png assets/a%5Cb.png", {"100%.png"}},
      // "assets/z.png" holds a slash; the search goes on right behind the first "assets/".
      {"assets/assets/z.png", {"z.png"}},
      {"Assets/Up.png assets/Up.png", {"Up.png"}},
      {"assets/bad%FF.png", {"bad\xef\xbf\xbd.png"}},
      {"assets/a\xc2\x85.png", {}},  // U+0085 ends the name, leaving "a"
  };
  for (const Case& c : cases) {
    // A fresh set for each case, because the scan only adds and would carry names over.
    Names names;
    scan_asset_refs(c.text, names);
    EXPECT_EQ(names, c.names) << c.text;
  }
  // The set gathers across calls.
  Names names{"keep.png"};
  scan_asset_refs("assets/new.png", names);
  EXPECT_EQ(names, (Names{"keep.png", "new.png"}));
}

class AssetsUnusedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "notes");
    fs::create_directories(assets_dir(root()));
  }
  const fs::path& root() const { return vault_.path(); }
  // Writes an asset and answers its creation time as the listing will see it.
  std::int64_t add_asset(const std::string& name, std::size_t size) {
    test::write_file(assets_dir(root()) / name, std::string(size, 'x'));
    return platform::file_created_ms(assets_dir(root()) / name, platform::Follow::no).value();
  }
  // Gives the names in listing order. A failed listing also returns an empty list, but the EXPECT
  // has then already failed the test, so it cannot pass as "nothing unused".
  std::vector<std::string> unused_names(std::int64_t now) {
    const auto unused = find_unused_assets(root(), now);
    EXPECT_TRUE(unused.has_value()) << unused.error();
    std::vector<std::string> names;
    if (unused) {
      for (const UnusedAsset& a : *unused) names.push_back(a.name);
    }
    return names;
  }

  test::TempDir vault_;
};

using List = std::vector<std::string>;

TEST_F(AssetsUnusedTest, ReferencesFromNotesHistoryAndTemplatesKeepAssets) {
  // The other assets are created after this one, so "now" is set well past the minimum age to
  // cover them too.
  const std::int64_t t = add_asset("small.png", 1);
  add_asset("big.png", 30);
  add_asset("mid.png", 10);
  add_asset("in-note.png", 5);
  add_asset("in-history.png", 5);
  add_asset("in-template.png", 5);
  add_asset("in-hidden.png", 5);
  add_asset("in-keep.png", 5);
  // At 50 bytes this would head the list if dot files were counted.
  add_asset(".hidden.png", 50);
  fs::create_directory(assets_dir(root()) / "folder.png");
  test::write_file(root() / "notes" / "a" / "Note.md", "![](../.tamsel/assets/in-note.png)");
  // A .txt file is not a note, so its reference does not keep mid.png. The same goes for the note
  // in a hidden folder below.
  test::write_file(root() / "notes" / "Other.txt", "assets/mid.png");
  test::write_file(root() / "notes" / ".hidden" / "Note.md", "assets/in-hidden.png");
  test::write_file(root() / ".tamsel" / "history" / "a" / "Note.md" / "1700000000000", "assets/in-history.png");
  // A ".keep" name is a marker and not a snapshot, so text inside it keeps nothing.
  test::write_file(root() / ".tamsel" / "history" / "a" / "Note.md" / "1700000000000.keep", "assets/in-keep.png");
  test::write_file(root() / ".tamsel" / "templates" / "T.md", "assets/in-template.png");

  // Largest first: 30, 10, 5, 5, 1. The two assets of 5 bytes come out in name order.
  EXPECT_EQ(unused_names(t + 11 * 60 * 1000),
            (List{"big.png", "mid.png", "in-hidden.png", "in-keep.png", "small.png"}));
  const auto unused = find_unused_assets(root(), t + 11 * 60 * 1000).value();
  EXPECT_EQ(unused.front(), (UnusedAsset{"big.png", 30}));
}

TEST_F(AssetsUnusedTest, YoungAssetsAreNotListed) {
  const std::int64_t t = add_asset("new.png", 3);
  EXPECT_EQ(unused_names(t + 5 * 60 * 1000), List{});
  // The bound is inclusive: one millisecond short hides the asset, the exact age lists it.
  EXPECT_EQ(unused_names(t + kMinUnusedAgeMs - 1), List{});
  EXPECT_EQ(unused_names(t + kMinUnusedAgeMs), List{"new.png"});
  EXPECT_EQ(unused_names(t + 11 * 60 * 1000), List{"new.png"});
  // A creation time in the future (a clock set back) counts as old enough.
  EXPECT_EQ(unused_names(t - 1), List{"new.png"});
}

TEST_F(AssetsUnusedTest, UnreadableNoteFailsTheListing) {
  add_asset("a.png", 3);
  // The byte 0xff cannot occur in UTF-8. The whole listing fails, because an asset mentioned in
  // the unreadable note would otherwise be reported as unused.
  test::write_file(root() / "notes" / "Bad.md", "\xff");
  const auto unused = find_unused_assets(root(), 0);
  ASSERT_FALSE(unused.has_value());
  EXPECT_EQ(unused.error().message(), "io error: stream did not contain valid UTF-8");
}

TEST_F(AssetsUnusedTest, MissingFoldersListNothing) {
  // The fixture's own vault already has its folders, so a second, bare directory is needed.
  test::TempDir empty;
  const auto unused = find_unused_assets(empty.path(), 0);
  ASSERT_TRUE(unused.has_value());
  EXPECT_TRUE(unused->empty());
}

TEST_F(AssetsUnusedTest, LinkCyclesInTheNotesFolderEndTheWalk) {
  add_asset("a.png", 3);
  fs::create_directories(root() / "notes" / "x");
  // notes/x/loop leads back to notes, so a walk that follows links blindly would not end.
  fs::create_directory_symlink(root() / "notes", root() / "notes" / "x" / "loop");
  test::write_file(root() / "notes" / "x" / "N.md", "assets/a.png");
  // With "now" at 0 the asset's creation time lies in the future and counts as old enough, so only
  // the reference in N.md can keep it off the list.
  EXPECT_EQ(unused_names(0), List{});
}

TEST_F(AssetsUnusedTest, TrashMovesOnlyWhatIsUnusedNow) {
  const std::int64_t t = add_asset("old.png", 3);
  add_asset("kept.png", 3);
  add_asset("fails.png", 3);
  test::write_file(root() / ".tamsel" / "templates" / "T.md", "assets/kept.png");
  test::write_file(root() / "elsewhere.png", "x");
  std::vector<fs::path> trashed;
  // Stands in for the system trash: it refuses one name, and otherwise records the path and
  // removes the file.
  const TrashFile trash = [&](const fs::path& path) -> Result<void> {
    if (path.filename() == "fails.png") return fail(AppError::other("trash: refused"));
    trashed.push_back(path);
    fs::remove(path);
    return {};
  };
  platform::FixedClock clock(t + 11 * 60 * 1000);
  // Only old.png moves, and its repeat is not counted twice. kept.png is referenced, and a refusal
  // for fails.png lowers the count without turning the call into an error.
  const auto count = trash_unused_assets(
      root(), {"kept.png", "old.png", "old.png", "..\\elsewhere.png", "../elsewhere.png", "fails.png", "none.png"},
      clock, trash);
  ASSERT_TRUE(count.has_value()) << count.error();
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(trashed, std::vector<fs::path>{assets_dir(root()) / "old.png"});

  // Too young: nothing is moved.
  clock.set(t);
  EXPECT_EQ(trash_unused_assets(root(), {"fails.png"}, clock, trash).value(), 0u);
}

TEST(AssetsNames, DashUnsafeCharsAndLeadingRuns) {
  // Each replaced character gives its own dash: the space and the "(" become "--", not one.
  EXPECT_EQ(dash_unsafe_chars("My pic (1).PNG"), "My-pic--1-.PNG");
  EXPECT_EQ(dash_unsafe_chars("图片_a-b.png"), "图片_a-b.png");
  // Letters and numbers of other scripts stay, and a byte that is not valid UTF-8 becomes one
  // dash.
  EXPECT_EQ(dash_unsafe_chars("Ünï ½/x\xff"), "Ünï-½-x-");  // ½ is a number
  EXPECT_EQ(dash_unsafe_chars(""), "");

  EXPECT_EQ(leading_char_run("````js", U'`'), "````");
  EXPECT_EQ(leading_char_run("~~~", U'~'), "~~~");
  EXPECT_EQ(leading_char_run(" ```", U'`'), "");
  // The run is compared by code point, so the two-byte "é" matches whole and the result is four
  // bytes long.
  EXPECT_EQ(leading_char_run("ééa", U'é'), "éé");
  EXPECT_EQ(leading_char_run("", U'`'), "");
}

}  // namespace
}  // namespace tamsel::assets
