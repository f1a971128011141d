// Heading folding: every top-level heading has a toggle; a folded heading hides the top-level
// blocks after it up to the next heading of the same or a higher level. Folds belong to the
// editor instance: they follow edits, vanish with their heading and are never stored.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { touchedRanges } from './decorations';

interface FoldState {
  /** Positions of folded top-level headings. */
  folds: number[];
  decorations: DecorationSet;
}

export const headingFoldKey = new PluginKey<FoldState>('headingFold');

/** The ranges [from, to) of top-level blocks hidden by the folds. */
export function hiddenRanges(doc: PmNode, folds: readonly number[]): Array<[number, number]> {
  const folded = new Set(folds);
  const out: Array<[number, number]> = [];
  let level = 0; // the level of the fold being walked, 0 outside one
  let start = -1;
  let offset = 0;
  for (let i = 0; i < doc.childCount; i++) {
    const node = doc.child(i);
    const isHeading = node.type.name === 'heading';
    const nodeLevel = Number(node.attrs.level ?? 1);
    if (level > 0 && isHeading && nodeLevel <= level) {
      if (start >= 0) out.push([start, offset]);
      level = 0;
      start = -1;
    }
    if (level > 0) {
      if (start < 0) start = offset;
    } else if (isHeading && folded.has(offset)) level = nodeLevel;
    offset += node.nodeSize;
  }
  if (level > 0 && start >= 0) out.push([start, doc.content.size]);
  return out;
}

/** The toggle of the heading at offset; it finds its heading where it is drawn, so it can move with edits. */
function foldToggle(offset: number, isFolded: boolean): Decoration {
  return Decoration.widget(
    offset + 1,
    (view, getPos) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'heading-fold';
      button.contentEditable = 'false';
      button.setAttribute('aria-expanded', isFolded ? 'false' : 'true');
      button.addEventListener('mousedown', (e) => { e.preventDefault(); });
      button.addEventListener('click', (e) => {
        e.preventDefault();
        const pos = getPos();
        if (pos !== undefined) view.dispatch(view.state.tr.setMeta(headingFoldKey, { toggle: pos - 1 }));
      });
      return button;
    },
    { side: -1, key: `fold:${String(isFolded)}`, ignoreSelection: true },
  );
}

/** The toggles of the top-level headings between from and to. */
function togglesIn(doc: PmNode, from: number, to: number): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'heading') decos.push(foldToggle(pos, false));
    return false;
  });
  return decos;
}

function foldDecorations(doc: PmNode, folds: readonly number[]): DecorationSet {
  const folded = new Set(folds);
  const decos: Decoration[] = [];
  doc.forEach((node, offset) => {
    if (node.type.name !== 'heading') return;
    const isFolded = folded.has(offset);
    decos.push(foldToggle(offset, isFolded));
    if (isFolded) decos.push(Decoration.node(offset, offset + node.nodeSize, { class: 'heading-folded' }));
  });
  for (const [from, to] of hiddenRanges(doc, folds)) {
    doc.nodesBetween(from, to, (node, pos) => {
      decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'fold-hidden' }));
      return false;
    });
  }
  return DecorationSet.create(doc, decos);
}

function applyFolds(tr: Transaction, prev: FoldState): FoldState {
  const meta = tr.getMeta(headingFoldKey) as { toggle?: number } | undefined;
  if (!tr.docChanged && meta?.toggle === undefined) return prev;
  let folds = prev.folds;
  if (tr.docChanged) {
    // A fold follows its heading; it goes when the heading is gone or no longer a heading.
    folds = folds
      .map((pos) => tr.mapping.mapResult(pos, 1))
      .filter((r) => !r.deleted)
      .map((r) => r.pos)
      .filter((pos) => tr.doc.resolve(pos).depth === 0 && tr.doc.nodeAt(pos)?.type.name === 'heading');
  }
  if (meta?.toggle !== undefined) {
    const at = meta.toggle;
    folds = folds.includes(at) ? folds.filter((p) => p !== at) : [...folds, at];
  }
  const unchanged = folds.length === prev.folds.length && folds.every((p, i) => p === prev.folds[i]);
  if (unchanged && !tr.docChanged) return prev;
  // With nothing folded there are only toggles: they move along, and the top-level blocks a
  // change touched get theirs again, so typing never walks the whole note.
  if (folds.length === 0 && prev.folds.length === 0) return { folds, decorations: updateToggles(tr, prev.decorations) };
  return { folds, decorations: foldDecorations(tr.doc, folds) };
}

function updateToggles(tr: Transaction, prev: DecorationSet): DecorationSet {
  let decorations = prev.map(tr.mapping, tr.doc);
  for (const [from, to] of touchedRanges(tr)) {
    const $from = tr.doc.resolve(from);
    const $to = tr.doc.resolve(to);
    const start = $from.depth > 0 ? $from.before(1) : from;
    const end = $to.depth > 0 ? $to.after(1) : to;
    decorations = decorations.remove(decorations.find(start, end)).add(tr.doc, togglesIn(tr.doc, start, end));
  }
  return decorations;
}

/** Toggles the fold of the top-level heading at pos. */
export function toggleHeadingFold(state: EditorState, pos: number): Transaction {
  return state.tr.setMeta(headingFoldKey, { toggle: pos });
}

export const HeadingFold = Extension.create({
  name: 'headingFold',
  addProseMirrorPlugins() {
    return [
      new Plugin<FoldState>({
        key: headingFoldKey,
        state: {
          init: (_config, state) => ({ folds: [], decorations: foldDecorations(state.doc, []) }),
          apply: (tr, value) => applyFolds(tr, value),
        },
        props: { decorations: (state) => headingFoldKey.getState(state)?.decorations ?? null },
        // A selection that lands in hidden blocks moves to the end of the block before them.
        appendTransaction: (_trs, _old, state) => {
          const folds = headingFoldKey.getState(state)?.folds ?? [];
          if (!folds.length) return null;
          const { from } = state.selection;
          for (const [start, end] of hiddenRanges(state.doc, folds)) {
            if (from < start || from >= end) continue;
            const $before = state.doc.resolve(start);
            const target = TextSelection.near(state.doc.resolve(Math.max(0, $before.pos - 1)), -1);
            return state.tr.setSelection(target);
          }
          return null;
        },
      }),
    ];
  },
});
