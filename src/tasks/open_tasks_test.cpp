#include "tasks/open_tasks.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamsel::open_tasks {
namespace {

TEST(OpenTasks, OpenTaskText) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"- [ ] a", "a"},
      {"  > * [ ] b", "b"},
      {"+ [ ] c\r", "c"},
      {">>  - [ ]   spaced out  \r\r", "spaced out"},
      {"\t- [ ] tab", "tab"},
      {"- [x] d", std::nullopt},
      {"- [/] e", std::nullopt},
      {"- [-] f", std::nullopt},
      {"- [ ]", std::nullopt},
      {"- [ ]    ", std::nullopt},
      {"-  [ ] g", std::nullopt},
      {"1. [ ] h", std::nullopt},
      {"- [ ]\tx", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(open_task_text(line), expected) << line;
}

}  // namespace
}  // namespace tamsel::open_tasks
