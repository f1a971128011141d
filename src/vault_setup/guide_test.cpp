/*
 * Tests the guide notes at three levels: the rendering rules on small strings, the stored texts of
 * both languages against tables of headings and links, and the files written into a temporary
 * vault. The stored texts are checked in their unrendered form, with "note:" links and Mac key
 * symbols, and the written files in their rendered form. The tables refer to notes by index, so
 * the order of the paths matters throughout.
 */
#include "vault_setup/guide.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/text.h"
#include "tasks/issues.h"
#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel::guide {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The level-1 and level-2 headings outside fenced code, in order.
Lines headings_of(std::string_view text) {
  // A line starting with three backticks flips the fenced state, so a '#' comment in a code sample
  // is not taken for a heading. "### " matches neither prefix, because both need a space right
  // after their last '#'.
  Lines out;
  bool fenced = false;
  for (std::string_view line : text::split_at_newlines(text)) {
    if (line.starts_with("```")) fenced = !fenced;
    if (!fenced && (line.starts_with("# ") || line.starts_with("## "))) out.emplace_back(line);
  }
  return out;
}

// The targets of the "](note:...)" links, in order.
Lines note_links_of(std::string_view text) {
  Lines out;
  // The 7 added below is the length of "](note:". Searching again from pos + 1 is enough, since
  // the opener cannot overlap itself.
  for (std::size_t pos = text.find("](note:"); pos != std::string_view::npos; pos = text.find("](note:", pos + 1)) {
    const std::size_t start = pos + 7;
    out.emplace_back(text.substr(start, text.find(')', start) - start));
  }
  return out;
}

// A guide text ends in a newline, which leaves an empty piece after it, so the last line with
// words is the second to last piece: "a\nb\n" gives "b".
std::string last_line(std::string_view text) {
  const std::vector<std::string_view> lines = text::split_at_newlines(text);
  return std::string(lines.size() >= 2 ? lines[lines.size() - 2] : "");
}

TEST(GuideRender, LinksKeysAndWords) {
  struct Case {
    std::string_view stored;
    std::string_view written;
  };
  // The rows go from links to key symbols to the file manager's name. "⌘," gains a '+' because a
  // comma is neither white space nor '*', and the row with the ideographic space shows that the
  // white-space test reaches beyond ASCII.
  const Case cases[] = {
      {"[a](note:Getting started/Make it yours.md)", "[a](Getting%20started/Make%20it%20yours.md)"},
      {"[b](note:上手指南/任务.md) x", "[b](%E4%B8%8A%E6%89%8B%E6%8C%87%E5%8D%97/%E4%BB%BB%E5%8A%A1.md) x"},
      {"[c](note:a.md)[d](note:b c.md)", "[c](a.md)[d](b%20c.md)"},
      {"[e](note:open ended", "[e](note:open ended"},  // no ")": copied unchanged
      {"[f](note:)", "[f]()"},
      {"**⌘⇧D**", "**Ctrl+Shift+D**"},
      {"⌘, and ⌥↑ and ⌥↓", "Ctrl+, and Alt+↑ and Alt+↓"},
      {"⌘click", "Ctrl+click"},
      {"hold ⌘ and ⌃", "hold Ctrl and Ctrl"},
      {"**⌘**", "**Ctrl**"},
      {"⇧\tx", "Shift\tx"},
      {"⌥\u3000", "Alt\u3000"},  // ideographic space is white space
      {"Open it in Finder, Finder.", "Open it in the file manager, the file manager."},
      {"在访达中打开", "在文件管理器中打开"},
  };
  for (const Case& c : cases) EXPECT_EQ(render_guide_text(c.stored), c.written) << c.stored;
}

// What each note must hold, by its index in the table: headings, note links and last line.
struct Expected {
  Lines headings;
  // Targets as stored, before percent-encoding, with repeated links listed each time they occur.
  Lines links;
  // Left empty when the last line is not to be compared.
  std::string last;
};

// Both vectors need an entry for each of the nine notes, in the order guide_notes returns them,
// because one index is used for all three.
void check_notes(bool chinese, const std::vector<std::string>& rels, const std::vector<Expected>& expected) {
  const std::vector<GuideNote> notes = guide_notes(chinese);
  ASSERT_EQ(notes.size(), 9u);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(notes[i].rel);
    EXPECT_EQ(notes[i].rel, rels[i]);
    EXPECT_EQ(headings_of(notes[i].text), expected[i].headings);
    EXPECT_EQ(note_links_of(notes[i].text), expected[i].links);
    if (!expected[i].last.empty()) {
      EXPECT_EQ(last_line(notes[i].text), expected[i].last);
    }
    EXPECT_TRUE(notes[i].text.ends_with("\n"));
  }
}

