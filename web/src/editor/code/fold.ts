// Folding inside code blocks: a line folds the more indented lines that follow it, and a whole
// block collapses to its first line. Which lines are folded and which blocks are collapsed lives
// in the editor (positions mapped through edits), never in the note. Diagram blocks fold nothing.
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { uiText } from '../../text';
import { codeBlocksOf } from './highlight';
import { isMermaid } from './languages';

export interface LineFold {
  /** Offset of the end of the folding line in the block's text. */
  from: number;
  /** Offset of the end of the last more-indented line. */
  to: number;
  /** Offset of the folding line's start, where its toggle sits. */
  lineStart: number;
  hidden: number;
}

const indentOf = (line: string): number => {
  let n = 0;
  for (const ch of line) {
    if (ch === ' ') n += 1;
    else if (ch === '\t') n += 4;
    else break;
  }
  return n;
};

/** Every indentation fold of a block's text, in line order. */
export function lineFolds(text: string): LineFold[] {
  const lines = text.split('\n');
  const starts: number[] = [];
  let at = 0;
  for (const line of lines) {
    starts.push(at);
    at += line.length + 1;
  }
  const blank = lines.map((l) => l.trim() === '');
  const indents = lines.map(indentOf);
  const folds: LineFold[] = [];
  for (let i = 0; i < lines.length; i += 1) {
    if (blank[i]) continue;
    let last = -1;
    for (let j = i + 1; j < lines.length; j += 1) {
      if (blank[j]) continue;
      if ((indents[j] ?? 0) <= (indents[i] ?? 0)) break;
      last = j;
    }
    if (last === -1) continue;
    const lineStart = starts[i] ?? 0;
    folds.push({ lineStart, from: lineStart + (lines[i]?.length ?? 0), to: (starts[last] ?? 0) + (lines[last]?.length ?? 0), hidden: last - i });
  }
  return folds;
}

/** The lines a collapsed block hides: all after its first. */
export const collapsedLines = (text: string): number => text.split('\n').length - 1;

export interface FoldState {
  /** Block positions plus 1 plus the fold's end-of-line offset: the folded lines. */
  folded: readonly number[];
  /** Positions of collapsed blocks. */
  collapsed: readonly number[];
  decorations: DecorationSet;
}

export type FoldMessage = { fold: number } | { collapse: number };

export const codeFoldKey = new PluginKey<FoldState>('codeFold');

function toggleButton(pos: number, folded: boolean): (view: EditorView) => HTMLElement {
  return (view) => {
    const el = document.createElement('span');
    el.className = 'code-fold';
    el.setAttribute('role', 'button');
    el.setAttribute('aria-expanded', String(!folded));
    el.dataset.folded = String(folded);
    el.contentEditable = 'false';
    el.addEventListener('mousedown', (e) => {
      e.preventDefault();
      view.dispatch(view.state.tr.setMeta(codeFoldKey, { fold: pos }));
    });
    return el;
  };
}

function marker(text: string, message: FoldMessage): (view: EditorView) => HTMLElement {
  return (view) => {
    const el = document.createElement('span');
    el.className = 'code-fold-ellipsis';
    el.textContent = text;
    el.contentEditable = 'false';
    el.setAttribute('role', 'button');
    el.addEventListener('mousedown', (e) => {
      e.preventDefault();
      view.dispatch(view.state.tr.setMeta(codeFoldKey, message));
    });
    return el;
  };
}

/** The decorations of one block: its toggles and hidden ranges, or its collapse. */
function blockFoldDecorations(node: PmNode, pos: number, folded: ReadonlySet<number>, collapsed: boolean): Decoration[] {
  const text = node.textContent;
  const start = pos + 1;
  if (collapsed) {
    const hidden = collapsedLines(text);
    if (hidden === 0) return [];
    const cut = text.indexOf('\n');
    return [
      Decoration.node(pos, pos + node.nodeSize, { class: 'code-collapsed' }, { codeCollapsed: true }),
      Decoration.inline(start + cut, start + text.length, { class: 'code-hidden' }),
      Decoration.widget(start + cut, marker(`… ${String(hidden)}`, { collapse: pos }), { side: -1, key: `collapse-${String(pos)}-${String(hidden)}` }),
    ];
  }
  const decos: Decoration[] = [];
  // Lines inside a folded run show neither toggles nor folds of their own.
  let hiddenUntil = -1;
  for (const f of lineFolds(text)) {
    if (f.lineStart <= hiddenUntil) continue;
    const at = start + f.from;
    const isFolded = folded.has(at);
    decos.push(Decoration.widget(start + f.lineStart, toggleButton(at, isFolded), { side: -1, key: `fold-${String(at)}-${String(isFolded)}` }));
    if (isFolded) {
      decos.push(
        Decoration.inline(at, start + f.to, { class: 'code-hidden' }),
        Decoration.widget(at, marker(`⋯ ${String(f.hidden)}`, { fold: at }), { side: 1, key: `ellipsis-${String(at)}-${String(f.hidden)}` }),
      );
      hiddenUntil = f.to;
    }
  }
  return decos;
}

