/*
 * Runs the outside-note commands with JSON arguments and compares the JSON text of their replies,
 * with scripted dialog answers in place of a user. A case writes files in a temporary tree, brings
 * some in through choose() and then uses read() to probe which paths are open. Beyond the replies,
 * cases look at the list of known files saved for the next run, the shell's asset scope and the
 * exported-files list. Steps within a case build on each other, since authorisation carries over
 * from call to call.
 */
#include "commands/external_commands.h"

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "documents/exported_files.h"
#include "documents/outside_notes.h"
#include "platform/file_io.h"
#include "trash_util.h"
#include "vault_store/assets.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;

// The length is given because the bytes contain zeros: built from the bare literal, the string
// would stop after 7 of its 10 bytes.
const std::string kGif("GIF89a\x01\x00\x01\x00", 10);
// Replies are compared as whole strings, so a changed wording or key order in the error JSON fails
// the cases that use this.
const std::string kNotAuthorized =
    R"({"kind":"invalid_path","message":"invalid path: external file has not been authorized"})";
const std::string kOnlyMarkdown =
    R"({"kind":"invalid_input","message":"invalid input: only .md and .markdown files can be opened"})";

// Holds the helpers that build paths, arguments and expected replies. Notes made through at() lie
// in docs, a sibling of home, because a note in the home folder gets a narrower asset scope.
class ExternalCommands : public test::CommandFixture {
 protected:
  ExternalCommands() { fs::create_directories(dir_.path() / "home"); }
  // Only joins the names and leaves the spelling as it is; nothing is created on disk.
  fs::path at(std::string_view rel) const { return dir_.path() / "docs" / rel; }
  static std::string args(const nlohmann::json& j) { return j.dump(); }
  // The JSON of one note as the commands reply with it. Going through the library gives the path
  // the same escaping as the real reply.
  static std::string note_json(const fs::path& path, std::string_view title) {
    return nlohmann::json{{"path", path.string()}, {"title", title}}.dump();
  }
  // Brings files in as the open dialog does.
  std::string choose(std::vector<std::string> paths) {
    // Queued before the call, because the command asks for its dialog while it runs.
    shell_.script_dialog(shell::DialogAnswer{std::move(paths), false});
    return call("choose_external_notes").json_text;
  }
  std::string read(const fs::path& path) { return call("read_external_note", args({{"path", path.string()}})).json_text; }
  bool exported(const fs::path& path) {
    ExportedFiles& files = app_.state<ExportedFiles>();
    // The list is read under the mutex that export_external_note holds when it adds to it.
    std::lock_guard lock(files.mutex);
    return is_exported_file(files.files, path);
  }
};

// Authorisation belongs to the file, not to the text of its path, so dots, doubled slashes, links
// and relative paths all reach the one chosen file.
TEST_F(ExternalCommands, ChosenFilesAreReadUnderAnySpellingOfTheirPath) {
  test::write_file(at("Plan.md"), "# Plan\n");
  test::write_file(at("Other.md"), "other");
  fs::create_symlink(at("Plan.md"), at("alias.md"));
  fs::create_symlink(at("Other.md"), at("other-alias.md"));

  EXPECT_EQ(choose({}), "[]");
  EXPECT_EQ(choose({at("Plan.md").string()}), "[" + note_json(at("Plan.md"), "Plan") + "]");
  EXPECT_EQ(shell_.dialogs().back().filters,
            (std::vector<std::pair<std::string, std::vector<std::string>>>{{"Markdown", {"md", "markdown"}}}));

  const std::string text = R"("# Plan\n")";
  EXPECT_EQ(read(at("Plan.md")), text);
  // The folder sub does not exist yet, so the path cannot be followed on disk, although striking
  // out "sub/.." as text would give Plan.md. Once the folder is made, the same spelling opens the
  // note.
  EXPECT_EQ(read(dir_.path() / "docs" / "." / "sub" / ".." / "Plan.md"), R"({"kind":"not_found","message":"not found: )" +
                                                                            (dir_.path() / "docs/./sub/../Plan.md").string() + R"("})");
  fs::create_directories(at("sub"));
  EXPECT_EQ(read(dir_.path() / "docs" / "." / "sub" / ".." / "Plan.md"), text);
  EXPECT_EQ(read(dir_.path() / "docs//Plan.md"), text);
  EXPECT_EQ(read(at("alias.md")), text);
  // A relative path is taken from the working folder, like any other spelling.
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the read.
  // EXPECT_EQ, unlike ASSERT_EQ, goes on after a failure and so still reaches that line.
  fs::current_path(at("sub"));
  EXPECT_EQ(read("../Plan.md"), text);
  fs::current_path(cwd);

  // Files the user did not bring in, by their own path or through a link, stay closed.
  EXPECT_EQ(read(at("Other.md")), kNotAuthorized);
  EXPECT_EQ(read(at("other-alias.md")), kNotAuthorized);
  // Being missing is reported ahead of being unauthorised.
  EXPECT_EQ(read(at("missing.md")), R"({"kind":"not_found","message":"not found: )" + at("missing.md").string() + R"("})");
}

