#include "vault_setup/guide.h"

#include <cerrno>
#include <system_error>

#include "links/backlinks.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "base/unicode.h"

namespace tamsel::guide {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectMarker = ".tamsel-project";

// --- English ---------------------------------------------------------------------------------

constexpr std::string_view kEnWelcome = R"md(# Welcome to Tamsel

Tamsel keeps your notes as plain Markdown files in the folder you chose. Nothing is locked away: open that folder in Finder and every note is there, ready for other editors, for backups and for sync.

These notes are a short tour. Read them in any order, try things as you go, and delete them once you feel at home; they are ordinary notes like any other.

> [!tip]
> Want a blank page to experiment on? Open the [Playground](note:Playground.md) and type away.

## Your first five minutes

- [ ] Open the command palette with **⌘K**
- [ ] Make a new note with **⌘N**
- [ ] Type `/` on an empty line to insert a heading, a list or a table
- [ ] Type `[[` to link to another note
- [ ] Switch between light and dark with **⌘⇧D**
- [ ] Click a checkbox to tick off a task

## The guides

1. [Writing and formatting](note:Getting started/Writing and formatting.md): Markdown as you type, tasks, callouts, tables, code and math.
2. [Links, backlinks and the graph](note:Getting started/Links, backlinks and the graph.md): connect your notes and see how they relate.
3. [Find your way around](note:Getting started/Find your way around.md): the command palette, tabs, the sidebar and daily notes.
4. [Projects and tasks](note:Getting started/Projects and tasks.md): turn a folder into a project with a board, like the [example project](note:Getting started/Example project/Tasks.md).
5. [Working with AI agents](note:Getting started/Working with AI agents.md): let an agent read and edit your notes, on your terms.
6. [Make it yours](note:Getting started/Make it yours.md): themes, typography, export and backups.

Whenever Tamsel updates, the "What's new" view shows what changed; open it again any time from the settings (⌘,).
)md";

constexpr std::string_view kEnPlayground = R"md(# Playground

This page is yours to mess up. Nothing here matters, so try anything:

- Start a line with `#`, `##` or `###` and a space for a heading
- Start a line with `- [ ]` and a space for a task
- Start a line with `>` for a quote
- Type three backticks for a code block
- Select a word and press **⌘B** for bold or **⌘I** for italics
- Type `/table` for a table
- Move a paragraph up and down with **⌥↑** and **⌥↓**

Write below the line.

---
)md";

constexpr std::string_view kEnWriting = R"md(# Writing and formatting

Tamsel writes Markdown, but you do not have to think about it: type the marks and the text takes its shape at once.

## As you type

| Type | To get |
|---|---|
| `# ` up to `###### ` | a heading |
| `**bold**` or **⌘B** | **bold** |
| `*italic*` or **⌘I** | *italic* |
| `~~struck~~` | ~~struck~~ |
| `` `code` `` | `code` |
| `- ` or `* ` | a bullet list |
| `1. ` | a numbered list |
| `> ` | a quote |
| `---` | a divider |

## Tasks

A task is a list item with a box; what is in the box says how far along it is:

- [ ] To do
- [/] Doing
- [x] Done
- [-] Canceled

Click the box to move a task on. The tasks of a project show up on its board, as [Projects and tasks](note:Getting started/Projects and tasks.md) explains.

## Callouts

> [!note]
> A callout is a quote whose first line names its kind: note, tip, warning and a few more.

## Tables

| Left | Centre | Right |
|:---|:---:|---:|
| apples | 3 | 1.20 |
| pears | 12 | 4.80 |

Type `/table` on an empty line to start one.

## Footnotes

Footnotes keep side remarks out of the way.[^1]

[^1]: They are gathered at the end of the note.

## Code and math

```js
function greet(name) {
  return `Hello, ${name}!`;
}
```

Inline math sits between single dollar signs, like $e^{i\pi} + 1 = 0$, and a block between double ones:

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

## Images

Paste or drop an image into a note. Tamsel saves it in the vault's `.tamsel/assets` folder and links to it from the note, so the picture travels with your notes.