function build(doc: PmNode, folded: readonly number[], collapsed: readonly number[]): FoldState {
  const foldSet = new Set(folded);
  const collapseSet = new Set(collapsed);
  const decos: Decoration[] = [];
  const keptFolds: number[] = [];
  const keptCollapsed: number[] = [];
  for (const { node, pos } of codeBlocksOf(doc)) {
    if (isMermaid(node.attrs.language)) continue;
    const isCollapsed = collapseSet.has(pos) && collapsedLines(node.textContent) > 0;
    if (isCollapsed) keptCollapsed.push(pos);
    // A fold whose line no longer starts a foldable run is dropped.
    for (const f of lineFolds(node.textContent)) if (foldSet.has(pos + 1 + f.from)) keptFolds.push(pos + 1 + f.from);
    decos.push(...blockFoldDecorations(node, pos, foldSet, isCollapsed));
  }
  return { folded: keptFolds, collapsed: keptCollapsed, decorations: decos.length ? DecorationSet.create(doc, decos) : DecorationSet.empty };
}

const toggled = (list: readonly number[], value: number): number[] =>
  list.includes(value) ? list.filter((v) => v !== value) : [...list, value];

function apply(tr: Transaction, prev: FoldState): FoldState {
  const message = tr.getMeta(codeFoldKey) as FoldMessage | undefined;
  if (!message && !tr.docChanged) return prev;
  let folded = prev.folded;
  let collapsed = prev.collapsed;
  if (tr.docChanged) {
    folded = folded.map((p) => tr.mapping.mapResult(p, -1)).filter((r) => !r.deleted).map((r) => r.pos);
    collapsed = collapsed.map((p) => tr.mapping.mapResult(p, 1)).filter((r) => !r.deleted).map((r) => r.pos);
    // Nothing folded and no code touched: the marks only move along.
    if (folded.length === 0 && collapsed.length === 0 && !message) {
      const decorations = prev.decorations.map(tr.mapping, tr.doc);
      if (!touchesCode(tr)) return { folded, collapsed, decorations };
    }
  }
  if (message && 'fold' in message) folded = toggled(folded, message.fold);
  if (message && 'collapse' in message) collapsed = toggled(collapsed, message.collapse);
  return build(tr.doc, folded, collapsed);
}

/** Whether a change landed in (or made, or removed) a code block. */
function touchesCode(tr: Transaction): boolean {
  let found = false;
  tr.steps.forEach((step, i) => {
    if (found) return;
    const doc = tr.docs[i];
    step.getMap().forEach((from, to) => {
      if (found || !doc) return;
      doc.nodesBetween(Math.max(0, from - 1), Math.min(doc.content.size, to + 1), (node) => {
        if (node.type.name === 'codeBlock') found = true;
        return !found && !node.isTextblock;
      });
    });
    const slice = (step as unknown as { slice?: { content: { descendants: (f: (n: PmNode) => boolean) => void } } }).slice;
    slice?.content.descendants((n) => {
      if (n.type.name === 'codeBlock') found = true;
      return !found;
    });
  });
  return found;
}

/** Where a selection inside a hidden range goes: the start of that range. */
export function outOfHidden(state: EditorState): number | null {
  const fold = codeFoldKey.getState(state);
  if (!fold || fold.decorations === DecorationSet.empty) return null;
  const head = state.selection.head;
  const hidden = fold.decorations.find(head, head, (spec: Record<string, unknown>) => !spec.codeCollapsed);
  for (const d of hidden) {
    if ((d as unknown as { type: { attrs?: { class?: string } } }).type.attrs?.class === 'code-hidden' && head > d.from && head <= d.to) return d.from;
  }
  return null;
}

export function codeFoldPlugin(): Plugin<FoldState> {
  return new Plugin<FoldState>({
    key: codeFoldKey,
    state: {
      init: (_config, state) => build(state.doc, [], []),
      apply: (tr, prev) => apply(tr, prev),
    },
    props: { decorations: (state) => codeFoldKey.getState(state)?.decorations ?? null },
    appendTransaction: (trs, _old, state) => {
      if (!trs.some((tr) => tr.selectionSet || tr.getMeta(codeFoldKey))) return null;
      const to = outOfHidden(state);
      return to === null ? null : state.tr.setSelection(TextSelection.create(state.doc, to));
    },
  });
}

export const collapseLabel = (collapsed: boolean): string => uiText(collapsed ? 'code.expand' : 'code.collapse');
