/*
 * Runs the outside-note functions against real files in a temporary folder, because links,
 * permission bits and failed writes depend on the file system. Each test builds its own files and
 * compares both the answers and what is left on disk. The rename test is one chain in which each
 * step starts from the name the step before produced, so its order matters.
 */
#include "documents/outside_notes.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;

// Results that are canonical paths are compared with at(), so the temporary folder's own path must
// be free of links.
class OutsideNotes : public ::testing::Test {
 protected:
  fs::path at(std::string_view rel) const { return dir_.path() / rel; }
  test::TempDir dir_;
};

TEST_F(OutsideNotes, OnlyMarkdownFilesPassUnderAnySpelling) {
  test::write_file(at("a/Plan.md"), "x");
  test::write_file(at("a/NOTE.MD"), "x");
  test::write_file(at("a/Note.Markdown"), "x");
  test::write_file(at("a/secret.txt"), "x");
  fs::create_directories(at("folder.md"));
  fs::create_symlink(at("a/Plan.md"), at("link.md"));
  fs::create_symlink(at("a/secret.txt"), at("secret.md"));

  EXPECT_EQ(canonical_markdown_file(at("a/Plan.md")).value(), at("a/Plan.md"));
  // The folder "x" does not exist, so the path cannot be resolved even though dropping "x/.." as
  // text would give a real file. The error keeps the path as it was written.
  EXPECT_EQ(canonical_markdown_file(dir_.path() / "a" / "." / "x" / ".." / "Plan.md").error(),
            AppError::not_found((dir_.path() / "a" / "." / "x" / ".." / "Plan.md").string()));
  EXPECT_EQ(canonical_markdown_file(dir_.path() / "a" / ".." / "a" / "Plan.md").value(), at("a/Plan.md"));
  EXPECT_EQ(canonical_markdown_file(at("link.md")).value(), at("a/Plan.md"));
  EXPECT_TRUE(canonical_markdown_file(at("a/NOTE.MD")).has_value());
  EXPECT_TRUE(canonical_markdown_file(at("a/Note.Markdown")).has_value());

  const AppError only_markdown = AppError::invalid_input(std::string(kOnlyMarkdownText));
  EXPECT_EQ(canonical_markdown_file(at("a/secret.txt")).error(), only_markdown);
  // A link named .md to another kind of file is judged by what it leads to.
  EXPECT_EQ(canonical_markdown_file(at("secret.md")).error(), only_markdown);
  // The name has the right extension, so it is the file kind that refuses it.
  EXPECT_EQ(canonical_markdown_file(at("folder.md")).error(), AppError::invalid_path(at("folder.md").string()));
  EXPECT_EQ(canonical_markdown_file("missing/none.md").error(), AppError::not_found("missing/none.md"));
}

TEST_F(OutsideNotes, WritingReplacesTheTextAndKeepsTheMode) {
  test::write_file(at("n.md"), "old");
  // Group read without access for others is a distinctive mode, so a replacement file that lost
  // the old bits would show.
  fs::permissions(at("n.md"), fs::perms(0640));
  ASSERT_TRUE(write_outside_note(at("n.md"), "new text").has_value());
  EXPECT_EQ(read_outside_note(at("n.md")).value(), "new text");
  EXPECT_EQ(test::mode_of(at("n.md")), 0640u);
  // The bytes 0xFF and 0xFE never occur in valid UTF-8.
  test::write_file(at("bad.md"), "\xff\xfe");
  EXPECT_EQ(read_outside_note(at("bad.md")).error().kind(), AppError::Kind::Io);
}

// A write that the system cuts short (here a file-size limit, as a full disk would) leaves
// the only copy as it was.
TEST_F(OutsideNotes, AFailedWriteLeavesTheOldTextByteForByte) {
  const std::string old_text = "# Keep me\n\nline two\n";
  test::write_file(at("n.md"), old_text);
  const std::string big(64 * 1024, 'x');
  // The limit is set in a child process, so the test runner and later tests keep their own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 64 KiB text cannot fit into 4096 bytes. With SIGXFSZ ignored, the write returns an error
    // instead of the signal ending the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit status alone; _exit leaves out the exit handlers and
    // buffered output inherited from the test runner.
    const bool failed = !write_outside_note(at("n.md"), big).has_value();
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal would have no exit status to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
  EXPECT_EQ(platform::read_file(at("n.md")).value(), old_text);
  EXPECT_EQ(test::files_under(dir_.path()).size(), 1u) << "no temporary file is left";
}

