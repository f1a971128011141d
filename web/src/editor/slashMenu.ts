// The "/" block menu and the "@" day menu: when they open, where, which items they hold for a
// query, and what each item does to the editor. The component that shows them is SlashMenu.tsx.
import type { Editor } from '@tiptap/core';
import { uiText } from '../text';
import type { TextKey } from '../text/en';
import { menuLanguages } from './code/languages';
import { insertFootnote } from './footnotes';
import { encodeRelPath } from './links';
import { setTaskStatus } from './tasks';

export type Trigger = '/' | '@';

export interface MenuState {
  trigger: Trigger;
  query: string;
  range: { from: number; to: number };
  position: { left: number; top: number };
  side: 'bottom' | 'top';
}

export interface MenuItem {
  id: string;
  labelKey: TextKey;
  /** Glyph shown at the row's start. */
  icon: string;
  keywords: string;
  shortcut?: string;
  /** The language of a code-block item. */
  language?: { id: string; name: string };
  /** Offered only for a query, never in the full list. */
  searchOnly?: boolean;
  /** A day item's distance from today. */
  dayOffset?: number;
}

const fence = '```';

export const blockItems: readonly MenuItem[] = [
  { id: 'note-link', labelKey: 'slash.noteLink', icon: '↗', keywords: 'page link reference mention connect' },
  { id: 'text', labelKey: 'slash.text', icon: 'T', keywords: 'paragraph plain' },
  { id: 'h1', labelKey: 'slash.h1', icon: 'H1', keywords: 'title big', shortcut: '#' },
  { id: 'h2', labelKey: 'slash.h2', icon: 'H2', keywords: 'subtitle section', shortcut: '##' },
  { id: 'h3', labelKey: 'slash.h3', icon: 'H3', keywords: 'subheading', shortcut: '###' },
  { id: 'bullet', labelKey: 'slash.bullet', icon: '•', keywords: 'unordered ul', shortcut: '-' },
  { id: 'numbered', labelKey: 'slash.numbered', icon: '1.', keywords: 'ordered ol', shortcut: '1.' },
  { id: 'task', labelKey: 'slash.task', icon: '☐', keywords: 'todo checkbox check', shortcut: '*' },
  { id: 'task-doing', labelKey: 'slash.taskDoing', icon: '◐', keywords: 'in progress doing started wip task', shortcut: '[/]' },
  { id: 'task-canceled', labelKey: 'slash.taskCanceled', icon: '⊘', keywords: 'canceled cancelled dropped abandoned task', shortcut: '[-]' },
  { id: 'quote', labelKey: 'slash.quote', icon: '❝', keywords: 'blockquote', shortcut: '>' },
  { id: 'callout', labelKey: 'slash.callout', icon: 'ⓘ', keywords: 'callout alert note tip warning admonition', shortcut: '> [!note]' },
  { id: 'footnote', labelKey: 'slash.footnote', icon: '¹', keywords: 'footnote reference note citation', shortcut: '[^1]' },
  { id: 'code', labelKey: 'slash.code', icon: '</>', keywords: 'code snippet pre fence', shortcut: fence },
  ...menuLanguages.map(
    (language): MenuItem => ({
      id: `code-${language.id}`,
      labelKey: 'slash.code',
      icon: '</>',
      keywords: `code snippet pre fence ${language.id} ${language.name}`,
      language,
      searchOnly: true,
    }),
  ),
  { id: 'divider', labelKey: 'slash.divider', icon: '—', keywords: 'rule hr line separator', shortcut: '---' },
  { id: 'table', labelKey: 'slash.table', icon: '▦', keywords: 'grid rows columns' },
];

export const dayItems: readonly MenuItem[] = [
  { id: 'date-today', labelKey: 'slash.today', icon: '◷', keywords: 'today now 今天 今日', dayOffset: 0 },
  { id: 'date-tomorrow', labelKey: 'slash.tomorrow', icon: '◷', keywords: 'tomorrow next 明天 明日', dayOffset: 1 },
  { id: 'date-yesterday', labelKey: 'slash.yesterday', icon: '◷', keywords: 'yesterday previous 昨天 昨日', dayOffset: -1 },
];

export function itemLabel(item: MenuItem): string {
  const label = uiText(item.labelKey);
  return item.language ? `${label}: ${item.language.name}` : label;
}

