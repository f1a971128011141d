#include "commands/vault_commands.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tamsel::commands {
namespace {

using Answer = shell::HeadlessShell::Answer;

class VaultCommands : public test::CommandFixture {};

TEST_F(VaultCommands, RecordUsageCountsOnlyTheListedEvents) {
  for (const char* event : {R"({"event":"zoom"})", R"({"event":"Zoom"})", R"({"event":" zoom"})", R"({"event":"nope"})"}) {
    const Answer answer = call("record_usage", event);
    EXPECT_EQ(answer.kind, shell::AnswerKind::Ok) << event;
    EXPECT_EQ(answer.json_text, "null") << event;
  }
  usage_.flush();
  const auto files = test::files_under(app_folder() / "usage");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files.begin()->second.find(R"("zoom":1)"), std::string::npos) << files.begin()->second;
  EXPECT_EQ(files.begin()->second.find("nope"), std::string::npos);
}

TEST_F(VaultCommands, RecordUsageWithoutItsEventIsRefusedAsText) {
  const Answer answer = call("record_usage", "{}");
  EXPECT_EQ(answer.kind, shell::AnswerKind::Error);
  EXPECT_EQ(answer.json_text,
            R"("invalid args `event` for command `record_usage`: command record_usage missing required key event")");
}

}  // namespace
}  // namespace tamsel::commands