TEST(GuideNotes, EnglishHeadingsAndLinks) {
  const std::vector<std::string> rels = {
      "Welcome.md",
      "Playground.md",
      "Getting started/Writing and formatting.md",
      "Getting started/Links, backlinks and the graph.md",
      "Getting started/Find your way around.md",
      "Getting started/Projects and tasks.md",
      "Getting started/Working with AI agents.md",
      "Getting started/Make it yours.md",
      "Getting started/Example project/Tasks.md",
  };
  // The paths in `rels` serve twice, as the expected order and as link targets, so a renamed note
  // must also be renamed in the links that lead to it. Welcome links to all eight other notes,
  // with the example project (8) straight after Projects and tasks (5). The last lines form a
  // chain from note 2 through 3, 4, 5, 6 and 7, which leads back to Welcome.
  const std::vector<Expected> expected = {
      {{"# Welcome to Tamsel", "## Your first five minutes", "## The guides"},
       {rels[1], rels[2], rels[3], rels[4], rels[5], rels[8], rels[6], rels[7]},
       ""},
      {{"# Playground"}, {}, "---"},
      {{"# Writing and formatting", "## As you type", "## Tasks", "## Callouts", "## Tables", "## Footnotes",
        "## Code and math", "## Images"},
       {rels[5], rels[3]},
       "Next: [Links, backlinks and the graph](note:" + rels[3] + ")"},
      {{"# Links, backlinks and the graph", "## Linking", "## Backlinks", "## The graph", "## Tags"},
       {rels[0], rels[0], rels[2], rels[4]},
       "Next: [Find your way around](note:" + rels[4] + ")"},
      {{"# Find your way around", "## The command palette", "## Tabs and split view", "## The sidebar",
        "## The library", "## Daily notes", "## Focus mode", "## History"},
       {rels[5]},
       "Next: [Projects and tasks](note:" + rels[5] + ")"},
      {{"# Projects and tasks", "## Make a project", "## A task line", "## On the board"},
       {rels[8], rels[6]},
       "Next: [Working with AI agents](note:" + rels[6] + ")"},
      {{"# Working with AI agents", "## Connect one", "## Decide what it may do", "## Agents and projects"},
       {rels[7]},
       "Next: [Make it yours](note:" + rels[7] + ")"},
      {{"# Make it yours", "## Themes", "## Typography", "## Export", "## Backups", "## Your files"},
       {rels[0]},
       "Back to [Welcome](note:Welcome.md)"},
      {{"# Tasks"}, {}, ""},
  };
  check_notes(false, rels, expected);
  // The task list is compared whole because its statuses, tags, priorities and date are the
  // example itself.
  EXPECT_EQ(guide_notes(false)[8].text,
            "# Tasks\n\nAn example project. Change a status on the board and watch this file change with it.\n\n"
            "- [x] Pick a name #planning\n- [/] Write the first draft !high\n"
            "  - Start with the problem, not the features\n"
            "- [ ] Ask two friends to read it !medium @2026-12-15\n- [ ] Make a cover image #design !low\n"
            "- [-] Print it on paper\n");
}