/** The local date "YYYY-MM-DD" `offset` days from `now`. */
export function dayText(now: Date, offset: number): string {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${String(day.getFullYear())}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

export function itemHint(item: MenuItem, now: Date): string | undefined {
  return item.dayOffset === undefined ? item.shortcut : dayText(now, item.dayOffset);
}

const searchText = (item: MenuItem): string => `${itemLabel(item)} ${item.keywords}`.toLowerCase();
const plainCode = blockItems.find((i) => i.id === 'code');

/**
 * The items a query leaves. Without a query the search-only items are left out. A code block
 * with a language narrows the plain code block, so it shows only when the query asks for more
 * than the plain item already answers: "/cod" gives the one code block, "/sql" its SQL form.
 */
export function filterItems(items: readonly MenuItem[], query: string): MenuItem[] {
  const q = query.trim().toLowerCase();
  if (q === '') return items.filter((i) => !i.searchOnly);
  const plainMatches = plainCode ? searchText(plainCode).includes(q) : false;
  return items.filter((i) => searchText(i).includes(q) && !(i.language && plainMatches));
}

export function menuItemsFor(trigger: Trigger, noteLinks: boolean): readonly MenuItem[] {
  if (trigger === '@') return dayItems;
  return noteLinks ? blockItems : blockItems.filter((i) => i.id !== 'note-link');
}

/**
 * The trigger in the text of a block before the caret (inline nodes as U+FFFC): "/" at the start
 * or after whitespace followed by letters, digits and spaces, else "@" there followed by letters
 * and digits. `offset` is where the trigger character stands.
 */
export function findTrigger(before: string): { trigger: Trigger; query: string; offset: number } | null {
  const slash = /(^|\s)\/([\p{L}\p{N} ]*)$/u.exec(before);
  if (slash) return { trigger: '/', query: slash[2] ?? '', offset: slash.index + (slash[1]?.length ?? 0) };
  const at = /(^|\s)@([\p{L}\p{N}]*)$/u.exec(before);
  if (at) return { trigger: '@', query: at[2] ?? '', offset: at.index + (at[1]?.length ?? 0) };
  return null;
}

const menuHeight = 288;

/** Under the caret when there is room below, else above it; kept inside the window's sides. */
export function menuPlacement(caret: { left: number; top: number; bottom: number }, win: { width: number; height: number }): Pick<MenuState, 'position' | 'side'> {
  const left = Math.max(12, Math.min(caret.left, win.width - 352));
  if (win.height - caret.bottom > menuHeight + 16) return { position: { left, top: caret.bottom + 6 }, side: 'bottom' };
  return { position: { left, top: Math.max(12, caret.top - menuHeight - 6) }, side: 'top' };
}

/** The menu for the editor's state now, or null when none is open. */
export function updateSlashMenu(editor: Editor): MenuState | null {
  const { state, view } = editor;
  const { selection } = state;
  if (!selection.empty) return null;
  const $head = selection.$head;
  if (!$head.parent.isTextblock || $head.parent.type.spec.code) return null;
  const start = $head.start();
  const before = state.doc.textBetween(start, $head.pos, undefined, '\uFFFC');
  const found = findTrigger(before);
  if (!found) return null;
  const range = { from: start + found.offset, to: $head.pos };
  let caret: { left: number; top: number; bottom: number };
  try {
    caret = view.coordsAtPos($head.pos);
  } catch {
    return null;
  }
  return { trigger: found.trigger, query: found.query, range, ...menuPlacement(caret, { width: window.innerWidth, height: window.innerHeight }) };
}

/** Runs an item other than "note-link" in place of the menu's range. */
export function runItem(editor: Editor, item: MenuItem, range: { from: number; to: number }, now = new Date()): void {
  const chain = () => editor.chain().focus().deleteRange(range);
  if (item.dayOffset !== undefined) {
    const date = dayText(now, item.dayOffset);
    chain()
      .insertContent([
        { type: 'text', text: date, marks: [{ type: 'link', attrs: { href: encodeRelPath(`journal/${date}.md`) } }] },
        { type: 'text', text: ' ' },
      ])
      .run();
    return;
  }
  if (item.language) {
    chain().setCodeBlock({ language: item.language.id }).run();
    return;
  }
  switch (item.id) {
    case 'text':
      chain().setParagraph().run();
      break;
    case 'h1':
    case 'h2':
    case 'h3':
      chain().setHeading({ level: Number(item.id.slice(1)) as 1 | 2 | 3 }).run();
      break;
    case 'bullet':
      chain().toggleBulletList().run();
      break;
    case 'numbered':
      chain().toggleOrderedList().run();
      break;
    case 'task':
      chain().toggleTaskList().run();
      break;
    case 'task-doing':
    case 'task-canceled':
      chain().run();
      setTaskStatus(editor, item.id === 'task-doing' ? 'doing' : 'canceled', now);
      break;
    case 'quote':
      chain().toggleBlockquote().run();
      break;
    case 'callout':
      chain()
        .setBlockquote()
        .command(({ tr }) => {
          tr.insertText('[!note] ', tr.selection.$from.start());
          return true;
        })
        .run();
      break;
    case 'footnote':
      chain().run();
      insertFootnote(editor);
      break;
    case 'code':
      chain().setCodeBlock().run();
      break;
    case 'divider':
      chain().setHorizontalRule().run();
      break;
    case 'table':
      chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run();
      break;
  }
}