Next: [Links, backlinks and the graph](note:Getting started/Links, backlinks and the graph.md)
)md";

constexpr std::string_view kEnLinks = R"md(# Links, backlinks and the graph

Notes grow more useful when they point at each other.

## Linking

Type `[[Welcome]]` to link to the welcome note: as soon as you type the two brackets, Tamsel offers the notes whose names match. Plain Markdown links work as well, like this one back to the [welcome note](note:Welcome.md).

When you rename or move a note, the links that point to it are updated for you.

## Backlinks

Every note shows the notes that link to it. Open [Welcome](note:Welcome.md) and you will find this guide among its backlinks. Below them are the unlinked mentions: notes that name the note without linking to it yet. One click turns a mention into a link.

## The graph

The graph draws your notes as dots and your links as lines between them. Notes that many others link to grow larger, and related notes gather in groups. Click a dot to open its note.

## Tags

Write `#` and a word anywhere in a note, such as `#idea` or `#reading`, to tag it. The tag list gathers the tags of the whole vault with their counts; pick one to see its notes. Tags work in task lines too, as in [Writing and formatting](note:Getting started/Writing and formatting.md).

Next: [Find your way around](note:Getting started/Find your way around.md)
)md";

constexpr std::string_view kEnFind = R"md(# Find your way around

## The command palette

Press **⌘K** and start typing: the palette finds notes by their titles and text and runs commands by name. Almost everything in Tamsel can be done from here without the mouse.

## Tabs and split view

Every note opens in a tab. **⌘click** a link to open it in a new tab, and put two tabs side by side in a split view to read one note while you write another.

## The sidebar

The sidebar shows the folders and notes of your vault. Drag a note onto a folder to move it; right-click an entry to rename it or to add a note or folder.

## The library

The library shows all your notes at once, each with a short preview, for the days when you would rather browse than search.

## Daily notes

A daily note is a page for today, named by its date and kept in the `journal` folder. Open today's note from the command palette and jot down whatever comes up. Keep a template named "daily" and every new day starts from it.

## Focus mode

Focus mode hides everything but the text you are writing. Turn it on from the command palette when you need quiet.

## History

Tamsel keeps earlier versions of a note while you edit it. Open the note's history to compare an older version with the current text and bring it back if you need it. The versions are kept in the vault's `.tamsel/history` folder.

Next: [Projects and tasks](note:Getting started/Projects and tasks.md)
)md";

constexpr std::string_view kEnProjects = R"md(# Projects and tasks

## Make a project

Any folder can be a project: right-click it in the sidebar and make it one. The task lines of all the notes in that folder then come together on the project's board. The [example project](note:Getting started/Example project/Tasks.md) is one already.

## A task line

A task is one line of Markdown. Besides its box it can carry tags, a priority and a due date, and the list items indented under it are its notes:

```markdown
- [ ] Send the draft to the printer #print !high @2026-12-01
  - Ask for a quote for 200 copies first
```

The priorities are `!urgent`, `!high`, `!medium` and `!low`; a due date is `@` followed by the date.

## On the board

The board sorts a project's tasks into columns by status: to do, doing, done and canceled. Drag a card to another column and the box in the note changes with it; edit the note and the board follows.

Next: [Working with AI agents](note:Getting started/Working with AI agents.md)
)md";

constexpr std::string_view kEnAgents = R"md(# Working with AI agents

AI agents, such as coding assistants, can read and write the notes of a vault through the Model Context Protocol (MCP). Everything an agent writes is logged, so you can always see what it changed.

## Connect one

Give your agent the command `tamsel mcp`: it serves the vault over MCP on standard input and output. Agents that speak HTTP can use the local server instead; switch it on in the settings under Agents, where you also find its address and token.

## Decide what it may do

For each vault you choose what agents may do: off, read-only, read & write, or full access, which also lets them move and delete notes. A vault starts at read-only. Change it in the settings under Agents.

## Agents and projects