TEST(GuideNotes, ChineseHeadingsAndLinks) {
  const std::vector<std::string> rels = {
      "欢迎使用 Tamsel.md",          "练习场.md",
      "上手指南/写作与格式.md",      "上手指南/链接、反链与图谱.md",
      "上手指南/查找与浏览.md",      "上手指南/项目与任务.md",
      "上手指南/与 AI agent 协作.md", "上手指南/个性化.md",
      "上手指南/示例项目/任务.md",
  };
  // The link indexes are the same, row for row, as in the English table, so a link added to or
  // moved in one language needs the same change in the other.
  const std::vector<Expected> expected = {
      {{"# 欢迎使用 Tamsel", "## 最初五分钟", "## 指南"},
       {rels[1], rels[2], rels[3], rels[4], rels[5], rels[8], rels[6], rels[7]},
       ""},
      {{"# 练习场"}, {}, "---"},
      {{"# 写作与格式", "## 边写边排版", "## 任务", "## 提示块", "## 表格", "## 脚注", "## 代码和公式", "## 图片"},
       {rels[5], rels[3]},
       "下一篇：[链接、反链与图谱](note:" + rels[3] + ")"},
      {{"# 链接、反链与图谱", "## 链接", "## 反链", "## 图谱", "## 标签"},
       {rels[0], rels[0], rels[2], rels[4]},
       "下一篇：[查找与浏览](note:" + rels[4] + ")"},
      {{"# 查找与浏览", "## 命令面板", "## 标签页和分屏", "## 侧栏", "## 笔记库", "## 日记", "## 专注模式",
        "## 历史版本"},
       {rels[5]},
       "下一篇：[项目与任务](note:" + rels[5] + ")"},
      {{"# 项目与任务", "## 建一个项目", "## 一行任务", "## 看板上"},
       {rels[8], rels[6]},
       "下一篇：[与 AI agent 协作](note:" + rels[6] + ")"},
      {{"# 与 AI agent 协作", "## 连接", "## 决定它能做什么", "## agent 与项目"},
       {rels[7]},
       "下一篇：[个性化](note:" + rels[7] + ")"},
      {{"# 个性化", "## 主题", "## 排版", "## 导出", "## 备份", "## 你的文件"},
       {rels[0]},
       "回到[欢迎使用 Tamsel](note:" + rels[0] + ")"},
      {{"# 任务"}, {}, ""},
  };
  check_notes(true, rels, expected);
  // The same five tasks as in English, with equal statuses, priorities and date in the same order;
  // the status counts in the next test rely on this for both languages.
  EXPECT_EQ(guide_notes(true)[8].text,
            "# 任务\n\n一个示例项目。在看板上改一下状态，看看这个文件怎么跟着变。\n\n"
            "- [x] 起个名字 #规划\n- [/] 写出初稿 !high\n  - 先讲问题，再讲功能\n"
            "- [ ] 请两个朋友读一读 !medium @2026-12-15\n- [ ] 做一张封面图 #设计 !low\n- [-] 打印出来\n");
}

TEST(GuideNotes, WelcomeChecklistAndExampleTasksAreTaskLines) {
  for (bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "zh-CN" : "en");
    const std::vector<GuideNote> notes = guide_notes(chinese);
    std::vector<IssueStatus> welcome;
    // Lines that are not tasks yield no value and are skipped, so the comparison below demands
    // exactly six task lines, none of them ticked yet.
    for (std::string_view line : text::split_at_newlines(notes[0].text)) {
      if (auto task = parse_task_line(line)) welcome.push_back(task->status);
    }
    EXPECT_EQ(welcome, std::vector<IssueStatus>(6, IssueStatus::Todo));
    std::map<IssueStatus, int> statuses;
    // The indented bullet under the "[/]" task has no checkbox and is not counted: the six list
    // lines give five tasks, 2 + 1 + 1 + 1.
    for (std::string_view line : text::split_at_newlines(notes[8].text)) {
      if (auto task = parse_task_line(line)) ++statuses[task->status];
    }
    EXPECT_EQ(statuses, (std::map<IssueStatus, int>{
                            {IssueStatus::Todo, 2}, {IssueStatus::Doing, 1}, {IssueStatus::Done, 1},
                            {IssueStatus::Canceled, 1}}));
    // The stored texts name the Mac keys and file manager that writing replaces.
    EXPECT_NE(notes[0].text.find(chinese ? "访达" : "Finder"), std::string_view::npos);
    // This makes sure that the stored Welcome note has a shortcut to convert; the write test looks
    // for its rendered form, "**Ctrl+Shift+D**".
    EXPECT_NE(notes[0].text.find("**⌘⇧D**"), std::string_view::npos);
  }
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// vault. The "notes" folder is not created here, which leaves that to write_guide_notes or to a
// test's own files.
class GuideWriteTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return vault_.path(); }
  fs::path notes() const { return root() / "notes"; }
  std::string read(const fs::path& path) const { return platform::read_file(path).value(); }

  test::TempDir vault_;
};

