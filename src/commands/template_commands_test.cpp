#include "commands/template_commands.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tamsel::commands {
namespace {

namespace fs = std::filesystem;
using Answer = shell::HeadlessShell::Answer;
using shell::AnswerKind;

class TemplateCommands : public test::CommandFixture {
 protected:
  fs::path vault() const { return dir_.path() / "v"; }
  fs::path app_dir() const { return vault() / ".tamsel"; }

  void open_vault_folder() {
    fs::create_directories(app_dir() / "templates");
    fs::create_directories(vault() / "notes");
    app_.state<AppState>().set_current_vault(vault());
  }

  static std::string args(std::string_view name, std::optional<std::string_view> content = std::nullopt) {
    nlohmann::json j{{"name", name}};
    if (content) j["content"] = *content;
    return j.dump();
  }
};

TEST_F(TemplateCommands, WithoutAVaultTheListIsEmptyAndTheRestRefuse) {
  EXPECT_EQ(call("list_templates").json_text, "[]");
  const std::string no_vault = R"({"kind":"no_vault","message":"no vault is open"})";
  EXPECT_EQ(call("read_template", args("daily")).json_text, no_vault);
  EXPECT_EQ(call("write_template", args("daily", "x")).json_text, no_vault);
  EXPECT_EQ(call("reveal_templates").json_text, no_vault);
  EXPECT_EQ(call("read_app_data", args("pins")).json_text, no_vault);
  EXPECT_EQ(call("write_app_data", args("pins", "[]")).json_text, no_vault);
}

TEST_F(TemplateCommands, TemplatesAreWrittenReadAndListedByName) {
  open_vault_folder();
  for (const char* name : {"daily", "Zeta", "a/b"}) {
    EXPECT_EQ(call("write_template", args(name, std::string("# ") + name + "\n")).json_text, "null") << name;
  }
  test::write_file(app_dir() / "templates" / ".hidden.md", "");
  test::write_file(app_dir() / "templates" / "notes.txt", "");
  // Byte order: capitals first; the slash became a blank in the stored name.
  EXPECT_EQ(call("list_templates").json_text, R"(["Zeta","a b","daily"])");
  EXPECT_EQ(call("read_template", args("a/b")).json_text, R"("# a/b\n")");
  EXPECT_EQ(call("read_template", args("daily")).json_text, R"("# daily\n")");
  EXPECT_EQ(platform::read_file(app_dir() / "templates" / "a b.md").value(), "# a/b\n");
}

TEST_F(TemplateCommands, TemplateFailures) {
  open_vault_folder();
  struct Case {
    const char* command;
    std::string args;
    std::string json;
  };
  for (const Case& c : {
           Case{"read_template", args(" \t "), R"({"kind":"invalid_input","message":"invalid input: empty template name"})"},
           Case{"write_template", args("  ", "x"), R"({"kind":"invalid_input","message":"invalid input: empty template name"})"},
           Case{"read_template", args("nope"), R"({"kind":"not_found","message":"not found: nope"})"},
           Case{"write_template", args("x"),
                R"("invalid args `content` for command `write_template`: command write_template missing required key content")"},
       }) {
    const Answer answer = call(c.command, c.args);
    EXPECT_EQ(answer.kind, AnswerKind::Error) << c.args;
    EXPECT_EQ(answer.json_text, c.json) << c.args;
  }
  fs::remove_all(app_dir() / "templates");
  EXPECT_EQ(call("list_templates").json_text, "[]");
}

TEST_F(TemplateCommands, RevealShowsTheTemplatesFolderAndNeverMakesIt) {
  std::vector<fs::path> shown;
  services_.reveal = [&shown](const fs::path& path) -> Result<void> {
    shown.push_back(path);
    return {};
  };
  open_vault_folder();
  EXPECT_EQ(call("reveal_templates").json_text, "null");
  EXPECT_EQ(shown, std::vector<fs::path>{fs::canonical(app_dir() / "templates")});
  fs::remove_all(app_dir() / "templates");
  const Answer answer = call("reveal_templates");
  EXPECT_EQ(answer.kind, AnswerKind::Error);
  EXPECT_EQ(answer.json_text,
            R"j({"kind":"other","message":"reveal: No such file or directory (os error 2)"})j");
  EXPECT_FALSE(fs::exists(app_dir() / "templates"));
}

TEST_F(TemplateCommands, AppDataIsStoredUnchangedUnderAPlainName) {
  open_vault_folder();
  EXPECT_EQ(call("read_app_data", args("pins")).json_text, "null");
  EXPECT_EQ(call("write_app_data", args("pins-2_b", "not json {")).json_text, "null");
  EXPECT_EQ(platform::read_file(app_dir() / "pins-2_b.json").value(), "not json {");
  EXPECT_EQ(call("read_app_data", args("pins-2_b")).json_text, R"("not json {")");
}

TEST_F(TemplateCommands, AppDataNamesOutsideTheRuleAreRefused) {
  open_vault_folder();
  const auto before = test::files_under(vault());
  for (const char* name : {"", ".pins", "a.b", "a/b", "a\\b", "a b", "ï"}) {
    const std::string refusal =
        R"({"kind":"invalid_input","message":"invalid input: bad data file: )" + nlohmann::json(name).dump().substr(1);
    // dump() gives the name quoted and escaped; its closing quote ends the message.
    EXPECT_EQ(call("write_app_data", args(name, "x")).json_text, refusal + "}") << name;
    EXPECT_EQ(call("read_app_data", args(name)).json_text, refusal + "}") << name;
  }
  EXPECT_EQ(test::files_under(vault()), before);
}

}  // namespace
}  // namespace tamsel::commands
