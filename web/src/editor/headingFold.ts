// Heading folding: every heading has a toggle; a folded heading hides the top-level
// blocks after it up to the next heading of the same or a higher level. Folds belong to the
// editor instance: they follow edits, vanish with their heading and are never stored.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { decorationsWithin, touchedTopLevel } from './decorations';

interface FoldState {
  /** Positions of folded headings. */
  folds: number[];
  /** The ranges of top-level blocks the folds hide, as last drawn. */
  hidden: Array<[number, number]>;
  decorations: DecorationSet;
}

export const headingFoldKey = new PluginKey<FoldState>('headingFold');

/** The top-level block holding pos, as its offset. */
function topLevelOffset(doc: PmNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.before(1) : pos;
}

/**
 * The ranges [from, to) of top-level blocks hidden by the folds: those after the folded
 * heading's top-level block up to the next top-level heading of the same or a higher level.
 */
export function hiddenRanges(doc: PmNode, folds: readonly number[]): Array<[number, number]> {
  if (folds.length === 0) return [];
  // A folded heading inside a list or quote folds from the top-level block that holds it.
  const foldLevel = new Map<number, number>();
  for (const pos of folds) {
    const node = doc.nodeAt(pos);
    if (node?.type.name !== 'heading') continue;
    const at = topLevelOffset(doc, pos);
    const level = Number(node.attrs.level ?? 1);
    foldLevel.set(at, Math.min(foldLevel.get(at) ?? 7, level));
  }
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
    } else if (foldLevel.has(offset)) level = foldLevel.get(offset) ?? 0;
    offset += node.nodeSize;
  }
  if (level > 0 && start >= 0) out.push([start, doc.content.size]);
  return out;
}

const TOGGLE = { side: -1, ignoreSelection: true };
const FOLDED = { headingFolded: true };
const HIDDEN = { foldHidden: true };
const isHeadingDeco = (spec: unknown) => spec === FOLDED || (spec as { key?: unknown }).key === 'fold:true' || (spec as { key?: unknown }).key === 'fold:false';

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
    { ...TOGGLE, key: `fold:${String(isFolded)}` },
  );
}

/** The toggle, and the folded mark when folded, of one heading. */
function headingDecos(pos: number, node: PmNode, folded: boolean): Decoration[] {
  const decos = [foldToggle(pos, folded)];
  if (folded) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'heading-folded' }, FOLDED));
  return decos;
}

/** The decorations of the headings, at any depth, between from and to. */
function headingsIn(doc: PmNode, from: number, to: number, folds: ReadonlySet<number>): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'heading') decos.push(...headingDecos(pos, node, folds.has(pos)));
    return !node.isTextblock && !node.type.spec.code;
  });
  return decos;
}

/** The hidden marks of the top-level blocks of the ranges, cut to from–to. */
function hiddenIn(doc: PmNode, ranges: ReadonlyArray<[number, number]>, from = 0, to = doc.content.size): Decoration[] {
  const decos: Decoration[] = [];
  for (const [start, end] of ranges) {
    const a = Math.max(start, from);
    const b = Math.min(end, to);
    if (a >= b) continue;
    doc.nodesBetween(a, b, (node, pos) => {
      if (pos >= start && pos + node.nodeSize <= end) decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'fold-hidden' }, HIDDEN));
      return false;
    });
  }
  return decos;
}

const sameRanges = (a: ReadonlyArray<[number, number]>, b: ReadonlyArray<[number, number]>) =>
  a.length === b.length && a.every(([x, y], i) => { const other = b[i]; return other !== undefined && x === other[0] && y === other[1]; });

function applyFolds(tr: Transaction, prev: FoldState): FoldState {
  const meta = tr.getMeta(headingFoldKey) as { toggle?: number } | undefined;
  if (!tr.docChanged && meta?.toggle === undefined) return prev;
  const doc = tr.doc;
  // A fold follows its heading; it goes when the heading is gone or no longer a heading.
  const mappedFolds = tr.docChanged
    ? prev.folds.map((pos) => tr.mapping.mapResult(pos, 1)).filter((r) => !r.deleted).map((r) => r.pos)
    : prev.folds;
  let folds = mappedFolds.filter((pos) => doc.nodeAt(pos)?.type.name === 'heading');
  if (meta?.toggle !== undefined && doc.nodeAt(meta.toggle)?.type.name === 'heading') {
    const at = meta.toggle;
    folds = folds.includes(at) ? folds.filter((p) => p !== at) : [...folds, at];
  }
  const folded = new Set(folds);
  let decorations = tr.docChanged ? prev.decorations.map(tr.mapping, doc) : prev.decorations;
  // The headings of the blocks a change touched are drawn again.
  const touched = tr.docChanged ? touchedTopLevel(tr) : [];
  for (const [from, to] of touched) {
    decorations = decorations.remove(decorationsWithin(decorations, from, to, isHeadingDeco)).add(doc, headingsIn(doc, from, to, folded));
  }
  // So are the headings whose fold came or went.
  const before = new Set(mappedFolds);
  for (const pos of new Set([...mappedFolds, ...folds])) {
    if (before.has(pos) === folded.has(pos)) continue;
    const node = doc.nodeAt(pos);
    const end = pos + (node?.nodeSize ?? 1);
    decorations = decorations.remove(decorationsWithin(decorations, pos, end, isHeadingDeco));
    if (node?.type.name === 'heading') decorations = decorations.add(doc, headingDecos(pos, node, folded.has(pos)));
  }
  const oldHidden = prev.hidden
    .map(([from, to]): [number, number] => [tr.mapping.map(from, 1), tr.mapping.map(to, -1)])
    .filter(([from, to]) => from < to);
  const hidden = hiddenRanges(doc, folds);
  if (sameRanges(oldHidden, hidden)) {
    for (const [from, to] of touched) {
      decorations = decorations.remove(decorationsWithin(decorations, from, to, (tag) => tag === HIDDEN)).add(doc, hiddenIn(doc, hidden, from, to));
    }
  } else {
    for (const [from, to] of oldHidden) decorations = decorations.remove(decorationsWithin(decorations, from, to, (tag) => tag === HIDDEN));
    for (const [from, to] of touched) decorations = decorations.remove(decorationsWithin(decorations, from, to, (tag) => tag === HIDDEN));
    decorations = decorations.add(doc, hiddenIn(doc, hidden));
  }
  return { folds, hidden, decorations };
}

/** Toggles the fold of the heading at pos. */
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
          init: (_config, state) => ({
            folds: [],
            hidden: [],
            decorations: DecorationSet.create(state.doc, headingsIn(state.doc, 0, state.doc.content.size, new Set())),
          }),
          apply: (tr, value) => applyFolds(tr, value),
        },
        props: { decorations: (state) => headingFoldKey.getState(state)?.decorations ?? null },
        // A selection that lands in hidden blocks moves to the end of the block before them.
        appendTransaction: (_trs, _old, state) => {
          const hidden = headingFoldKey.getState(state)?.hidden ?? [];
          if (!hidden.length) return null;
          const { from } = state.selection;
          for (const [start, end] of hidden) {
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
