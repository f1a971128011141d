// Task items: the to-do / done / doing / canceled statuses, their Markdown forms "- [ ] ",
// "- [x] ", "- [/] ", "- [-] ", the closing stamps "✓date-time" / "✗date-time" that ticking and
// cancelling write (drawn as "task-stamp"), and the input rules "* " (task list) and "[/] " / "[-] " (status items).
import { Extension, InputRule, renderNestedMarkdownContent, type Editor } from '@tiptap/core';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { scopedTaskListTokenizer } from './blockScope';
import { outsideCode } from './codeLines';
import { touchedRanges } from './decorations';

export type TaskStatus = 'doing' | 'canceled';

/** The reader only knows "[ ]" and "[x]"; the other statuses travel as a private mark. */
const STATUS_MARK = '\uE000';
const STATUS_CODE: Record<TaskStatus, string> = { doing: 'd', canceled: 'c' };

/** Rewrites "[/]" and "[-]" items to "[ ]" with the status mark in front of the item text. */
export function markTaskStatuses(markdown: string): string {
  // An item written inside code is an example, not a task.
  return outsideCode(markdown, (text) => text.replace(/^([ \t>]*[-+*][ \t]+)\[([/-])\]([ \t]|$)/gm, (_m, lead: string, c: string, sp: string) =>
    `${lead}[ ]${sp || ' '}${STATUS_MARK}${c === '/' ? 'd' : 'c'}`,
  ));
}

const pad = (n: number): string => String(n).padStart(2, '0');

/** The local date and time as written in stamps: YYYY-MM-DDTHH:MM. */
export function stampTime(now: Date): string {
  return `${String(now.getFullYear())}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T${pad(now.getHours())}:${pad(now.getMinutes())}`;
}

const CLOSING_STAMP = /(^|\s+)[✓✗]\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2})?(?=\s|$)/gu;

/** The text without its closing stamps (each with its leading whitespace). */
export function removeClosingStamps(text: string): string {
  return text.replace(CLOSING_STAMP, '');
}

/** Text ranges (from, to, in text offsets) of every stamp shown in a task item. */
export function stampRanges(text: string): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const m of text.matchAll(/[◷✓✗]\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2})?/gu)) out.push([m.index, m.index + m[0].length]);
  return out;
}

export const taskStampsKey = new PluginKey<DecorationSet>('taskStamps');

/** The stamp marks of the paragraphs of task items between from and to. */
function stampsIn(doc: PmNode, from: number, to: number): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos, parent) => {
    if (!node.isTextblock) return !node.type.spec.code;
    if (parent?.type.name !== 'taskItem') return false;
    // One character per leaf node keeps text offsets equal to positions.
    const text = node.textBetween(0, node.content.size, undefined, '\uFFFC');
    if (!/[◷✓✗]/u.test(text)) return false;
    for (const [a, b] of stampRanges(text)) decos.push(Decoration.inline(pos + 1 + a, pos + 1 + b, { class: 'task-stamp' }));
    return false;
  });
  return decos;
}

/** Stamps are marked once and follow edits; the text blocks a change touched are looked at again. */
function applyStamps(tr: Transaction, prev: DecorationSet): DecorationSet {
  if (!tr.docChanged) return prev;
  let set = prev.map(tr.mapping, tr.doc);
  for (const [from, to] of touchedRanges(tr)) set = set.remove(set.find(from, to)).add(tr.doc, stampsIn(tr.doc, from, to));
  return set;
}

function rewriteFirstParagraph(editor: Editor, itemPos: number, item: PmNode, rewrite: (text: string) => string): void {
  const para = item.firstChild;
  if (!para || !para.isTextblock) return;
  const text = para.textContent;
  const next = rewrite(text);
  if (next === text) return;
  // Only the trailing stamp part changes: replace the differing tail, keeping marks before it.
  let common = 0;
  while (common < text.length && common < next.length && text[common] === next[common]) common++;
  const start = itemPos + 2;
  const tr = editor.state.tr;
  const from = start + common;
  const to = start + text.length;
  tr.insertText(next.slice(common), from, to);
  editor.view.dispatch(tr);
}

function appendStamp(text: string, glyph: '✓' | '✗', now: Date): string {
  const clean = removeClosingStamps(text);
  return `${clean}${clean === '' ? '' : ' '}${glyph}${stampTime(now)}`;
}

