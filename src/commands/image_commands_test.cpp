/*
 * Runs the picture commands through the headless shell with real files in a temporary directory,
 * comparing the JSON answered and the bytes written. Tests that need a vault open it themselves,
 * which lets the first test see the refusals without one. Two pieces of fixture state steer the
 * rest: the clock, which decides whether an asset is old enough to be offered, and the scripted
 * dialog answers, each of which has to be queued before the call that shows the dialog.
 */
#include "commands/image_commands.h"

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "platform/file_io.h"
#include "vault_store/assets.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;

// Six letters and four bytes. The length is given because two of the bytes are zero, and a plain C
// string would end at the first of them, after seven.
const std::string kGif("GIF89a\x01\x00\x01\x00", 10);

class ImageCommands : public test::CommandFixture {
 protected:
  fs::path vault() const { return dir_.path() / "v"; }
  fs::path assets() const { return vault() / ".tamsel" / "assets"; }
  void open_vault_folder() {
    fs::create_directories(vault() / "notes");
    app_.state<AppState>().set_current_vault(vault());
    // Asset ages are measured against the files' real times; a second ahead, so that the
    // files written next are older than the clock, not from its future.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The clock can only be moved by a difference, so its present time is taken off: it lands on
    // the real time plus 1000 ms.
    clock_.advance(now.count() + 1000 - clock_.now_ms());
  }
  // Builds the arguments through the JSON library, so paths and names put into them are escaped.
  static std::string args(const nlohmann::json& j) { return j.dump(); }
};

TEST_F(ImageCommands, VaultCommandsNeedAVault) {
  const std::string no_vault = R"({"kind":"no_vault","message":"no vault is open"})";
  EXPECT_EQ(call("save_image_asset", R"({"data":"AAAA","extension":"png"})").json_text, no_vault);
  EXPECT_EQ(call("list_unused_assets").json_text, no_vault);
  // Even an empty list of names, with nothing to trash, needs a vault.
  EXPECT_EQ(call("trash_assets", R"({"names":[]})").json_text, no_vault);
}