TEST_F(ExternalCommands, TheDialogStopsAtTheFirstFileItCannotOpen) {
  test::write_file(at("a.txt"), "x");
  test::write_file(at("b.md"), "x");
  EXPECT_EQ(choose({at("a.txt").string(), at("b.md").string()}), kOnlyMarkdown);
  // b.md would have been accepted by itself, but the loop ended at a.txt before reaching it.
  EXPECT_EQ(read(at("b.md")), kNotAuthorized);
  EXPECT_EQ(choose({"https://example.org/b.md"}), R"({"kind":"invalid_path","message":"invalid path: URL is not a valid path"})");
}

TEST_F(ExternalCommands, ThePageReopensOnlyFilesTheUserBroughtIn) {
  test::write_file(at("Kept.md"), "k");
  test::write_file(at("Chosen.md"), "c");
  test::write_file(at("Stranger.md"), "s");
  test::write_file(at("todo.txt"), "t");
  // A folder with a Markdown name, to show that the extension alone is not enough.
  fs::create_directories(at("folder.md"));
  // Brought in by an earlier run.
  ASSERT_TRUE(documents::save_known_outside_notes(app_folder(), {at("Kept.md").string()}).has_value());
  ASSERT_EQ(choose({at("Chosen.md").string()}), "[" + note_json(at("Chosen.md"), "Chosen") + "]");

  // Seven paths go in and three notes come out. The missing file, the folder, the text file and
  // the stranger are dropped, while Kept.md, named twice, is answered twice.
  const auto answer = call("authorize_external_notes",
                           args({{"paths",
                                  {at("missing.md").string(), at("folder.md").string(), at("todo.txt").string(),
                                   at("Stranger.md").string(), at("Kept.md").string(), at("Chosen.md").string(),
                                   at("Kept.md").string()}}}));
  EXPECT_EQ(answer.json_text, "[" + note_json(at("Kept.md"), "Kept") + "," + note_json(at("Chosen.md"), "Chosen") + "," +
                                  note_json(at("Kept.md"), "Kept") + "]");
  EXPECT_EQ(read(at("Kept.md")), R"("k")");
  // Asking for a file is not enough to bring it in: the stranger is still closed after the call
  // above.
  EXPECT_EQ(read(at("Stranger.md")), kNotAuthorized);
  // The choice is kept for the next run.
  EXPECT_EQ(documents::load_known_outside_notes(app_folder()),
            (std::vector<std::string>{at("Kept.md").string(), at("Chosen.md").string()}));
}

TEST_F(ExternalCommands, FilesOpenedAtStartAreTakenOnce) {
  test::write_file(at("Start.md"), "s");
  open_markdown_args(app_, {at("Start.md").string()}, dir_.path());
  EXPECT_EQ(call("take_opened_external_notes").json_text, "[" + note_json(at("Start.md"), "Start") + "]");
  // The first call emptied the list of opened files. The note itself stays among the known ones,
  // as the next line checks.
  EXPECT_EQ(call("take_opened_external_notes").json_text, "[]");
  EXPECT_EQ(documents::load_known_outside_notes(app_folder()), std::vector<std::string>{at("Start.md").string()});
}

