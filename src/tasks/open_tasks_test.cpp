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

// The tasks are held in packed records until sorted: numbers past a byte's worth (a far line,
// a long text), a rel that is not ASCII (a key of its own) and notes whose keys are equal
// must all come back as they were.
TEST(OpenTasks, ListKeepsFarLinesLongTextsAndOrdersByLowerCasedRel) {
  const test::TempDir dir;
  const std::string long_text(300, 'y');
  std::string far;
  for (int i = 0; i < 20000; ++i) far += "line\n";
  far += "- [ ] " + long_text + "\n";
  test::write_file(dir.path() / "notes" / "\xC3\x84.md", "- [ ] umlaut");  // "Ä.md"
  test::write_file(dir.path() / "notes" / "b" / "Far.md", far);
  test::write_file(dir.path() / "notes" / "A.md", "- [ ] upper");
  test::write_file(dir.path() / "notes" / "a.md", "text\n- [ ] lower");
  const Result<std::vector<TaskItem>> tasks = list_open_tasks(dir.path());
  ASSERT_TRUE(tasks) << tasks.error();
  std::vector<std::string> got;
  for (const TaskItem& t : *tasks) got.push_back(t.rel + ":" + std::to_string(t.line) + ":" + t.text + ":" + t.title);
  EXPECT_EQ(got, (std::vector<std::string>{"A.md:0:upper:A", "a.md:1:lower:a",
                                           "b/Far.md:20000:" + long_text + ":Far",
                                           "\xC3\x84.md:0:umlaut:\xC3\x84"}));

  // The compact listing, gone through in two parts split anywhere (between the merged tasks
  // of "A.md" and "a.md" too), gives the same.
  const Result<OpenTaskList> list = open_task_list_inside_vault(dir.path());
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->tasks(), got.size());
  for (std::size_t split = 0; split <= got.size(); ++split) {
    std::vector<std::string> parts;
    const auto add = [&](const OpenTask& t) {
      parts.push_back(std::string(t.rel) + ":" + std::to_string(t.line) + ":" + std::string(t.text) + ":" +
                      std::string(t.title));
    };
    list->for_each(0, split, add);
    EXPECT_EQ(parts.size(), split);
    list->for_each(split, got.size() + 5, add);
    EXPECT_EQ(parts, got) << "split at " << split;
  }
}

}  // namespace
}  // namespace tamsel::open_tasks