An agent can claim a task on a project's board, work on it and mark it done, writing what it decided under the task. Its name shows on the card while it works, and the activity view lists the notes it wrote.

Next: [Make it yours](note:Getting started/Make it yours.md)
)md";

constexpr std::string_view kEnYours = R"md(# Make it yours

Open the settings with **⌘,** and make Tamsel look and work the way you like.

## Themes

Pick a light and a dark palette. Tamsel follows the appearance of your system, or switch yourself with **⌘⇧D**.

## Typography

Choose the fonts, the text size, the line width and the line height that read best for you.

## Export

Print a note to PDF, save it as HTML, or copy it as rich text to paste into mail and documents. The pictures go along.

## Backups

Choose a backup folder in the settings, ideally one that syncs to the cloud, and Tamsel keeps ZIP archives of your vault there on a schedule. You can also make a backup right away.

## Your files

Your notes are in the vault's `notes/` folder and your pasted images in `.tamsel/assets/`. Open the vault in Finder to see them: plain files, yours to keep, copy and edit with any tool.

Back to [Welcome](note:Welcome.md)
)md";

constexpr std::string_view kEnTasks =
    "# Tasks\n\nAn example project. Change a status on the board and watch this file change with it.\n\n"
    "- [x] Pick a name #planning\n- [/] Write the first draft !high\n  - Start with the problem, not the features\n"
    "- [ ] Ask two friends to read it !medium @2026-12-15\n- [ ] Make a cover image #design !low\n"
    "- [-] Print it on paper\n";

constexpr GuideNote kEnglish[] = {
    {"Welcome.md", kEnWelcome},
    {"Playground.md", kEnPlayground},
    {"Getting started/Writing and formatting.md", kEnWriting},
    {"Getting started/Links, backlinks and the graph.md", kEnLinks},
    {"Getting started/Find your way around.md", kEnFind},
    {"Getting started/Projects and tasks.md", kEnProjects},
    {"Getting started/Working with AI agents.md", kEnAgents},
    {"Getting started/Make it yours.md", kEnYours},
    {"Getting started/Example project/Tasks.md", kEnTasks},
};

// --- Chinese ---------------------------------------------------------------------------------

constexpr std::string_view kZhWelcome = R"md(# 欢迎使用 Tamsel

Tamsel 把你的笔记保存为普通的 Markdown 文件，就放在你选定的文件夹里。没有什么被锁起来：在访达中打开这个文件夹，每一篇笔记都在那里，可以用别的编辑器打开，也可以备份和同步。

这几篇笔记是一次简短的导览。按任意顺序读，边读边试，熟悉之后删掉就好；它们和其他笔记没有任何不同。

> [!tip]
> 想找一张白纸随便试试？打开[练习场](note:练习场.md)，尽情输入吧。

## 最初五分钟

- [ ] 按 **⌘K** 打开命令面板
- [ ] 按 **⌘N** 新建一篇笔记
- [ ] 在空行输入 `/`，插入标题、列表或表格
- [ ] 输入 `[[` 链接到另一篇笔记
- [ ] 按 **⌘⇧D** 切换浅色和深色
- [ ] 点一下复选框，勾掉一项任务

## 指南

1. [写作与格式](note:上手指南/写作与格式.md)：边写边排版、任务、提示块、表格、代码和公式。
2. [链接、反链与图谱](note:上手指南/链接、反链与图谱.md)：把笔记连起来，看清它们之间的关系。
3. [查找与浏览](note:上手指南/查找与浏览.md)：命令面板、标签页、侧栏和日记。
4. [项目与任务](note:上手指南/项目与任务.md)：把文件夹变成带看板的项目，就像这个[示例项目](note:上手指南/示例项目/任务.md)。
5. [与 AI agent 协作](note:上手指南/与 AI agent 协作.md)：让 agent 按你的规矩阅读和编辑笔记。
6. [个性化](note:上手指南/个性化.md)：主题、排版、导出和备份。

每次 Tamsel 更新后，“新功能”页面会告诉你有哪些变化；随时可以在设置（⌘,）里再打开它。
)md";