TEST_F(ImageCommands, SavedAssetsAreListedAndTrashedOnlyWhenUnused) {
  open_vault_folder();
  const std::string data = "data:image/gif;base64," + assets::base64_encode(kGif);
  // The data is a GIF and the extension says otherwise. The extension decides the file's name,
  // with its leading dot dropped and its letters made small, and the bytes are stored as they
  // came.
  const auto saved = call("save_image_asset", args({{"data", data}, {"extension", ".PNG"}}));
  const std::string path = nlohmann::json::parse(saved.json_text).get<std::string>();
  ASSERT_TRUE(path.starts_with(assets().string() + "/")) << path;
  ASSERT_TRUE(path.ends_with(".png"));
  EXPECT_EQ(platform::read_file(path).value(), kGif);
  const std::string name = fs::path(path).filename().string();

  EXPECT_EQ(call("save_image_asset", R"({"data":"AAAA","extension":"bmp"})").json_text,
            R"({"kind":"invalid_input","message":"invalid input: unsupported image type: bmp"})");
  // 27,962,025 characters are 6,990,506 full groups of four, or 20,971,518 bytes, and one
  // character over. That is no proper base64 length, yet the answer speaks of the size, so the
  // size is judged before the text is decoded.
  EXPECT_EQ(call("save_image_asset", args({{"data", std::string(27962025, 'A')}, {"extension", "png"}})).json_text,
            R"({"kind":"invalid_input","message":"invalid input: image exceeds the 20/20 MB limit"})");

  // Just written, so not offered yet; ten minutes later it is, until a note names it.
  EXPECT_EQ(call("list_unused_assets").json_text, "[]");
  // The answer is the number of files trashed. Naming a file is not enough: its age counts here as
  // it does in the list.
  EXPECT_EQ(call("trash_assets", args({{"names", {name}}})).json_text, "0");
  clock_.advance(600'000);
  // The size is in bytes, the ten of kGif.
  EXPECT_EQ(call("list_unused_assets").json_text, R"([{"name":")" + name + R"(","size":10}])");
  // A name with a folder part or a leading dot is passed over and not counted, without an error.
  EXPECT_EQ(call("trash_assets", R"({"names":["../x.png",".hidden.png"]})").json_text, "0");
  // The asset is old enough by now, so this link is the only thing that keeps it from being
  // trashed.
  test::write_file(vault() / "notes" / "a.md", "![](../.tamsel/assets/" + name + ")");
  EXPECT_EQ(call("trash_assets", args({{"names", {name}}})).json_text, "0");
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ImageCommands, ReadImageAnswersADataUrl) {
  // The file has no extension, so the type in the answer can only come from its first bytes.
  test::write_file(dir_.path() / "pic", kGif);
  const std::string source = (dir_.path() / "pic").string();
  EXPECT_EQ(call("read_image", args({{"source", source}})).json_text,
            R"({"data":"data:image/gif;base64,)" + assets::base64_encode(kGif) + R"(","extension":"gif"})");
  // An SVG reaches the page only inside a data URL, never as markup.
  EXPECT_EQ(call("read_image", R"({"source":"data:image/svg+xml;base64,PHN2Zy8+"})").json_text,
            R"({"data":"data:image/svg+xml;base64,PHN2Zy8+","extension":"svg"})");
  // A relative path is refused, since there is no folder it would be relative to.
  EXPECT_EQ(call("read_image", R"({"source":"rel/a.png"})").json_text,
            R"({"kind":"invalid_path","message":"invalid path: rel/a.png"})");
  // The asterisk is not in the base64 alphabet. The text is read as base64 although the URL does
  // not say so.
  EXPECT_EQ(call("read_image", R"({"source":"data:,AA*A"})").json_text,
            R"({"kind":"invalid_input","message":"invalid input: invalid base64 image"})");
  // An argument that is not there gives a bare string, unlike the objects with kind and message
  // above.
  EXPECT_EQ(call("read_image", "{}").json_text, R"("invalid args `source` for command `read_image`: command read_image missing required key source")");
}

TEST_F(ImageCommands, SaveImageAsWritesWhereTheUserChose) {
  test::write_file(dir_.path() / "in" / "cat.gif", kGif);
  const std::string source = (dir_.path() / "in" / "cat.gif").string();
  const fs::path target = dir_.path() / "out.gif";

  // No path in the answer: the user cancelled. The suggested name is still checked below, as the
  // dialog was shown.
  shell_.script_dialog(shell::DialogAnswer{{}, false});
  EXPECT_EQ(call("save_image_as", args({{"source", source}})).json_text, "null");
  ASSERT_EQ(shell_.dialogs().size(), 1u);
  EXPECT_EQ(shell_.dialogs()[0].default_name, "cat.gif");
  EXPECT_FALSE(fs::exists(target));

  shell_.script_dialog(shell::DialogAnswer{{target.string()}, false});
  EXPECT_EQ(call("save_image_as", args({{"source", source}})).json_text, nlohmann::json(target.string()).dump());
  EXPECT_EQ(platform::read_file(target).value(), kGif);

  // A location on the web is an error here, not a cancelled dialog, so the user learns that
  // nothing was saved.
  shell_.script_dialog(shell::DialogAnswer{{"https://x.org/a.gif"}, false});
  EXPECT_EQ(call("save_image_as", args({{"source", source}})).json_text,
            R"({"kind":"invalid_path","message":"invalid path: URL is not a valid path"})");

  // No image: refused before any dialog is shown.
  test::write_file(dir_.path() / "in" / "notes.txt", "hello");
  const std::string text = (dir_.path() / "in" / "notes.txt").string();
  EXPECT_EQ(call("save_image_as", args({{"source", text}})).json_text,
            R"({"kind":"invalid_input","message":"invalid input: not an image: )" + text + R"("})");
  // Three dialogs were scripted and shown before; the text file must not add a fourth.
  EXPECT_EQ(shell_.dialogs().size(), 3u);
}

TEST_F(ImageCommands, OpenLocalImageRefusesWhatIsNoImage) {
  // The name says PNG but the content does not, and the content decides.
  test::write_file(dir_.path() / "fake.png", "not a picture");
  const std::string fake = (dir_.path() / "fake.png").string();
  EXPECT_EQ(call("open_local_image", args({{"path", fake}})).json_text,
            R"({"kind":"invalid_input","message":"invalid input: not an image: )" + fake + R"("})");
  EXPECT_EQ(call("open_local_image", R"({"path":"a.png"})").json_text,
            R"({"kind":"invalid_path","message":"invalid path: a.png"})");
  // An existing folder is answered as not found, because only a file can be opened as an image.
  EXPECT_EQ(call("open_local_image", args({{"path", dir_.path().string()}})).json_text,
            R"({"kind":"not_found","message":"not found: )" + dir_.path().string() + R"("})");
  // None of the refused paths was handed to the desktop.
  EXPECT_TRUE(shell_.opened_urls().empty());
}

}  // namespace
}  // namespace tamsel::commands
