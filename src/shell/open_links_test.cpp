/*
 * Runs deep links through the resolver against a small vault on disk and compares each result, as
 * JSON, with the exact text expected. The table also fixes the order of the checks, through links
 * that break two rules at once and must report a particular one. A separate test covers the
 * pending queue with no vault open, where the resolver is not reached at all.
 */
#include "shell/open_links.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tamsel::shell {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
  const char* name;
  std::string link;
  std::string json;  // the OpenLink as the page gets it
};

// The vault is built once for the whole suite and shared by every case. That works because
// resolving only reads it; a case that changed a file would affect the others.
class DeepLinks : public testing::TestWithParam<LinkCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const fs::path notes = dir_->path() / "notes";
    // Three lines, the last a task item, so that line=3 shows the marker being stripped ("z") and
    // line=4 is the first number out of range.
    test::write_file(notes / "a.md", "x\ny\n- [ ] z");
    // "Goals" appears twice on purpose: a link that names it is refused, not sent to the first
    // match.
    test::write_file(notes / "projects" / "app.md", "# App\n\n## Goals\ntext\n## Goals\n");
    test::write_file(notes / "Upper.MD", "u");
    fs::create_directories(notes / "sub folder");
    test::write_file(dir_->path() / "outside" / "secret.md", "s");
    // The link lies inside the notes folder but leads out of it. "out/secret" and "out" therefore
    // exist on disk, and only the containment check can refuse them.
    fs::create_symlink(dir_->path() / "outside", notes / "out");
  }
  static void TearDownTestSuite() {
    delete dir_;
    // Cleared so that no dangling pointer remains once the folder object is gone.
    dir_ = nullptr;
  }
  static test::TempDir* dir_;
};
// A pointer, because the suite's set-up is static and the folder should exist only while the suite
// runs, not from program start.
test::TempDir* DeepLinks::dir_ = nullptr;

// Comparing the whole JSON text pins the kind, the fields present, their order and the wording of
// each refusal, so changing a reason in the resolver means changing it here too.
TEST_P(DeepLinks, ResolvesAgainstTheVault) {
  EXPECT_EQ(json::to_compact(resolve_deep_link(dir_->path(), GetParam().link)), GetParam().json) << GetParam().link;
}

// The reason is pasted in without escaping, so it must hold no quote, backslash or control
// character.
std::string refused(std::string_view reason) { return R"({"kind":"invalid","reason":")" + std::string(reason) + R"("})"; }

