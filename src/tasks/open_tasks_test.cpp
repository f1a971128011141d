#include "tasks/open_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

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

// Lines are told apart by their first byte before they are trimmed: white space of any kind
// before a fence or a task, a quote, and the last line without a line feed all still count.
TEST(OpenTasks, ListFindsTasksAndFencesBehindAnyLeadingWhiteSpace) {
  const test::TempDir dir;
  const std::string ideographic = "\xE3\x80\x80", nbsp = "\xC2\xA0";
  test::write_file(dir.path() / "notes" / "sub" / "N\xFFote.md",
                   "# T\n" + ideographic + "- [ ] wide\n\v* [ ] vtab\n" + nbsp + "```\n- [ ] fenced\n \t~~~\n" +
                       "> + [ ] quoted\n\r\n- [ ] last");
  const Result<std::vector<TaskItem>> tasks = list_open_tasks(dir.path());
  ASSERT_TRUE(tasks) << tasks.error();
  std::vector<std::string> got;
  for (const TaskItem& t : *tasks) {
    got.push_back(t.rel + ":" + std::to_string(t.line) + ":" + t.text + ":" + t.title);
  }
  const std::string rel = "sub/N\xEF\xBF\xBDote.md", title = ":N\xEF\xBF\xBDote";
  EXPECT_EQ(got, (std::vector<std::string>{rel + ":1:wide" + title, rel + ":2:vtab" + title,
                                           rel + ":6:quoted" + title, rel + ":8:last" + title}));
}

}  // namespace
}  // namespace tamsel::open_tasks