/** Sets a task item checked or not, with the closing stamp ticking writes. */
export function setTaskChecked(editor: Editor, itemPos: number, checked: boolean, now = new Date()): void {
  const item = editor.state.doc.nodeAt(itemPos);
  if (!item || item.type.name !== 'taskItem') return;
  editor.view.dispatch(editor.state.tr.setNodeMarkup(itemPos, undefined, { ...item.attrs, checked, status: null }));
  const fresh = editor.state.doc.nodeAt(itemPos);
  if (!fresh) return;
  rewriteFirstParagraph(editor, itemPos, fresh, (t) => (checked ? appendStamp(t, '✓', now) : removeClosingStamps(t)));
}

/** Marks the task around the caret doing or canceled (making it a task first). */
export function setTaskStatus(editor: Editor, status: TaskStatus, now = new Date()): void {
  const { from, to } = editor.state.selection;
  let found = innermostTaskItem(editor);
  if (!found) {
    editor.chain().toggleTaskList().run();
    found = innermostTaskItem(editor);
    if (!found) return;
  }
  const { pos, node } = found;
  editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, checked: false, status }));
  const fresh = editor.state.doc.nodeAt(pos);
  if (!fresh) return;
  rewriteFirstParagraph(editor, pos, fresh, (t) =>
    status === 'canceled' ? appendStamp(t, '✗', now) : removeClosingStamps(t),
  );
  const size = editor.state.doc.content.size;
  editor.commands.setTextSelection({ from: Math.min(from, size), to: Math.min(to, size) });
}

function innermostTaskItem(editor: Editor): { pos: number; node: PmNode } | null {
  const $from = editor.state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type.name === 'taskItem') return { pos: $from.before(d), node };
  }
  return null;
}

export const StatusTaskItem = TaskItem.extend({
  addAttributes() {
    return {
      ...this.parent?.(),
      checked: {
        default: false,
        keepOnSplit: false,
        parseHTML: (el) => el.getAttribute('data-checked') === 'true',
        renderHTML: (attrs) => ({ 'data-checked': attrs.checked ? 'true' : 'false' }),
      },
      status: {
        default: null,
        keepOnSplit: false,
        parseHTML: (el) => el.getAttribute('data-status'),
        renderHTML: (attrs) => (attrs.status ? { 'data-status': String(attrs.status) } : {}),
      },
    };
  },
  parseMarkdown(token, h) {
    const parsed = this.parent?.(token, h);
    const node = Array.isArray(parsed) ? parsed[0] : parsed;
    if (!node || !('type' in node) || node.type !== 'taskItem') return parsed ?? [];
    const text = node.content?.[0]?.content?.[0];
    if (text?.type === 'text' && text.text?.startsWith(STATUS_MARK)) {
      const code = text.text[1];
      const status = code === 'd' ? 'doing' : code === 'c' ? 'canceled' : null;
      text.text = text.text.slice(2);
      if (text.text === '') node.content?.[0]?.content?.shift();
      node.attrs = { ...node.attrs, checked: false, status };
    }
    return node;
  },
  renderMarkdown(node, h) {
    const status = node.attrs?.status as TaskStatus | null;
    const box = status === 'doing' ? '/' : status === 'canceled' ? '-' : node.attrs?.checked ? 'x' : ' ';
    return renderNestedMarkdownContent(node, h, `- [${box}] `, undefined, { indentMainContent: true });
  },
  addInputRules() {
    return [
      // A box typed at the start of a bullet item makes that item a task item.
      new InputRule({
        find: /^\[([ xX/-])\]\s$/,
        handler: ({ state, range, match }) => {
          // The rule's own transaction, which the editor applies.
          const { tr } = state;
          if (!canBeTask(tr, range.from)) return null;
          bulletToTask(tr.delete(range.from, range.to), range.from, match[1] ?? ' ');
        },
      }),
      ...(this.parent?.() ?? []),
      // "[/] " and "[-] " at the start of a line make a doing or canceled task item.
      new InputRule({
        find: /^\s*\[([/-])\]\s$/,
        handler: ({ state, range, match, chain }) => {
          if (state.selection.$from.parent.type.spec.code) return null;
          const status: TaskStatus = match[1] === '/' ? 'doing' : 'canceled';
          chain().deleteRange(range).toggleTaskList().run();
          const found = innermostTaskItem(this.editor);
          if (found) {
            this.editor.view.dispatch(
              this.editor.state.tr.setNodeMarkup(found.pos, undefined, { ...found.node.attrs, checked: false, status }),
            );
          }
        },
      }),
    ];
  },
  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      new Plugin<DecorationSet>({
        key: taskStampsKey,
        state: {
          init: (_config, state) => DecorationSet.create(state.doc, stampsIn(state.doc, 0, state.doc.content.size)),
          apply: applyStamps,
        },
        props: { decorations: (state) => taskStampsKey.getState(state) ?? null },
      }),
    ];
  },
  addNodeView() {
    const parentView = this.parent?.();
    if (!parentView) return null;
    return (props) => {
      const view = parentView(props);
      const dom = view.dom;
      const box = dom.querySelector<HTMLInputElement>('input[type="checkbox"]');
      // The box the theme draws. The label's own span is the screen readers' text and is kept
      // out of sight by inline styles, so the drawn box is a span of its own.
      const drawn = document.createElement('span');
      drawn.setAttribute('aria-hidden', 'true');
      box?.parentElement?.append(drawn);
      if (box) {
        // Pressing the box keeps the focus in the text.
        box.addEventListener('mousedown', (e) => { e.preventDefault(); });
        box.addEventListener(
          'change',
          (e) => {
            e.stopImmediatePropagation();
            const pos = typeof props.getPos === 'function' ? props.getPos() : undefined;
            if (!props.editor.isEditable) {
              box.checked = !box.checked;
              return;
            }
            if (typeof pos === 'number') setTaskChecked(props.editor, pos, box.checked);
          },
          { capture: true },
        );
      }
      const update = view.update?.bind(view);
      return {
        ...view,
        update: (node, decorations, inner) => {
          const ok = update ? update(node, decorations, inner) : false;
          if (ok) {
            if (node.attrs.status) dom.setAttribute('data-status', String(node.attrs.status));
            else dom.removeAttribute('data-status');
          }
          return ok;
        },
      };
    };
  },
}).configure({ nested: true });