// Exactly the longest search allowed; one more "q" makes the 201 characters that are refused.
const std::string kLongQuery(200, 'q');

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinks,
    testing::Values(
        // Notes, lines and headings
        LinkCase{"NoteWithoutEnding", "tamsel://open?note=projects/app", R"({"kind":"note","rel":"projects/app.md","text":null})"},
        LinkCase{"NoteSlashesAndEncoding", "tamsel://open?note=%2Fprojects%2Fapp.md/", R"({"kind":"note","rel":"projects/app.md","text":null})"},
        LinkCase{"NoteEndingAnyCase", "tamsel://open?note=Upper.MD", R"({"kind":"note","rel":"Upper.MD","text":null})"},
        LinkCase{"LineThree", "tamsel://open?note=a&line=3", R"({"kind":"note","rel":"a.md","text":"z"})"},
        LinkCase{"LineZeroIsTheFirst", "tamsel://open?note=a&line=0", R"({"kind":"note","rel":"a.md","text":"x"})"},
        LinkCase{"LineWithPlus", "tamsel://open?note=a&line=%2B2", R"({"kind":"note","rel":"a.md","text":"y"})"},
        LinkCase{"LineBeyondTheNote", "tamsel://open?note=a&line=4", refused("a.md has no line 4")},
        LinkCase{"LineNegative", "tamsel://open?note=a&line=-1", refused("line must be a number")},
        LinkCase{"LineTrailingSpace", "tamsel://open?note=a&line=2+", refused("line must be a number")},
        LinkCase{"LineEmpty", "tamsel://open?note=a&line=", refused("line must be a number")},
        LinkCase{"LineTooBig", "tamsel://open?note=a&line=18446744073709551616", refused("line must be a number")},
        LinkCase{"Heading", "tamsel://open?note=projects/app&heading=%23+app", R"({"kind":"note","rel":"projects/app.md","text":"App"})"},
        LinkCase{"HeadingTwice", "tamsel://open?note=projects/app&heading=Goals", refused("no heading Goals in projects/app.md")},
        LinkCase{"HeadingMissing", "tamsel://open?note=a&heading=Nope", refused("no heading Nope in a.md")},
        LinkCase{"LineAndHeading", "tamsel://open?note=a&line=1&heading=x", refused("give line or heading, not both")},
        LinkCase{"LineAndHeadingMissingNote", "tamsel://open?note=b&line=1&heading=x", refused("no note b.md in this vault")},
        LinkCase{"NoteOutsideTheVault", "tamsel://open?note=out/secret", refused("no note out/secret.md in this vault")},
        LinkCase{"NoteUpward", "tamsel://open?note=../outside/secret", refused("no note ../outside/secret.md in this vault")},
        // Folders
        LinkCase{"Folder", "tamsel://open?folder=sub+folder/", R"({"kind":"folder","rel":"sub folder"})"},
        LinkCase{"FolderEmpty", "tamsel://open?folder=", R"({"kind":"folder","rel":""})"},
        LinkCase{"FolderOnlySlash", "tamsel://open?folder=/", R"({"kind":"folder","rel":""})"},
        LinkCase{"FolderMissing", "tamsel://open?folder=nope", refused("no folder nope in this vault")},
        LinkCase{"FolderIsANote", "tamsel://open?folder=a.md", refused("no folder a.md in this vault")},
        LinkCase{"FolderOutsideTheVault", "tamsel://open?folder=out", refused("no folder out in this vault")},
        LinkCase{"NoteAndFolder", "tamsel://open?note=a&folder=sub", refused("give one note or one folder")},
        LinkCase{"NeitherNoteNorFolder", "tamsel://open", refused("give one note or one folder")},
        // Searches
        LinkCase{"Search", "tamsel://search?q=+road%20map+", R"({"kind":"search","query":"road map"})"},
        LinkCase{"SearchBlank", "tamsel://search?q=+++", refused("q must be 1–200 characters")},
        LinkCase{"SearchAbsent", "tamsel://search", refused("q must be 1–200 characters")},
        LinkCase{"Search200", "tamsel://search?q=" + kLongQuery, R"({"kind":"search","query":")" + kLongQuery + R"("})"},
        LinkCase{"Search201", "tamsel://search?q=" + kLongQuery + "q", refused("q must be 1–200 characters")},
        LinkCase{"SearchUnknownParameter", "tamsel://search?query=x", refused("unknown parameter query")},
        // The link itself
        LinkCase{"RepeatBeforeAction", "tamsel://find?x=1&x=2", refused("x is given twice")},
        LinkCase{"UnknownAction", "tamsel://find?note=a", refused("unknown action (open or search)")},
        LinkCase{"ActionCaseMatters", "tamsel://OPEN?note=a", refused("unknown action (open or search)")},
        LinkCase{"NoHost", "tamsel:open?note=a", refused("unknown action (open or search)")},
        LinkCase{"SchemeAnyCase", "TAMSEL://open?note=a", R"({"kind":"note","rel":"a.md","text":null})"},
        LinkCase{"OtherScheme", "https://open?note=a", refused("not a tamsel:// link")},
        LinkCase{"NotALink", "open?note=a", refused("not a link")},
        LinkCase{"BadPort", "tamsel://open:x?note=a", refused("not a link")},
        LinkCase{"ForbiddenHostCharacter", "tamsel://op|en?note=a", refused("not a link")},
        LinkCase{"SpacesAndBreaksDropped", " tamsel://open?note=a&li\tne=3\n ", R"({"kind":"note","rel":"a.md","text":"z"})"},
        LinkCase{"FragmentIgnored", "tamsel://open?note=a#line=2", R"({"kind":"note","rel":"a.md","text":null})"},
        LinkCase{"HostWithSemicolon", "tamsel://open;x?note=a", refused("unknown action (open or search)")},
        LinkCase{"BadEscape", "tamsel://search?q=%zz", refused("not a link")},
        // Which refusal wins when several apply
        LinkCase{"TooLongBeforeNotALink", std::string(2049, 'x'), refused("the link is too long")},
        LinkCase{"SchemeBeforeRepeat", "https://open?a=1&a=2", refused("not a tamsel:// link")},
        LinkCase{"RepeatBeforeUnknownParameter", "tamsel://open?z=1&z=2", refused("z is given twice")},
        LinkCase{"FirstRepeatNamed", "tamsel://open?note=a&q=1&q=2&note=b", refused("q is given twice")},
        LinkCase{"UnknownParameterBeforeNoteOrFolder", "tamsel://open?x=1", refused("unknown parameter x")},
        LinkCase{"UnknownParameterBeforeQuery", "tamsel://search?q=&z=1", refused("unknown parameter z")},
        LinkCase{"MissingNoteBeforeLine", "tamsel://open?note=b&line=x", refused("no note b.md in this vault")},
        LinkCase{"BothBeforeLineNumber", "tamsel://open?note=a&line=x&heading=y", refused("give line or heading, not both")},
        LinkCase{"Exactly2048", "tamsel://search?q=a&x=" + std::string(2048 - 22, 'b'), refused("unknown parameter x")},
        LinkCase{"Over2048", "tamsel://search?q=a&x=" + std::string(2049 - 22, 'b'), refused("the link is too long")}),
    test::CaseName());

TEST(TakeOpenLinks, EmptiesTheQueueAndRefusesEveryLinkWithoutAVault) {
  AppState state;
  PendingLinks pending;
  // The second link is over the 2048-byte limit, yet it must get the same reason as the first:
  // with no vault open, neither link is examined.
  pending.links = {"tamsel://open?note=a", std::string(3000, 'x')};
  const std::vector<OpenLink> links = take_open_links(state, pending);
  ASSERT_EQ(links.size(), 2u);
  for (const OpenLink& link : links) EXPECT_EQ(link.reason, "open a vault first");
  // The queue is emptied even though every link was refused, so a refused link does not come back.
  EXPECT_TRUE(pending.links.empty());
  // A second call finds nothing to take and returns an empty list, not the earlier refusals again.
  EXPECT_TRUE(take_open_links(state, pending).empty());
}

}  // namespace
}  // namespace tamsel::shell
