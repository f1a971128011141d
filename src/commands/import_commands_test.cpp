/*
 * Runs the import commands through the headless shell against folders in a temporary directory.
 * The vault is "v" and the folder to import is "Notes" beside it, since an import from inside the
 * vault is refused. The vault stays closed until a test opens it, so the same test can see the
 * refusal first and the result afterwards.
 */
#include "commands/import_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command_fixture.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

constexpr std::string_view kNoVault = R"({"kind":"no_vault","message":"no vault is open"})";

class ImportCommands : public test::CommandFixture {
 protected:
  fs::path vault() const { return dir_.path() / "v"; }
  fs::path source() const { return dir_.path() / "Notes"; }
  void open_vault() {
    // Writing a note also makes the vault's folders before it is set as current.
    test::write_file(vault() / "notes" / "a.md", "a");
    app_.state<AppState>().set_current_vault(vault());
  }
  // The kind is passed as plain text, so a test can also send one the command does not know.
  Answer import(const fs::path& path, std::string_view kind = "obsidian") {
    return call("import_library", nlohmann::json{{"path", path.string()}, {"kind", kind}}.dump());
  }
  // Goes through the JSON library because the messages hold paths. It writes an object's keys in
  // alphabetical order, so kind comes before message, as in the commands' answers.
  static std::string error(std::string_view kind, const std::string& message) {
    return nlohmann::json{{"kind", kind}, {"message", message}}.dump();
  }
};

TEST_F(ImportCommands, SourcesNeedAVaultAndListWhatTheConfigurationNames) {
  EXPECT_EQ(call("import_sources").json_text, kNoVault);
  open_vault();
  // Without any configuration of the other application the list is empty, which is no error.
  EXPECT_EQ(call("import_sources").json_text, "[]");

  test::write_file(source() / "n.md", "n");
  // The configuration names two vaults, the folder to import and the open vault itself. Only the
  // first may be listed, since a vault is no source for its own import.
  test::write_file(dir_.path() / "home" / ".config" / "obsidian" / "obsidian.json",
                   nlohmann::json{{"vaults",
                                   {{"1", {{"path", source().string()}}}, {"2", {{"path", vault().string()}}}}}}
                       .dump());
  const Answer answer = call("import_sources");
  EXPECT_EQ(answer.kind, AnswerKind::Ok);
  // The name is the folder's last part, and the count is that of its one note, n.md.
  EXPECT_EQ(answer.json_text,
            R"([{"kind":"obsidian","name":"Notes","path":)" + nlohmann::json(source().string()).dump() + R"(,"notes":1}])");
}

TEST_F(ImportCommands, ChoosingAFolder) {
  // No vault is needed.
  shell_.script_dialog(shell::DialogAnswer{{}, false});
  EXPECT_EQ(call("choose_import_folder").json_text, "null");
  ASSERT_EQ(shell_.dialogs().size(), 1u);
  EXPECT_EQ(shell_.dialogs().back().kind, shell::DialogRequest::Kind::PickFolder);

  shell_.script_dialog(shell::DialogAnswer{{source().string()}, false});
  EXPECT_EQ(call("choose_import_folder").json_text, nlohmann::json(source().string()).dump());
  // A file URL is accepted like a path and answered as a plain path.
  shell_.script_dialog(shell::DialogAnswer{{"file://" + source().string()}, false});
  EXPECT_EQ(call("choose_import_folder").json_text, nlohmann::json(source().string()).dump());
  // A place that is not on this machine is no choice, and no error either.
  shell_.script_dialog(shell::DialogAnswer{{"sftp://host/notes"}, false});
  const Answer remote = call("choose_import_folder");
  EXPECT_EQ(remote.kind, AnswerKind::Ok);
  EXPECT_EQ(remote.json_text, "null");
}

TEST_F(ImportCommands, ImportArgumentsAreReadBeforeTheVaultIsLookedFor) {
  // No vault is open during this test, yet the unknown kind is what gets reported, so the
  // arguments are read first.
  EXPECT_EQ(import(source(), "notion").json_text,
            nlohmann::json("invalid args `kind` for command `import_library`: unknown variant `notion`, expected one "
                           "of `obsidian`, `logseq`, `iaWriter`, `markdown`")
                .dump());
  EXPECT_EQ(call("import_library", R"({"kind":"markdown"})").json_text,
            nlohmann::json("invalid args `path` for command `import_library`: command import_library missing "
                           "required key path")
                .dump());
  // Only with both arguments in order does the call get as far as the vault.
  EXPECT_EQ(import(source()).json_text, kNoVault);
}

TEST_F(ImportCommands, ImportAnswersTheReportOrTheImportsError) {
  open_vault();
  // One link to a note and one embedded picture, both of which the import has to resolve.
  test::write_file(source() / "Plan.md", "[[Idea]] ![[pic.png]]");
  test::write_file(source() / "Idea.md", "idea");
  test::write_file(source() / "pic.png", "P");
  test::write_file(dir_.path() / "pics" / "only.png", "P");

  const Answer answer = import(source(), "markdown");
  EXPECT_EQ(answer.kind, AnswerKind::Ok);
  // Two notes and one picture, put into a folder named after the source, with no link left open.
  EXPECT_EQ(answer.json_text, R"({"folder":"Notes","notes":2,"images":1,"files":0,"unresolved":0})");
  // The link now names the note by its rel in the vault, and the picture points into the asset
  // folder.
  EXPECT_EQ(call("read_note", R"({"rel":"Notes/Plan.md"})").json_text,
            nlohmann::json("[Idea](Notes/Idea.md) ![](.tamsel/assets/pic.png)").dump());

  // A note's own path is refused: only folders can be imported.
  EXPECT_EQ(import(source() / "Plan.md").json_text,
            error("invalid_input", "invalid input: " + (source() / "Plan.md").string() + " is not a folder"));
  // The notes folder lies inside the open vault, so importing it would copy the vault into itself.
  EXPECT_EQ(import(vault() / "notes").json_text,
            error("invalid_input", "invalid input: choose a folder outside this vault, and not one that holds it"));
  // The folder exists but holds only a picture, which is not enough for an import.
  EXPECT_EQ(import(dir_.path() / "pics").json_text,
            error("invalid_input", "invalid input: no Markdown notes in " + (dir_.path() / "pics").string()));
  EXPECT_EQ(import(dir_.path() / "gone").json_text,
            error("not_found", "not found: " + (dir_.path() / "gone").string()));
}

}  // namespace
}  // namespace tamsel::commands