TEST_F(OutsideNotes, RenamingStaysInTheFolderAndNeverReplacesAFile) {
  test::write_file(at("a.md"), "a");
  test::write_file(at("b.md"), "b");
  test::write_file(at("b 2.md"), "b2");
  test::write_file(at("Up.MD"), "u");
  // A dangling link takes a name as much as a file does.
  fs::create_symlink(at("gone"), at("c.md"));

  EXPECT_EQ(rename_outside_note(at("a.md"), "a").value(), at("a.md"));
  // "b.md" and "b 2.md" are both taken, so the third name is the first free one.
  EXPECT_EQ(rename_outside_note(at("a.md"), "b").value(), at("b 3.md"));
  EXPECT_EQ(rename_outside_note(at("b 3.md"), "c").value(), at("c 2.md"));
  // Nothing usable is left of this name once it is sanitized, and "Untitled" takes its place.
  EXPECT_EQ(rename_outside_note(at("c 2.md"), "::?").value(), at("Untitled.md"));
  // The separators and leading dots do not survive as a path, so the file stays in its folder.
  EXPECT_EQ(rename_outside_note(at("Untitled.md"), "../x/Plan").value(), at("x Plan.md"));
  // The extension is kept as written.
  EXPECT_EQ(rename_outside_note(at("Up.MD"), "Down").value(), at("Down.MD"));

  EXPECT_EQ(platform::read_file(at("b.md")).value(), "b");
  EXPECT_EQ(platform::read_file(at("b 2.md")).value(), "b2");
  // The text written to "a.md" has come through four renames unchanged.
  EXPECT_EQ(platform::read_file(at("x Plan.md")).value(), "a");
  EXPECT_TRUE(fs::is_symlink(at("c.md")));
}

TEST_F(OutsideNotes, LinksLeadToLocalFilesOnly) {
  // Neither the note nor its targets are created, because links are resolved as text. The space in
  // the folder name also checks that the base URL is escaped and decoded again.
  const fs::path note = at("my notes/note.md");
  // A `target` of nullopt stands for a link that succeeds but leads to no local file, which
  // differs from an error.
  struct Case {
    std::string href;
    std::optional<fs::path> target;
  };
  const std::vector<Case> cases = {
      {"#heading", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"https://example.org/a.md", std::nullopt},
      {"mailto:someone@example.org", std::nullopt},
      {"other.md", at("my notes/other.md")},
      {"sub folder/b.md", at("my notes/sub folder/b.md")},
      {"sub%20folder/b.md#part", at("my notes/sub folder/b.md")},
      {"c.md?x=1", at("my notes/c.md")},
      {"../up.md", at("up.md")},
      {"/abs/x.md", fs::path("/abs/x.md")},
      {"file:///abs/y.md", fs::path("/abs/y.md")},
      {"file://localhost/abs/z.md", fs::path("/abs/z.md")},
  };
  for (const Case& c : cases) {
    auto target = outside_link_target(note, c.href);
    ASSERT_TRUE(target.has_value()) << c.href << ": " << target.error();
    EXPECT_EQ(*target, c.target) << c.href;
  }
  EXPECT_EQ(outside_link_target(note, "file://server/share/x.md").error(),
            AppError::invalid_path("file://server/share/x.md"));
  // "%zz" is not a valid percent escape, and "%00" below would decode to a NUL, which cannot be
  // part of a path.
  EXPECT_EQ(outside_link_target(note, "%zz.md").error().kind(), AppError::Kind::InvalidPath);
  EXPECT_EQ(outside_link_target(note, "a%00b.md").error().kind(), AppError::Kind::InvalidPath);
}

TEST_F(OutsideNotes, TheKeptListSurvivesAndStaysSmall) {
  const fs::path folder = at("app.tamsel");
  // The folder does not exist yet, and loading answers an empty list instead of failing.
  EXPECT_TRUE(load_known_outside_notes(folder).empty());
  ASSERT_TRUE(save_known_outside_notes(folder, {"/a/One.md", "/b/Two.md"}).has_value());
  EXPECT_EQ(load_known_outside_notes(folder), (std::vector<std::string>{"/a/One.md", "/b/Two.md"}));
  EXPECT_EQ(test::mode_of(folder / kOutsideNotesFileName), 0600u);

  std::vector<std::string> many;
  // Makes 1005 paths, "/n0.md" to "/n1004.md"; saving drops the five oldest, so the kept list
  // begins at "/n5.md".
  for (std::size_t i = 0; i < kMaxKnownOutsideNotes + 5; ++i) many.push_back("/n" + std::to_string(i) + ".md");
  ASSERT_TRUE(save_known_outside_notes(folder, many).has_value());
  const auto kept = load_known_outside_notes(folder);
  ASSERT_EQ(kept.size(), kMaxKnownOutsideNotes);
  EXPECT_EQ(kept.front(), "/n5.md");

  // This is valid JSON of the wrong shape, and it counts as an empty list too.
  test::write_file(folder / kOutsideNotesFileName, R"({"not":"a list"})");
  EXPECT_TRUE(load_known_outside_notes(folder).empty());
  EXPECT_EQ(export_proposed_name("/x/Plan.markdown"), "Plan.markdown");
  EXPECT_EQ(export_proposed_name("/"), "note.md");
}

}  // namespace
}  // namespace tamsel::documents
