// The release notes compiled into the page and the rules that pick which of them the
// what's-new dialog shows: once per upgrade, every version installed since the last one
// this computer ran with an open vault. Also the splitting of a change's text into plain
// text, inline code and web addresses.

import { readStorage, storageKeys, writeStorage } from '../stores/storage';
import type { ReleaseNote } from '../stores/uiStore';

export type { ReleaseNote };

/** The version this page was built for; it equals the back end's. */
export const appVersion = '0.17.0';

/** Negative, 0 or positive. The first three dotted parts compared as numbers, a missing
 *  part counting as 0 and a part that is not a number as equal. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split('.');
  const pb = b.split('.');
  for (let i = 0; i < 3; i += 1) {
    const x = Number(pa[i] ?? '0');
    const y = Number(pb[i] ?? '0');
    if (Number.isNaN(x) || Number.isNaN(y)) continue;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

/** The entries above `from` and not above `to`, newest first. */
export function notesSince(from: string, to: string, notes: readonly ReleaseNote[] = releaseNotes): ReleaseNote[] {
  return notes.filter((n) => compareVersions(n.version, from) > 0 && compareVersions(n.version, to) <= 0);
}

/** The newest entry not above `v`, as a list of one; empty when there is none. */
export function notesOfVersion(v: string, notes: readonly ReleaseNote[] = releaseNotes): ReleaseNote[] {
  const found = notes.find((n) => compareVersions(n.version, v) <= 0);
  return found ? [found] : [];
}

/**
 * The notes to show at this start, recording `current` as the last seen version either way.
 * A fresh install shows nothing; a machine that ran an older page without the key shows the
 * current version's notes; an upgrade shows every version installed since.
 */
export function takeWhatsNew(current: string, firstRun: boolean, notes: readonly ReleaseNote[] = releaseNotes): ReleaseNote[] {
  const previous = readStorage(storageKeys.lastSeenVersion);
  writeStorage(storageKeys.lastSeenVersion, current);
  if (previous === null) return firstRun ? [] : notesOfVersion(current, notes);
  if (compareVersions(previous, current) >= 0) return [];
  return notesSince(previous, current, notes);
}

export type ChangePart = { kind: 'text'; text: string } | { kind: 'code'; text: string } | { kind: 'link'; url: string };

// A backtick span of at least one other character, or an https address whose last
// character is neither white space nor closing punctuation.
const spanPattern = /`[^`]+`|https:\/\/\S*[^\s.,;:!?)）。，；：]/gu;

/** A change's text as plain text, inline code (without its backticks) and web addresses. */
export function formatChangeText(text: string): ChangePart[] {
  const parts: ChangePart[] = [];
  let at = 0;
  for (const match of text.matchAll(spanPattern)) {
    const start = match.index;
    if (start > at) parts.push({ kind: 'text', text: text.slice(at, start) });
    const found = match[0];
    if (found.startsWith('`')) parts.push({ kind: 'code', text: found.slice(1, -1) });
    else parts.push({ kind: 'link', url: found });
    at = start + found.length;
  }
  if (at < text.length) parts.push({ kind: 'text', text: text.slice(at) });
  return parts;
}

/** The texts of an entry in the interface language: its Chinese block when there is one. */
export function noteTexts(note: ReleaseNote, language: string): { summary: string; changes: string[] } {
  return language === 'zh-CN' && note.zh ? note.zh : { summary: note.summary, changes: note.changes };
}

/** The website's release-notes page and home, per interface language. */
export const websiteName = 'tamsel.app';
export function releaseNotesUrl(language: string): string {
  return language === 'zh-CN' ? 'https://tamsel.app/zh/changelog' : 'https://tamsel.app/changelog';
}
export const websiteUrl = 'https://tamsel.app';
export const discussionsUrl = 'https://github.com/tamsel-app/tamsel/discussions';