constexpr std::string_view kZhPlayground = R"md(# 练习场

这一页随你折腾，写乱了也没关系，什么都可以试试：

- 在行首输入 `#`、`##` 或 `###` 加一个空格，得到标题
- 在行首输入 `- [ ]` 加一个空格，得到任务
- 在行首输入 `>`，得到引用
- 输入三个反引号，得到代码块
- 选中文字，按 **⌘B** 加粗，按 **⌘I** 变斜体
- 输入 `/table`，得到表格
- 用 **⌥↑** 和 **⌥↓** 把段落上移或下移

在分隔线下面随便写吧。

---
)md";

constexpr std::string_view kZhWriting = R"md(# 写作与格式

Tamsel 写的是 Markdown，但你不必记着它：输入标记，文字立刻就有了样子。

## 边写边排版

| 输入 | 得到 |
|---|---|
| `# ` 到 `###### ` | 标题 |
| `**粗体**` 或 **⌘B** | **粗体** |
| `*斜体*` 或 **⌘I** | *斜体* |
| `~~删除线~~` | ~~删除线~~ |
| `` `代码` `` | `代码` |
| `- ` 或 `* ` | 无序列表 |
| `1. ` | 有序列表 |
| `> ` | 引用 |
| `---` | 分隔线 |

## 任务

任务是带方框的列表项，方框里的字符表示它进行到哪一步：

- [ ] 待办
- [/] 进行中
- [x] 已完成
- [-] 已取消

点一下方框，任务就往前走一步。项目里的任务会出现在项目的看板上，详见[项目与任务](note:上手指南/项目与任务.md)。

## 提示块

> [!note]
> 提示块是一段引用，第一行写明它的类型：note、tip、warning 等。

## 表格

| 左对齐 | 居中 | 右对齐 |
|:---|:---:|---:|
| 苹果 | 3 | 1.20 |
| 梨 | 12 | 4.80 |

在空行输入 `/table` 就能插入一个表格。

## 脚注

脚注把旁白放到一边，不打断正文。[^1]

[^1]: 脚注统一列在笔记末尾。

## 代码和公式

```js
function greet(name) {
  return `你好，${name}！`;
}
```

行内公式写在一对单美元符号之间，比如 $e^{i\pi} + 1 = 0$；公式块写在一对双美元符号之间：

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

## 图片

把图片粘贴或拖进笔记即可。Tamsel 会把它保存在仓库的 `.tamsel/assets` 文件夹里，并在笔记中链接它，图片就跟着笔记走。

下一篇：[链接、反链与图谱](note:上手指南/链接、反链与图谱.md)
)md";

constexpr std::string_view kZhLinks = R"md(# 链接、反链与图谱

笔记彼此相连，才更有用。

## 链接

输入 `[[欢迎使用 Tamsel]]` 就能链接到欢迎页：一输入两个方括号，Tamsel 就会列出名字相符的笔记。普通的 Markdown 链接也可以用，比如这个回到[欢迎页](note:欢迎使用 Tamsel.md)的链接。

重命名或移动笔记时，指向它的链接会自动更新。

## 反链

每篇笔记都会列出链接到它的笔记。打开[欢迎使用 Tamsel](note:欢迎使用 Tamsel.md)，就能在它的反链里看到这篇指南。反链下面是未链接的提及：提到了这篇笔记的名字、却还没有链接它的笔记。点一下，提及就变成链接。

## 图谱

图谱把笔记画成点，把链接画成点之间的线。被很多笔记链接的点会更大，相关的笔记会聚在一起。点一下某个点，就能打开对应的笔记。

## 标签

在笔记任意位置写 `#` 加一个词，比如 `#想法` 或 `#阅读`，就给笔记加上了标签。标签列表汇总整个仓库的标签和数量；选一个标签就能看到它的笔记。任务行里也能用标签，就像[写作与格式](note:上手指南/写作与格式.md)里那样。

下一篇：[查找与浏览](note:上手指南/查找与浏览.md)
)md";