TEST_F(ExternalCommands, WriteAndRenameFollowTheFile) {
  test::write_file(at("a.md"), "a");
  test::write_file(at("b.md"), "b");
  test::write_file(at("b 2.md"), "b2");
  choose({at("a.md").string()});

  EXPECT_EQ(call("write_external_note", args({{"path", at("a.md").string()}, {"content", "new"}})).json_text, "null");
  EXPECT_EQ(read(at("a.md")), R"("new")");

  // Renaming to the name it already has succeeds and gives back the same path, with no number
  // added by mistake for a clash with itself.
  EXPECT_EQ(call("rename_external_note", args({{"path", at("a.md").string()}, {"name", "a"}})).json_text,
            note_json(at("a.md"), "a"));
  // b.md and "b 2.md" are both taken, so the first free number is 3.
  EXPECT_EQ(call("rename_external_note", args({{"path", at("a.md").string()}, {"name", "b"}})).json_text,
            note_json(at("b 3.md"), "b 3"));
  EXPECT_EQ(read(at("a.md")), R"({"kind":"not_found","message":"not found: )" + at("a.md").string() + R"("})");
  // A new file under the old name does not inherit the authorisation, which moved away with the
  // renamed one.
  test::write_file(at("a.md"), "again");
  EXPECT_EQ(read(at("a.md")), kNotAuthorized);
  EXPECT_EQ(read(at("b 3.md")), R"("new")");
  EXPECT_EQ(read(at("b.md")), kNotAuthorized);
  // Read straight from disk, since the command refuses this file; it shows that the rename did not
  // overwrite it.
  EXPECT_EQ(platform::read_file(at("b.md")).value(), "b");
  EXPECT_EQ(documents::load_known_outside_notes(app_folder()), std::vector<std::string>{at("b 3.md").string()});
}

TEST_F(ExternalCommands, ATrashedNoteIsNoLongerAuthorised) {
  fs::path trash;
  // Points the trash at a private folder, and skips the case where that cannot be set up.
  if (const std::string problem = test::private_trash_problem(trash); !problem.empty()) GTEST_SKIP() << problem;
  test::write_file(at("Gone-outside.md"), "bye");
  choose({at("Gone-outside.md").string()});
  EXPECT_EQ(call("delete_external_note", args({{"path", at("Gone-outside.md").string()}})).json_text, "null");
  EXPECT_EQ(platform::read_file(trash / "files" / "Gone-outside.md").value(), "bye");
  EXPECT_EQ(read(at("Gone-outside.md")),
            R"({"kind":"not_found","message":"not found: )" + at("Gone-outside.md").string() + R"("})");
  // A later file at the trashed note's path counts as a stranger, both for reading and for
  // re-authorising.
  test::write_file(at("Gone-outside.md"), "back");
  EXPECT_EQ(read(at("Gone-outside.md")), kNotAuthorized);
  EXPECT_EQ(call("authorize_external_notes", args({{"paths", {at("Gone-outside.md").string()}}})).json_text, "[]");
}

TEST_F(ExternalCommands, PicturesGoBesideTheNoteAndOnlyPicturesAreServed) {
  test::write_file(at("n.md"), "n");
  test::write_file(at("beside.png"), kGif);
  test::write_file(at("notes.txt"), "private");
  test::write_file(at("deeper/pic.png"), kGif);
  choose({at("n.md").string()});

  // The data carries a data-URL prefix and the extension is in capitals; the saved file must hold
  // just the decoded bytes and end in ".gif".
  const auto saved = call("save_external_image",
                          args({{"path", at("n.md").string()},
                                {"data", "data:image/gif;base64," + assets::base64_encode(kGif)},
                                {"extension", "GIF"}}));
  const std::string path = nlohmann::json::parse(saved.json_text).get<std::string>();
  EXPECT_TRUE(path.starts_with(at("assets").string() + "/")) << path;
  EXPECT_TRUE(path.ends_with(".gif"));
  EXPECT_EQ(platform::read_file(path).value(), kGif);
  // The message says "bmp" for the "BMP" passed in: the extension is put in lower case before it
  // is judged.
  EXPECT_EQ(call("save_external_image", args({{"path", at("n.md").string()}, {"data", "AAAA"}, {"extension", "BMP"}})).json_text,
            R"({"kind":"invalid_input","message":"invalid input: unsupported image type: bmp"})");

  // Bringing in n.md opened the pictures directly beside it and those in its assets folder, but
  // not other kinds of file, the note itself or pictures in other subfolders.
  const shell::AssetScope& scope = shell_.asset_scope();
  EXPECT_TRUE(scope.resolve(path).has_value());
  EXPECT_TRUE(scope.resolve(at("beside.png")).has_value());
  EXPECT_FALSE(scope.resolve(at("notes.txt")).has_value());
  EXPECT_FALSE(scope.resolve(at("n.md")).has_value());
  EXPECT_FALSE(scope.resolve(at("deeper/pic.png")).has_value());
  // A picture name that leads elsewhere is judged by where it leads.
  fs::create_symlink(at("notes.txt"), at("trick.png"));
  EXPECT_FALSE(scope.resolve(at("trick.png")).has_value());
}

