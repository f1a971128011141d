// Find and replace inside the rich editor: the plugin that holds the query, its matches and the
// current one and draws them, and the commands the find bar runs (next, previous, replace one,
// replace all). A match never crosses an inline node that is not text (a hard break, a formula):
// each counts as one U+FFFC in the text searched, and a query holding that character finds
// nothing.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { smoothScrollTo } from './motion/smoothScroll';

export interface FindRange {
  from: number;
  to: number;
}

export interface FindState {
  query: string;
  caseSensitive: boolean;
  matches: FindRange[];
  index: number;
}

/** What the find bar sends: any of the query, the case switch and the current index. */
export type FindMessage = Partial<Pick<FindState, 'query' | 'caseSensitive' | 'index'>>;

export const findReplaceKey = new PluginKey<FindState>('findReplace');

const objectChar = '\uFFFC';

// Lower-cased one code unit at a time, so that every character keeps its place and a hit maps
// back onto the document; a character whose lower case is longer stays as it is.
function foldCase(text: string): string {
  let out = '';
  for (const ch of text) {
    const lower = ch.toLowerCase();
    out += lower.length === ch.length ? lower : ch;
  }
  return out;
}

/** Every match of `query` in the document's text blocks, in document order, never overlapping. */
export function findMatches(doc: PmNode, query: string, caseSensitive: boolean): FindRange[] {
  if (query === '' || query.includes(objectChar)) return [];
  const needle = caseSensitive ? query : foldCase(query);
  const matches: FindRange[] = [];
  doc.descendants((block, blockPos) => {
    if (!block.isTextblock) return true;
    // Each character of the block's text and the document position it stands for.
    let text = '';
    const starts: number[] = [];
    const ends: number[] = [];
    block.forEach((child, offset) => {
      const pos = blockPos + 1 + offset;
      if (child.isText) {
        const piece = child.text ?? '';
        text += piece;
        for (let i = 0; i < piece.length; i += 1) {
          starts.push(pos + i);
          ends.push(pos + i + 1);
        }
      } else {
        text += objectChar;
        starts.push(pos);
        ends.push(pos + child.nodeSize);
      }
    });
    const hay = caseSensitive ? text : foldCase(text);
    let at = hay.indexOf(needle);
    while (at !== -1) {
      const end = at + needle.length;
      const from = starts[at] ?? 0;
      const to = ends[end - 1] ?? from;
      if (to > from) matches.push({ from, to });
      at = hay.indexOf(needle, end);
    }
    return false;
  });
  return matches;
}

const emptyState: FindState = { query: '', caseSensitive: false, matches: [], index: 0 };

function clampIndex(index: number, count: number): number {
  return Math.max(0, Math.min(index, count - 1));
}

// The view asks for the decorations at every update; they change only with the find state.
const drawn = new WeakMap<FindState, DecorationSet>();

function matchDecorations(doc: PmNode, state: FindState): DecorationSet {
  if (state.matches.length === 0) return DecorationSet.empty;
  const kept = drawn.get(state);
  if (kept) return kept;
  const current = clampIndex(state.index, state.matches.length);
  const set = DecorationSet.create(
    doc,
    state.matches.map((m, i) => Decoration.inline(m.from, m.to, { class: i === current ? 'find-match find-match-current' : 'find-match' })),
  );
  drawn.set(state, set);
  return set;
}

export function findState(state: EditorState): FindState {
  return findReplaceKey.getState(state) ?? emptyState;
}

/** Sends the find bar's message; a new query or case switch searches again from the first match. */
export function setFind(view: EditorView, message: FindMessage): void {
  view.dispatch(view.state.tr.setMeta(findReplaceKey, message).setMeta('addToHistory', false));
}

// The page scrolls only when the match is outside the visible part less a margin, and then puts
// it in the middle.
function bringIntoView(view: EditorView, range: FindRange): void {
  const page = view.dom.closest<HTMLElement>('.page-scroll');
  if (!page) return;
  let top: number;
  let bottom: number;
  try {
    const start = view.coordsAtPos(range.from);
    const end = view.coordsAtPos(range.to);
    top = Math.min(start.top, end.top);
    bottom = Math.max(start.bottom, end.bottom);
  } catch {
    return;
  }
  const box = page.getBoundingClientRect();
  const margin = Math.min(80, box.height / 4);
  if (top >= box.top + margin && bottom <= box.bottom - margin) return;
  const middle = (top + bottom) / 2 - box.top + page.scrollTop;
  smoothScrollTo(page, middle - page.clientHeight / 2);
}

