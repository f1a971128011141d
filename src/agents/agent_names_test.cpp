#include "agents/agent_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tamsel {
namespace {

TEST(AgentNamesTest, Normalize) {
  EXPECT_EQ(normalize_agent_name("Build  Bot"), "Build--Bot");
  EXPECT_EQ(normalize_agent_name(" bot!? "), "bot");
  EXPECT_EQ(normalize_agent_name("\u65E5\u672C \u30A8\u30FC\u30B8\u30A7\u30F3\u30C8"),
            "\u65E5\u672C-\u30A8\u30FC\u30B8\u30A7\u30F3\u30C8");
  EXPECT_EQ(normalize_agent_name("claude/code_x-1"), "claude/code_x-1");
  EXPECT_EQ(normalize_agent_name("  !!  "), "");
}

TEST(AgentNamesTest, Slugs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Agent", "my-agent"},
      {"  A__B  ", "a-b"},
      {"", "unknown"},
      {"  ", "unknown"},
      {"!!!", "unknown"},
      {"claude-code", "claude-code"},
      {"Émile 2", "mile-2"},
      {"x\xE2\x84\xAA", "xk"},  // KELVIN SIGN lower-cases to an ASCII k
      {std::string(40, 'Q'), std::string(32, 'q')},
      {std::string(31, 'a') + " b", std::string(31, 'a')},
      {"-Agent-", "agent"},
  };
  for (const auto& [client, slug] : cases) EXPECT_EQ(agent_slug(client), slug) << client;
}

}  // namespace
}  // namespace tamsel