TEST_F(ExternalCommands, ANoteInTheHomeFolderOpensOnlyItsAssetsFolder) {
  const fs::path home = dir_.path() / "home";
  test::write_file(home / "n.md", "n");
  test::write_file(home / "photo.png", kGif);
  test::write_file(home / "assets" / "pasted.png", kGif);
  choose({(home / "n.md").string()});
  // In docs a picture beside the note is served, as beside.png was in the case above; in the home
  // folder it is not.
  EXPECT_FALSE(shell_.asset_scope().resolve(home / "photo.png").has_value());
  EXPECT_TRUE(shell_.asset_scope().resolve(home / "assets" / "pasted.png").has_value());
}

// Following a link authorises its target and adds it to the known files, which is why the last
// check counts three: n.md, b.md and up.md. Links answered with null or an error add nothing.
TEST_F(ExternalCommands, LinksOpenOtherMarkdownFilesOnly) {
  test::write_file(at("n.md"), "n");
  test::write_file(at("my folder/b.md"), "b");
  test::write_file(dir_.path() / "up.md", "up");
  test::write_file(at("data.txt"), "t");
  choose({at("n.md").string()});
  const auto link = [&](std::string_view href) {
    return call("open_external_link", args({{"path", at("n.md").string()}, {"href", href}})).json_text;
  };
  // A bare fragment, blank text and a web address name no file to open here, so all three answer
  // null, not an error.
  EXPECT_EQ(link("#top"), "null");
  EXPECT_EQ(link("  "), "null");
  EXPECT_EQ(link("https://example.org/b.md"), "null");
  // The part after "#" is cut off before the file is looked up, and the space in the folder name
  // needs no escaping.
  EXPECT_EQ(link("my folder/b.md#part"), note_json(at("my folder/b.md"), "b"));
  EXPECT_EQ(read(at("my folder/b.md")), R"("b")");
  EXPECT_EQ(link("../up.md"), note_json(dir_.path() / "up.md", "up"));
  EXPECT_EQ(link("data.txt"), kOnlyMarkdown);
  EXPECT_EQ(link("none.md"), R"({"kind":"not_found","message":"not found: )" + at("none.md").string() + R"("})");
  // The extension is judged before the authorisation, so this gives the Markdown-only error and
  // not the unauthorised one.
  EXPECT_EQ(read(at("data.txt")), kOnlyMarkdown);
  // Followed links are files the user brought in.
  EXPECT_EQ(documents::load_known_outside_notes(app_folder()).size(), 3u);
}

TEST_F(ExternalCommands, ExportsAreWrittenWhereTheUserChoseAndMayBeRevealed) {
  test::write_file(at("Plan.md"), "p");
  test::write_file(at("Stranger.md"), "s");
  choose({at("Plan.md").string()});
  const fs::path target = dir_.path() / "out" / "copy.md";
  fs::create_directories(target.parent_path());
  const auto exporting = [&](const fs::path& note) {
    return call("export_external_note", args({{"path", note.string()}, {"content", "exported"}})).json_text;
  };

  // An answer with no path stands for a cancelled dialog: the reply is null, and nothing is
  // written or recorded.
  shell_.script_dialog(shell::DialogAnswer{{}, false});
  EXPECT_EQ(exporting(at("Plan.md")), "null");
  EXPECT_EQ(shell_.dialogs().back().default_name, "Plan.md");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(exported(target));

  // The note on disk holds "p" while the export must hold "exported": the text comes from the
  // arguments, not from the note's file.
  shell_.script_dialog(shell::DialogAnswer{{target.string()}, false});
  EXPECT_EQ(exporting(at("Plan.md")), nlohmann::json(target.string()).dump());
  EXPECT_EQ(platform::read_file(target).value(), "exported");
  EXPECT_TRUE(exported(target));

  // No dialog for a file the user did not bring in.
  const std::size_t dialogs = shell_.dialogs().size();
  EXPECT_EQ(exporting(at("Stranger.md")), kNotAuthorized);
  EXPECT_EQ(shell_.dialogs().size(), dialogs);
}

}  // namespace
}  // namespace tamsel::commands