constexpr std::string_view kZhFind = R"md(# 查找与浏览

## 命令面板

按 **⌘K** 然后开始输入：命令面板按标题和正文查找笔记，也能按名称执行命令。Tamsel 里几乎所有操作都能在这里完成，不用碰鼠标。

## 标签页和分屏

每篇笔记都在一个标签页中打开。按住 **⌘** 点击链接，会在新标签页中打开它；把两个标签页左右分屏，就能一边看一篇、一边写另一篇。

## 侧栏

侧栏列出仓库里的文件夹和笔记。把笔记拖到文件夹上就能移动它；右键点击可以重命名，或新建笔记和文件夹。

## 笔记库

笔记库一次列出所有笔记，每篇都带一小段预览，适合想随便翻翻、而不是搜索的时候。

## 日记

日记是属于今天的一页，以日期命名，保存在 `journal` 文件夹里。从命令面板打开今天的日记，想到什么就记下什么。建一个名为“daily”的模板，每天的新日记都会从它开始。

## 专注模式

专注模式会隐藏除正文以外的一切。需要安静的时候，从命令面板打开它。

## 历史版本

你编辑笔记时，Tamsel 会保留它的早期版本。打开笔记的历史，就能把旧版本和当前文字对比，需要时再把它找回来。这些版本保存在仓库的 `.tamsel/history` 文件夹里。

下一篇：[项目与任务](note:上手指南/项目与任务.md)
)md";

constexpr std::string_view kZhProjects = R"md(# 项目与任务

## 建一个项目

任何文件夹都可以成为项目：在侧栏里右键点击它，把它设为项目。这个文件夹里所有笔记的任务行就会汇集到项目的看板上。[示例项目](note:上手指南/示例项目/任务.md)就是一个现成的项目。

## 一行任务

一个任务就是一行 Markdown。除了方框，它还可以带标签、优先级和截止日期；缩进在它下面的列表项是它的备注：

```markdown
- [ ] 把初稿交给印刷厂 #印刷 !high @2026-12-01
  - 先问一下印 200 本的报价
```

优先级有 `!urgent`、`!high`、`!medium` 和 `!low`；截止日期是 `@` 加日期。

## 看板上

看板按状态把项目的任务分成几列：待办、进行中、已完成和已取消。把卡片拖到另一列，笔记里的方框会跟着变；编辑笔记，看板也会跟着更新。

下一篇：[与 AI agent 协作](note:上手指南/与 AI agent 协作.md)
)md";

constexpr std::string_view kZhAgents = R"md(# 与 AI agent 协作

AI agent（比如编程助手）可以通过 Model Context Protocol（MCP）读写仓库里的笔记。agent 写下的每一处改动都会记入日志，你随时都能看到它改了什么。

## 连接

把命令 `tamsel mcp` 交给你的 agent：它通过标准输入输出以 MCP 提供这个仓库。支持 HTTP 的 agent 也可以改用本地服务器；在设置的“Agents”部分打开它，那里还能看到它的地址和令牌。

## 决定它能做什么

你可以为每个仓库分别决定 agent 能做什么：关闭、只读、读写，或完全访问（还允许移动和删除笔记）。新仓库默认是只读。在设置的“Agents”部分修改。

## agent 与项目

agent 可以在项目看板上认领一个任务，完成后把它标为已完成，并把自己的决定写在任务下面。它工作时，卡片上会显示它的名字；活动视图会列出它写过的笔记。

下一篇：[个性化](note:上手指南/个性化.md)
)md";

constexpr std::string_view kZhYours = R"md(# 个性化

按 **⌘,** 打开设置，让 Tamsel 的样子和用法都合你的心意。

## 主题

分别挑一套浅色和深色配色。Tamsel 会跟随系统的外观，你也可以按 **⌘⇧D** 自己切换。

## 排版

选择读起来最舒服的字体、字号、行宽和行距。

## 导出

把笔记打印成 PDF、保存为 HTML，或复制为富文本粘贴到邮件和文档里。图片会一起带上。

## 备份