const taskListTokenizer = TaskList.config.markdownTokenizer;

export const StarTaskList = taskListTokenizer
  ? TaskList.extend({ markdownTokenizer: scopedTaskListTokenizer(taskListTokenizer) })
  : TaskList;

/** "* " at the start of a paragraph outside lists and code makes a task list. */
export const StarTask = Extension.create({
  name: 'starTask',
  priority: 1100,
  addInputRules() {
    return [
      new InputRule({
        find: /^\*\s$/,
        handler: ({ state, range, chain }) => {
          const $from = state.selection.$from;
          if ($from.parent.type.name !== 'paragraph') return null;
          for (let d = $from.depth; d > 0; d--) {
            const name = $from.node(d).type.name;
            if (name === 'listItem' || name === 'taskItem' || $from.node(d).type.spec.code) return null;
          }
          chain().deleteRange(range).toggleTaskList().run();
        },
      }),
    ];
  },
});

/**
 * The bullet item whose first paragraph starts at `at` made a task item with the box's state,
 * its list split around it when it has other items. Null when `at` is not there.
 */
/** Whether `at` is the start of the first paragraph of a bullet item. */
function canBeTask(tr: Transaction, at: number): boolean {
  const $at = tr.doc.resolve(at);
  const depth = $at.depth;
  if (depth < 3 || $at.parent.type.name !== 'paragraph' || $at.parentOffset !== 0 || $at.index(depth - 1) !== 0) return false;
  return $at.node(depth - 1).type.name === 'listItem' && $at.node(depth - 2).type.name === 'bulletList';
}

function bulletToTask(tr: Transaction, at: number, box: string): Transaction | null {
  if (!canBeTask(tr, at)) return null;
  const $at = tr.doc.resolve(at);
  const depth = $at.depth;
  const item = $at.node(depth - 1);
  const list = $at.node(depth - 2);
  const { schema } = tr.doc.type;
  const taskList = schema.nodes.taskList;
  const taskItem = schema.nodes.taskItem;
  if (!taskList || !taskItem) return null;
  const status = box === '/' ? 'doing' : box === '-' ? 'canceled' : null;
  const task = taskItem.createChecked({ checked: box === 'x' || box === 'X', status }, item.content);
  const index = $at.index(depth - 2);
  const before: PmNode[] = [];
  const after: PmNode[] = [];
  list.forEach((child, _offset, i) => {
    if (i < index) before.push(child);
    else if (i > index) after.push(child);
  });
  const parts: PmNode[] = [];
  if (before.length) parts.push(list.type.create(list.attrs, before));
  parts.push(taskList.create(null, task));
  if (after.length) parts.push(list.type.create(list.attrs, after));
  const listPos = $at.before(depth - 2);
  tr.replaceWith(listPos, listPos + list.nodeSize, parts);
  const start = listPos + (before.length ? (parts[0]?.nodeSize ?? 0) : 0) + 3;
  return tr.setSelection(TextSelection.create(tr.doc, start));
}

/** The status input rules live on the task item; the name holds its place in the list. */
export const TaskStatusInput = Extension.create({ name: 'taskStatusInput' });

export { STATUS_CODE };