TEST_F(GuideWriteTest, WritesTheEnglishSetWithItsProjectMarker) {
  ASSERT_TRUE(write_guide_notes(root(), false).has_value());
  for (const GuideNote& note : guide_notes(false)) {
    // The expected text comes from the same renderer that the writer uses, so this proves that
    // each file was written in full, not that the rendering is right. The literal checks on the
    // Welcome note below cover the rendering.
    EXPECT_EQ(read(notes() / note.rel), render_guide_text(note.text)) << note.rel;
  }
  EXPECT_TRUE(fs::is_regular_file(notes() / "Getting started" / "Example project" / ".tamsel-project"));
  EXPECT_EQ(read(notes() / "Getting started" / "Example project" / ".tamsel-project"), "");
  std::size_t guides = 0;
  // is_regular_file adds 1 for a file and 0 for a folder, so the "Example project" folder does not
  // count among the six guides.
  for (const auto& entry : fs::directory_iterator(notes() / "Getting started")) guides += entry.is_regular_file();
  EXPECT_EQ(guides, 6u);

  const std::string welcome = read(notes() / "Welcome.md");
  // No stored link form may survive, and the target two folders deep shows that spaces are encoded
  // while '/' stays a separator.
  EXPECT_EQ(welcome.find("](note:"), std::string::npos);
  EXPECT_NE(welcome.find("](Playground.md)"), std::string::npos);
  EXPECT_NE(welcome.find("](Getting%20started/Example%20project/Tasks.md)"), std::string::npos);
  EXPECT_NE(welcome.find("open that folder in the file manager"), std::string::npos);
  EXPECT_EQ(welcome.find("Finder"), std::string::npos);
  EXPECT_NE(welcome.find("**Ctrl+Shift+D**"), std::string::npos);
  EXPECT_NE(welcome.find("**Ctrl+K**"), std::string::npos);
  for (const GuideNote& note : guide_notes(false)) {
    const std::string text = read(notes() / note.rel);
    // This runs over all nine notes, so a symbol used in only one guide is caught as well.
    for (std::string_view symbol : {"⌘", "⌥", "⇧", "⌃", "Finder"}) {
      EXPECT_EQ(text.find(symbol), std::string::npos) << note.rel << ": " << symbol;
    }
  }
}

TEST_F(GuideWriteTest, WritesTheChineseSet) {
  ASSERT_TRUE(write_guide_notes(root(), true).has_value());
  // Only the chosen language is written; the English welcome note must not appear beside the
  // Chinese one.
  EXPECT_FALSE(fs::exists(notes() / "Welcome.md"));
  const std::string welcome = read(notes() / "欢迎使用 Tamsel.md");
  // Each of the three characters takes three bytes in UTF-8, which makes nine escapes before
  // ".md".
  EXPECT_NE(welcome.find("](%E7%BB%83%E4%B9%A0%E5%9C%BA.md)"), std::string::npos);  // 练习场.md
  EXPECT_NE(welcome.find("在文件管理器中打开"), std::string::npos);
  EXPECT_TRUE(fs::exists(notes() / "上手指南" / "示例项目" / "任务.md"));
  EXPECT_TRUE(fs::exists(notes() / "上手指南" / "示例项目" / ".tamsel-project"));
}

TEST_F(GuideWriteTest, ExistingEntriesStayAndTheRestIsWritten) {
  // "Playground.md" is second in the writing order, so the notes checked below show that a skipped
  // entry does not end the loop. The marker's content tells an untouched file from one written
  // again, which would be empty.
  test::write_file(notes() / "Playground.md", "mine");
  test::write_file(notes() / "Getting started" / "Example project" / ".tamsel-project", "kept");
  ASSERT_TRUE(write_guide_notes(root(), false).has_value());
  EXPECT_EQ(read(notes() / "Playground.md"), "mine");
  EXPECT_EQ(read(notes() / "Getting started" / "Example project" / ".tamsel-project"), "kept");
  EXPECT_TRUE(fs::exists(notes() / "Welcome.md"));
  EXPECT_TRUE(fs::exists(notes() / "Getting started" / "Make it yours.md"));

  // A second run changes nothing.
  test::write_file(notes() / "Welcome.md", "edited");
  // Success is expected although every path is now taken: finding an entry is not an error.
  ASSERT_TRUE(write_guide_notes(root(), false).has_value());
  EXPECT_EQ(read(notes() / "Welcome.md"), "edited");
}

TEST_F(GuideWriteTest, AFolderThatCannotBeMadeStopsTheWritingWithIo) {
  // The first two notes lie directly in "notes" and are written. The third is the first to need
  // the "Getting started" folder, and creating it fails because a regular file has that name.
  test::write_file(notes() / "Getting started", "a file where the folder should be");
  const Result<void> written = write_guide_notes(root(), false);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), AppError::Kind::Io);
  // The notes before the failure stay; nothing after it is written.
  EXPECT_TRUE(fs::exists(notes() / "Welcome.md"));
  EXPECT_TRUE(fs::exists(notes() / "Playground.md"));
  // The file in the way keeps its content, so the failure did not replace it with a folder.
  EXPECT_EQ(read(notes() / "Getting started"), "a file where the folder should be");
}

}  // namespace
}  // namespace tamsel::guide