在设置里选一个备份文件夹（最好是会同步到云端的），Tamsel 会定时在那里保存仓库的 ZIP 压缩包。你也可以立即备份一次。

## 你的文件

笔记在仓库的 `notes/` 文件夹里，粘贴的图片在 `.tamsel/assets/` 里。在访达中打开仓库就能看到它们：都是普通文件，归你所有，可以保存、复制，用任何工具编辑。

回到[欢迎使用 Tamsel](note:欢迎使用 Tamsel.md)
)md";

constexpr std::string_view kZhTasks =
    "# 任务\n\n一个示例项目。在看板上改一下状态，看看这个文件怎么跟着变。\n\n"
    "- [x] 起个名字 #规划\n- [/] 写出初稿 !high\n  - 先讲问题，再讲功能\n"
    "- [ ] 请两个朋友读一读 !medium @2026-12-15\n- [ ] 做一张封面图 #设计 !low\n- [-] 打印出来\n";

constexpr GuideNote kChinese[] = {
    {"欢迎使用 Tamsel.md", kZhWelcome},
    {"练习场.md", kZhPlayground},
    {"上手指南/写作与格式.md", kZhWriting},
    {"上手指南/链接、反链与图谱.md", kZhLinks},
    {"上手指南/查找与浏览.md", kZhFind},
    {"上手指南/项目与任务.md", kZhProjects},
    {"上手指南/与 AI agent 协作.md", kZhAgents},
    {"上手指南/个性化.md", kZhYours},
    {"上手指南/示例项目/任务.md", kZhTasks},
};

// --- Rendering -------------------------------------------------------------------------------

std::string encode_note_links(std::string_view text) {
  static constexpr std::string_view kOpen = "](note:";
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(kOpen, pos);
    if (open == std::string_view::npos) break;
    const std::size_t target = open + kOpen.size();
    const std::size_t close = text.find(')', target);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    out.append("](");
    out.append(encode_note_link_path(text.substr(target, close - target)));
    out.push_back(')');
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string_view key_name(char32_t cp) {
  switch (cp) {
    case U'\u2318': case U'\u2303': return "Ctrl";
    case U'\u2325': return "Alt";
    case U'\u21E7': return "Shift";
    default: return {};
  }
}

std::string name_keys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_next(text, pos);
    const std::string_view name = key_name(cp);
    if (name.empty()) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    out.append(name);
    if (pos < text.size()) {
      std::size_t peek = pos;
      const char32_t next = unicode::decode_next(text, peek);
      if (!unicode::is_white_space(next) && next != U'*') out.push_back('+');
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

bool exists_already(const IoError* io) { return io != nullptr && io->code == EEXIST; }

}  // namespace

std::span<const GuideNote> guide_notes(bool chinese) {
  if (chinese) return kChinese;
  return kEnglish;
}

std::string_view example_project_folder(bool chinese) {
  return chinese ? "上手指南/示例项目" : "Getting started/Example project";
}

std::string render_guide_text(std::string_view stored) {
  std::string text = name_keys(encode_note_links(stored));
  replace_all(text, "Finder", "File Explorer");
  replace_all(text, "访达", "文件资源管理器");
  return text;
}

Result<void> write_guide_notes(const fs::path& root, bool chinese) {
  const fs::path notes = root / "notes";
  for (const GuideNote& note : guide_notes(chinese)) {
    const fs::path path = notes / note.rel;
    if (platform::entry_exists_no_follow(path)) continue;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(AppError::io(ec));
    // Exclusive creation: a note the user makes at this very path in the meantime stays.
    if (auto made = platform::create_file_exclusive(path, render_guide_text(note.text)); !made) {
      if (!exists_already(made.error().io_error())) return made;
    }
  }
  const fs::path marker = notes / example_project_folder(chinese) / kProjectMarker;
  if (platform::entry_exists_no_follow(marker)) return {};
  if (auto made = platform::create_file_exclusive(marker, ""); !made) {
    if (!exists_already(made.error().io_error())) return made;
  }
  return {};
}

}  // namespace tamsel::guide