/** Every version, newest first. */
export const releaseNotes: readonly ReleaseNote[] = [
  {
    version: '0.17.0',
    dateTime: '2026-12-02',
    summary:
      'See what your agents are doing: what they are working on, which notes they are in, what they changed — and their writes no longer vanish under your typing. Every task in one Tasks tab.',
    changes: [
      'See what your agents are doing. While an agent works, the status bar says what it is doing in its own words (agents are asked to say it with the new `set_status` tool) or, when it hasn’t said, its last move. Click it to go to that note.',
      'Agent activity (⌘K → Agent activity, or the list icon beside the status line): everything agents did in this vault, by day and by stretch of work, with how long each took — reads, edits, claims, moves, and calls that were refused. An edit opens as a before-and-after diff.',
      'When an agent changes the note you have open, the blocks it changed get a faint bar in the margin and its logo; click the logo to compare before and after.',
      'A note an agent is reading or changing carries its logo in the sidebar, on its tab and above the note. Turn on Follow agents (in the activity window, or ⌘K) and each note an agent edits opens as it edits it.',
      'For your review: notes an agent changed that you haven’t opened since get a dot in the sidebar, and the activity window lists them first.',
      'In a note’s history, versions that hold an agent’s changes carry its logo.',
      'Logos for more agents (Claude Code, Gemini CLI, Roo Code, Kilo Code, Qoder, CodeBuddy, Junie, Goose and others); an agent without one shows its initial instead of a robot.',
      'One Tasks tab for every task. Tasks in the sidebar opens it; the title at the top picks all notes or one project. The sidebar no longer switches between Notes and Projects — a project folder has a small board icon that opens its tasks — and the separate tasks list is gone. The app says “task” everywhere (“issue” is only the agents’ word).',
      'In the Tasks tab, a click (or Enter) opens the note at the task; Space, or the button that shows when you point at a task, opens the side panel; X steps the status.',
      'The tray is gone: it did nearly what pinned notes do. Tabs left on it come back to the tab strip once.',
      'The agent log (`.tamsel/agent-log.jsonl`) now records every tool call an agent makes and what it says it is doing: tool names, notes and times, never what it read or searched for. It stays on your computer.',
      'Fixed: an agent’s write to a note you had unsaved typing in was overwritten by the autosave. Now both are kept when they changed different lines; when they changed the same lines your text is kept, the agent’s version goes into the note’s history, and Tamsel tells you.',
      'A note reloaded after a change on disk keeps the caret where it was.',
    ],
    zh: {
      summary:
        '看清智能体在做什么：它们在忙什么、在哪些笔记里、改了什么——而且它们写入的内容不会再被你的输入覆盖。所有任务集中在一个“任务”标签页。',
      changes: [
        '看清智能体在做什么。智能体工作时，状态栏会用它自己的话说明它在做什么（智能体会被要求用新的 `set_status` 工具说明），没说明时则显示它的上一步操作。点击即可前往那篇笔记。',
        '智能体活动（⌘K → 智能体活动，或状态栏旁的列表图标）：智能体在这个笔记库里做过的一切，按天、按工作时段列出，并注明各自用时——读取、编辑、认领、移动，以及被拒绝的调用。一次编辑会以前后对比的差异打开。',
        '当智能体修改了你正打开的笔记，被改动的块会在页边出现一条淡淡的竖线和它的标志；点击标志即可对比修改前后。',
        '智能体正在读取或修改的笔记，会在侧边栏、标签页和笔记上方显示它的标志。打开“跟随智能体”（在活动窗口中，或 ⌘K），智能体编辑的每篇笔记都会随之打开。',
        '待你查看：智能体改过、而你之后还没打开过的笔记，会在侧边栏显示一个圆点，活动窗口也会把它们排在最前面。',
        '在笔记的历史中，包含智能体改动的版本会带有它的标志。',
        '为更多智能体加入了标志（Claude Code、Gemini CLI、Roo Code、Kilo Code、Qoder、CodeBuddy、Junie、Goose 等）；没有标志的智能体显示它的首字母，而不再是机器人。',
        '一个“任务”标签页容纳所有任务。点击侧边栏的“任务”即可打开；顶部的标题可选择全部笔记或某个项目。侧边栏不再在“笔记”和“项目”之间切换——项目文件夹带有一个小看板图标，可打开它的任务——单独的任务列表也已移除。应用里统一称为“任务”（“issue”只是智能体的说法）。',
        '在“任务”标签页中，单击（或回车）会打开笔记并定位到该任务；空格键，或指向任务时出现的按钮，会打开侧边面板；X 键切换状态。',
        '托盘已移除：它做的事和置顶笔记几乎一样。留在托盘上的标签页会回到标签栏一次。',
        '智能体日志（`.tamsel/agent-log.jsonl`）现在会记录智能体的每一次工具调用以及它自述在做的事：工具名称、笔记和时间，绝不记录它读到或搜索的内容。日志只保存在你的电脑上。',
        '修复：智能体写入一篇你尚有未保存输入的笔记时，会被自动保存覆盖。现在若双方改的是不同的行，两边都会保留；若改的是同一些行，则保留你的文字，智能体的版本存入笔记历史，并且 Tamsel 会告诉你。',
        '磁盘上的改动导致笔记重新载入后，光标会留在原处。',
      ],
    },
  },
  {
    version: '0.16.0',
    dateTime: '2026-12-02',
    summary: 'Agents get their own access level per vault, and the local MCP server starts from the settings.',
    changes: [
      'Settings › Agents sets what agents may do in this vault: off, read-only, read and write, or full.',
      'The local MCP server can run inside the app; the settings show the address and a token to copy.',
    ],
    zh: {
      summary: '每个笔记库可单独设置智能体的访问级别，本地 MCP 服务器可在设置中启动。',
      changes: [
        '设置 › 智能体 可设定智能体在此笔记库中能做什么：关闭、只读、读写或完全访问。',
        '本地 MCP 服务器可在应用内运行；设置中显示其地址和可复制的令牌。',
      ],
    },
  },
  {
    version: '0.15.0',
    dateTime: '2026-12-01',
    summary: 'Import notes from Obsidian, Logseq or any folder of Markdown files.',
    changes: [
      'Import from another app… (⌘K) copies the notes and their pictures into a new folder; the originals are not changed.',
      'Clean up images lists pictures in `.tamsel/assets` that no note uses any more.',
    ],
    zh: {
      summary: '可从 Obsidian、Logseq 或任意 Markdown 文件夹导入笔记。',
      changes: [
        '“从其他应用导入…”（⌘K）会把笔记及其图片复制到一个新文件夹；原文件不会被改动。',
        '“清理图片”会列出 `.tamsel/assets` 中已没有任何笔记使用的图片。',
      ],
    },
  },
  {
    version: '0.14.0',
    dateTime: '2026-11-30',
    summary: 'Print a note to PDF, export it as HTML, or copy it as rich text.',
    changes: [
      'Export › PDF export in the settings picks the paper size and the margins.',
      'An exported HTML file carries its pictures inside, so it opens anywhere.',
    ],
    zh: {
      summary: '可将笔记打印为 PDF、导出为 HTML，或复制为富文本。',
      changes: ['设置中的 导出 › PDF 导出 可选择纸张大小和页边距。', '导出的 HTML 文件内嵌图片，在任何地方都能打开。'],
    },
  },
  {
    version: '0.13.1',
    dateTime: '2026-11-17',
    summary: 'Fixes for the link graph.',
    changes: ['The graph no longer jumps when a note is renamed while it is open.'],
    zh: { summary: '修复链接图谱的问题。', changes: ['在图谱打开时重命名笔记，图谱不再跳动。'] },
  },
  {
    version: '0.13.0',
    dateTime: '2026-11-17',
    summary: 'The link graph and the library view.',
    changes: [
      'Link graph (⌘K) draws your notes and their links; around one note or for the whole vault.',
      'Library shows folders and notes as cards with their covers.',
    ],
    zh: {
      summary: '链接图谱与资料库视图。',
      changes: ['链接图谱（⌘K）绘制你的笔记及其链接，可围绕一篇笔记或整个笔记库。', '资料库以卡片和封面的形式展示文件夹与笔记。'],
    },
  },
  {
    version: '0.12.2',
    dateTime: '2026-10-27',
    summary: 'A fix for pasted images.',
    changes: ['Images pasted twice in a row are saved once.'],
    zh: { summary: '修复粘贴图片的问题。', changes: ['连续粘贴两次的图片只保存一次。'] },
  },
  {
    version: '0.12.1',
    dateTime: '2026-10-27',
    summary: 'A fix for the search panel.',
    changes: ['Searches with quotes find phrases again.'],
    zh: { summary: '修复搜索面板的问题。', changes: ['带引号的搜索又能找到短语了。'] },
  },
  {
    version: '0.12.0',
    dateTime: '2026-10-26',
    summary: 'Upload pasted images with a command of your own.',
    changes: [
      'Settings › Editor › Image upload runs your command (PicGo and the like) and links the address it prints.',
    ],
    zh: { summary: '可用你自己的命令上传粘贴的图片。', changes: ['设置 › 编辑器 › 图片上传 会运行你的命令（如 PicGo），并链接它输出的地址。'] },
  },
  {
    version: '0.11.0',
    dateTime: '2026-10-24',
    summary: 'Daily backups of your notes.',
    changes: ['Settings › Vault › Backup writes a dated zip of your notes once a day into a folder you choose.'],
    zh: { summary: '每日备份你的笔记。', changes: ['设置 › 笔记库 › 备份 每天把笔记打包成带日期的 zip，存到你选择的文件夹。'] },
  },
  {
    version: '0.10.2',
    dateTime: '2026-10-24',
    summary: 'A fix for split panes.',
    changes: ['Closing the last tab of a pane closes the pane.'],
    zh: { summary: '修复分屏的问题。', changes: ['关闭窗格的最后一个标签页会关闭该窗格。'] },
  },
  {
    version: '0.10.1',
    dateTime: '2026-10-24',
    summary: 'A fix for the outline.',
    changes: ['The outline follows the heading you are reading again.'],
    zh: { summary: '修复大纲的问题。', changes: ['大纲又会跟随你正在阅读的标题了。'] },
  },
  {
    version: '0.10.0',
    dateTime: '2026-10-23',
    summary: 'Split panes: up to four notes side by side.',
    changes: ['⌘⇧\\ splits the window; ⌘1 to ⌘4 jump between the panes.'],
    zh: { summary: '分屏：最多四篇笔记并排显示。', changes: ['⌘⇧\\ 分屏；⌘1 到 ⌘4 在窗格间跳转。'] },
  },
  {
    version: '0.9.0',
    dateTime: '2026-10-18',
    summary: 'Tasks as a list or a board, grouped in projects.',
    changes: ['Task lines of your notes show in one view with their status, priority and due date.'],
    zh: { summary: '任务可按列表或看板查看，并按项目分组。', changes: ['笔记中的任务行集中在一个视图中显示，附带状态、优先级和截止日期。'] },
  },
  {
    version: '0.8.1',
    dateTime: '2026-10-18',
    summary: 'A fix for templates.',
    changes: ['A template with front matter keeps it in the new note.'],
    zh: { summary: '修复模板的问题。', changes: ['带前置元数据的模板会在新笔记中保留它。'] },
  },
  {
    version: '0.8.0',
    dateTime: '2026-10-18',
    summary: 'Templates and daily notes.',
    changes: ['⌘J opens today’s note; save any note as a template and start new notes from it.'],
    zh: { summary: '模板与每日笔记。', changes: ['⌘J 打开今天的笔记；可把任意笔记存为模板，并以它新建笔记。'] },
  },
  {
    version: '0.7.0',
    dateTime: '2026-09-28',
    summary: 'History: every earlier version of a note, ready to restore.',
    changes: ['Each save keeps the text before it; the history shows the differences.'],
    zh: { summary: '历史：笔记的每个早期版本都可恢复。', changes: ['每次保存都会保留之前的文字；历史中会显示差异。'] },
  },
  {
    version: '0.6.0',
    dateTime: '2026-09-28',
    summary: 'Find and replace in a note, and its outline beside it.',
    changes: ['⌘F finds in the note; the outline on the right jumps to a heading.'],
    zh: { summary: '笔记内查找替换，并在旁边显示大纲。', changes: ['⌘F 在笔记中查找；右侧的大纲可跳转到标题。'] },
  },
  {
    version: '0.5.1',
    dateTime: '2026-09-21',
    summary: 'A fix for the Chinese interface.',
    changes: ['Dates are written the Chinese way in the Chinese interface.'],
    zh: { summary: '修复中文界面的问题。', changes: ['中文界面中的日期按中文习惯书写。'] },
  },
  {
    version: '0.5.0',
    dateTime: '2026-09-21',
    summary: 'Tamsel speaks Chinese.',
    changes: ['Settings › General › Interface language switches between English and Simplified Chinese.'],
    zh: { summary: 'Tamsel 支持中文了。', changes: ['设置 › 通用 › 界面语言 可在英文和简体中文之间切换。'] },
  },
  {
    version: '0.4.0',
    dateTime: '2026-08-29',
    summary: 'Search every line of the vault.',
    changes: ['⌘⇧K lists every matching line, note by note, with filters such as `$task` and `$updated:7d`.'],
  },
  {
    version: '0.3.0',
    dateTime: '2026-08-29',
    summary: 'Backlinks and unlinked mentions.',
    changes: ['Under each note: the notes that link to it, and those that name it without a link.'],
  },
  {
    version: '0.2.0',
    dateTime: '2026-08-28',
    summary: 'Agents can read and write your notes over MCP.',
    changes: ['`tamsel mcp` serves the vault to agents such as Claude Code and Codex CLI.'],
  },
  {
    version: '0.1.12',
    dateTime: '2026-08-01',
    summary: 'Pinned notes.',
    changes: ['Pin a note to keep it at the top of the sidebar.'],
  },
  {
    version: '0.1.11',
    dateTime: '2026-07-26',
    summary: 'Tags.',
    changes: ['Notes tagged with #words are gathered in the tags dialog.'],
  },
  {
    version: '0.1.10',
    dateTime: '2026-07-16',
    summary: 'Focus mode.',
    changes: ['⌘⇧F hides everything but the note you are writing.'],
  },
  {
    version: '0.1.9',
    dateTime: '2026-07-15',
    summary: 'Dark palettes.',
    changes: ['Basalt Bedrock, Tokyo Techno, Early Ember and Neon Noir join the dark default.'],
  },
  {
    version: '0.1.8',
    dateTime: '2026-07-15',
    summary: 'A fix for tables.',
    changes: ['Tables with empty cells are written back as they were.'],
  },
  {
    version: '0.1.7',
    dateTime: '2026-07-15',
    summary: 'Code blocks with highlighting and diagrams.',
    changes: ['Mermaid diagrams are drawn in place.'],
  },
  {
    version: '0.1.6',
    dateTime: '2026-07-14',
    summary: 'The command palette.',
    changes: ['⌘K finds notes and commands.'],
  },
  {
    version: '0.1.5',
    dateTime: '2026-07-14',
    summary: 'Markdown files outside the vault.',
    changes: ['⌘O opens any Markdown file on this computer.'],
  },
  {
    version: '0.1.4',
    dateTime: '2026-07-12',
    summary: 'The source view.',
    changes: ['Switch a note between rich text and its Markdown source.'],
  },
  {
    version: '0.1.3',
    dateTime: '2026-07-09',
    summary: 'A fix for saving.',
    changes: ['A note changed on disk while you type is merged with your text.'],
  },
  {
    version: '0.1.2',
    dateTime: '2026-07-09',
    summary: 'A fix for the note tree.',
    changes: ['Folders stay open after a rename.'],
  },
  {
    version: '0.1.1',
    dateTime: '2026-07-09',
    summary: 'A fix for the first start.',
    changes: ['The welcome screen opens the last vault again.'],
  },
  {
    version: '0.1.0',
    dateTime: '2026-07-09',
    summary: 'The first version of Tamsel.',
    changes: ['Plain Markdown notes in a folder of your own, edited as rich text.'],
  },
];