function selectMatch(view: EditorView, index: number, scroll: boolean): void {
  const { matches } = findState(view.state);
  const match = matches[index];
  if (!match) return;
  const tr = view.state.tr.setMeta(findReplaceKey, { index }).setMeta('addToHistory', false);
  tr.setSelection(TextSelection.create(tr.doc, match.from, match.to));
  view.dispatch(tr);
  if (scroll) bringIntoView(view, match);
}

/** Moves to the next (+1) or previous (−1) match, wrapping around, and selects it. */
export function stepMatch(view: EditorView, by: 1 | -1, scroll = true): void {
  const { matches, index } = findState(view.state);
  const count = matches.length;
  if (count === 0) return;
  selectMatch(view, (((index + by) % count) + count) % count, scroll);
}

// The replacement carries the marks of the text at the match's start.
function replacement(state: EditorState, range: FindRange, text: string): PmNode {
  const marks = state.doc.nodeAt(range.from)?.marks ?? [];
  return state.schema.text(text, marks);
}

/** Replaces the current match (the last one when the index is beyond) and selects the match
 *  now at the same index. An empty replacement changes nothing. */
export function replaceCurrent(view: EditorView, text: string, scroll = true): void {
  const { matches, index } = findState(view.state);
  if (text === '' || matches.length === 0) return;
  const at = clampIndex(index, matches.length);
  const match = matches[at];
  if (!match) return;
  view.dispatch(view.state.tr.replaceWith(match.from, match.to, replacement(view.state, match, text)));
  const after = findState(view.state).matches;
  if (after.length > 0) selectMatch(view, clampIndex(at, after.length), scroll);
}

/** Replaces every match, last to first, in one change (one undo step). */
export function replaceAll(view: EditorView, text: string): void {
  const { matches } = findState(view.state);
  if (text === '' || matches.length === 0) return;
  const tr = view.state.tr;
  for (let i = matches.length - 1; i >= 0; i -= 1) {
    const match = matches[i];
    if (match) tr.replaceWith(match.from, match.to, replacement(view.state, match, text));
  }
  view.dispatch(tr);
}

export interface FindStorage {
  /** Set by the note view: Ctrl+F (with Alt, the replace row too) asks it to open its find bar. */
  open: ((withReplace: boolean) => void) | null;
}

export const FindReplace = Extension.create<object, FindStorage>({
  name: 'findReplace',
  addStorage() {
    return { open: null };
  },
  addProseMirrorPlugins() {
    const storage = this.storage;
    return [
      new Plugin<FindState>({
        key: findReplaceKey,
        state: {
          init: () => emptyState,
          apply: (tr, value) => {
            const message = tr.getMeta(findReplaceKey) as FindMessage | undefined;
            const query = message?.query ?? value.query;
            const caseSensitive = message?.caseSensitive ?? value.caseSensitive;
            if (query !== value.query || caseSensitive !== value.caseSensitive) {
              return { query, caseSensitive, matches: findMatches(tr.doc, query, caseSensitive), index: message?.index ?? 0 };
            }
            if (!(tr.docChanged && query !== '') && message?.index === undefined) return value;
            const matches = tr.docChanged && query !== '' ? findMatches(tr.doc, query, caseSensitive) : value.matches;
            return { ...value, matches, index: clampIndex(message?.index ?? value.index, matches.length) };
          },
        },
        props: {
          decorations: (state) => matchDecorations(state.doc, findReplaceKey.getState(state) ?? emptyState),
          handleKeyDown: (_view, event) => {
            if (event.key.toLowerCase() !== 'f' || event.shiftKey || !(event.ctrlKey || event.metaKey) || !storage.open) return false;
            event.preventDefault();
            storage.open(event.altKey);
            return true;
          },
        },
      }),
    ];
  },
});
