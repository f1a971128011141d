// Footnotes: "[^id]" references and "[^id]: text" definitions stay plain text in the note; the
// editor numbers them in order of first appearance and draws the numbers. A definition block is
// read as an ordinary paragraph so it is written back unchanged.
import { Extension, type Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { startInParagraph } from './blockScope';
import { touchedRanges } from './decorations';

const REF = /\[\^([^\s\]^]+)\]/g;
const DEF = /^\[\^([^\s\]^]+)\]:[ \t]?/;

/** The ids of a document in order of first appearance: references first, then definitions. */
export function footnoteNumbers(doc: PmNode): Map<string, number> {
  const refs: string[] = [];
  const defs: string[] = [];
  doc.descendants((node) => {
    if (node.type.spec.code) return false;
    if (!node.isTextblock) return true;
    let text = '';
    node.forEach((child) => {
      text += child.isText && !child.marks.some((m) => m.type.spec.code) ? (child.text ?? '') : child.type.name === 'hardBreak' ? '\n' : '\uFFFC';
    });
    for (const line of text.split('\n')) {
      const d = DEF.exec(line);
      if (d?.[1]) defs.push(d[1]);
      for (const m of line.slice(d ? d[0].length : 0).matchAll(REF)) if (m[1]) refs.push(m[1]);
    }
    return false;
  });
  const numbers = new Map<string, number>();
  for (const id of [...refs, ...defs]) if (!numbers.has(id)) numbers.set(id, numbers.size + 1);
  return numbers;
}

/** Inserts a reference with the smallest unused positive id and a definition paragraph at the end. */
export function insertFootnote(editor: Editor): void {
  const used = new Set(footnoteNumbers(editor.state.doc).keys());
  let id = 1;
  while (used.has(String(id))) id++;
  editor.chain().insertContent(`[^${String(id)}]`).run();
  const end = editor.state.doc.content.size;
  editor
    .chain()
    .insertContentAt(end, { type: 'paragraph', content: [{ type: 'text', text: `[^${String(id)}]: ` }] })
    .setTextSelection(editor.state.doc.content.size - 1)
    .run();
}

interface Marker {
  from: number;
  to: number;
  id: string;
  def: boolean;
}

/** Every reference and definition marker outside code in the text blocks between from and to. */
function footnoteMarkers(doc: PmNode, from = 0, to = doc.content.size): Marker[] {
  const out: Marker[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.spec.code) return false;
    if (!node.isTextblock) return true;
    let lineStart = true;
    node.forEach((child, offset) => {
      const at = pos + 1 + offset;
      if (child.type.name === 'hardBreak') {
        lineStart = true;
        return;
      }
      if (!child.isText || child.marks.some((m) => m.type.spec.code)) {
        lineStart = false;
        return;
      }
      const text = child.text ?? '';
      const d = lineStart ? DEF.exec(text) : null;
      if (d?.[1]) out.push({ from: at, to: at + d[0].length, id: d[1], def: true });
      if (text.includes('[^')) {
        for (const m of text.matchAll(REF)) {
          if (d && m.index < d[0].length) continue;
          out.push({ from: at + m.index, to: at + m.index + m[0].length, id: m[1] ?? '', def: false });
        }
      }
      lineStart = false;
    });
    return false;
  });
  return out;
}

interface FootnoteState {
  markers: Marker[];
  numbers: Map<string, number>;
  decorations: DecorationSet;
  /** The selection the decorations were drawn for. */
  selFrom: number;
  selTo: number;
}

/** Numbers in order of first appearance: references first, then definitions. */
function markerNumbers(markers: readonly Marker[]): Map<string, number> {
  const numbers = new Map<string, number>();
  for (const m of markers) if (!m.def && !numbers.has(m.id)) numbers.set(m.id, numbers.size + 1);
  for (const m of markers) if (m.def && !numbers.has(m.id)) numbers.set(m.id, numbers.size + 1);
  return numbers;
}

const withNumbers = (markers: Marker[]): Pick<FootnoteState, 'markers' | 'numbers'> => ({ markers, numbers: markerNumbers(markers) });

/**
 * Markers after a change: those outside the touched text blocks move along, the touched blocks
 * are read again, so typing in a long note never walks the whole document.
 */
function updateFootnotes(tr: Transaction, prev: FootnoteState): FootnoteState {
  const ranges = touchedRanges(tr);
  const touched = (from: number, to: number) => ranges.some(([a, b]) => from <= b && to >= a);
  const markers: Marker[] = [];
  for (const m of prev.markers) {
    const from = tr.mapping.mapResult(m.from, 1);
    const to = tr.mapping.mapResult(m.to, -1);
    if (from.deleted || to.deleted || to.pos <= from.pos || touched(from.pos, to.pos)) continue;
    markers.push({ ...m, from: from.pos, to: to.pos });
  }
  const seen = new Set(markers.map((m) => m.from));
  for (const [from, to] of ranges) {
    for (const m of footnoteMarkers(tr.doc, from, to)) {
      if (seen.has(m.from)) continue;
      seen.add(m.from);
      markers.push(m);
    }
  }
  markers.sort((a, b) => a.from - b.from);
  return { ...prev, ...withNumbers(markers) };
}

const touches = (m: Marker, selFrom: number, selTo: number): boolean => selFrom <= m.to && selTo >= m.from;

/** A marker drawn raw where the selection touches it; else hidden behind its number. */
function markerDecorations(m: Marker, numbers: ReadonlyMap<string, number>, selFrom: number, selTo: number): Decoration[] {
  const spec = { footnote: true };
  if (touches(m, selFrom, selTo)) return [Decoration.inline(m.from, m.to, { class: 'footnote-raw' }, spec)];
  const n = String(numbers.get(m.id) ?? 0);
  const label = m.def ? `${n}.` : n;
  const className = m.def ? 'footnote-def' : 'footnote-num';
  return [
    Decoration.widget(
      m.from,
      () => {
        const span = document.createElement('span');
        span.className = className;
        span.contentEditable = 'false';
        span.textContent = label;
        return span;
      },
      { side: 1, key: `${className}:${label}`, footnote: true },
    ),
    Decoration.inline(m.from, m.to, { class: 'footnote-hidden' }, spec),
  ];
}

const isFootnoteDeco = (spec: { footnote?: unknown }) => spec.footnote === true;

/** The markers overlapping from–to (the list is sorted by position). */
function markersIn(markers: readonly Marker[], from: number, to: number): Marker[] {
  let lo = 0;
  let hi = markers.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((markers[mid]?.to ?? 0) < from) lo = mid + 1;
    else hi = mid;
  }
  const out: Marker[] = [];
  for (let i = lo; i < markers.length; i++) {
    const m = markers[i];
    if (!m || m.from > to) break;
    out.push(m);
  }
  return out;
}

const sameNumbers = (a: ReadonlyMap<string, number>, b: ReadonlyMap<string, number>): boolean =>
  a.size === b.size && [...a].every(([id, n]) => b.get(id) === n);

function replaceMarkers(set: DecorationSet, doc: PmNode, fs: FootnoteState, from: number, to: number, selFrom: number, selTo: number): DecorationSet {
  return set
    .remove(set.find(from, to, isFootnoteDeco))
    .add(doc, markersIn(fs.markers, from, to).flatMap((m) => markerDecorations(m, fs.numbers, selFrom, selTo)));
}

/**
 * Decorations after a transaction: all of them again when the numbering changed; otherwise they
 * move along, and only the touched blocks and the markers the old or new selection touches are
 * drawn again.
 */
function applyFootnotes(tr: Transaction, prev: FootnoteState, selFrom: number, selTo: number): FootnoteState {
  const next = tr.docChanged ? updateFootnotes(tr, prev) : { ...prev };
  const all = (fs: FootnoteState) => DecorationSet.create(tr.doc, fs.markers.flatMap((m) => markerDecorations(m, fs.numbers, selFrom, selTo)));
  if (!sameNumbers(prev.numbers, next.numbers)) return { ...next, decorations: all(next), selFrom, selTo };
  let set = tr.docChanged ? prev.decorations.map(tr.mapping, tr.doc) : prev.decorations;
  if (tr.docChanged) for (const [from, to] of touchedRanges(tr)) set = replaceMarkers(set, tr.doc, next, from, to, selFrom, selTo);
  const oldFrom = tr.mapping.map(prev.selFrom, -1);
  const oldTo = tr.mapping.map(prev.selTo, 1);
  if (oldFrom !== selFrom || oldTo !== selTo) {
    for (const [from, to] of [[oldFrom, oldTo], [selFrom, selTo]] as const) {
      for (const m of markersIn(next.markers, from, to)) set = replaceMarkers(set, tr.doc, next, m.from, m.to, selFrom, selTo);
    }
  }
  return { ...next, decorations: set, selFrom, selTo };
}

export const footnoteViewKey = new PluginKey<FootnoteState>('footnoteView');

/** The text of the definition of id (its first one): from its marker to the next hard break. */
export function footnoteText(doc: PmNode, markers: readonly Marker[], id: string): string | null {
  const def = markers.find((m) => m.def && m.id === id);
  if (!def) return null;
  const $at = doc.resolve(def.to);
  const block = $at.parent;
  let text = '';
  let done = false;
  block.forEach((child, offset) => {
    if (done) return;
    const start = $at.start() + offset;
    if (child.type.name === 'hardBreak' && start >= def.to) {
      done = true;
      return;
    }
    if (!child.isText) return;
    const t = child.text ?? '';
    const from = Math.max(0, def.to - start);
    if (from < t.length) text += t.slice(from);
  });
  return text.trim();
}

/**
 * Where a Ctrl/Cmd-click on the marker at pos goes: from a reference to the end of its
 * definition's marker, from a definition to the end of its first reference. Null when pos is on
 * no marker or the other end is missing.
 */
export function footnoteTarget(state: EditorState, pos: number): number | null {
  const fs = footnoteViewKey.getState(state);
  if (!fs) return null;
  const here = markersIn(fs.markers, pos, pos).find((m) => m.from <= pos && pos <= m.to);
  if (!here) return null;
  const other = fs.markers.find((m) => m.id === here.id && m.def !== here.def);
  return other ? other.to : null;
}

function jumpTo(view: EditorView, pos: number): void {
  const tr = view.state.tr.setSelection(TextSelection.create(view.state.doc, pos));
  view.dispatch(tr.scrollIntoView());
  view.focus();
}

/** The position of the marker a number widget stands for, or of the text under the pointer. */
function eventPos(view: EditorView, event: MouseEvent): number | null {
  const target = event.target instanceof Element ? event.target.closest('.footnote-num, .footnote-def') : null;
  if (target && view.dom.contains(target)) return view.posAtDOM(target, 0);
  return view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos ?? null;
}

const TIP_GAP = 6;
const TIP_MARGIN = 8;

/** Places the tip above the reference, or below when there is no room, inside the window. */
export function placeTip(ref: DOMRect, tip: { width: number; height: number }, win: { width: number; height: number }): { left: number; top: number } {
  const above = ref.top - TIP_GAP - tip.height;
  const top = above >= TIP_MARGIN ? above : Math.min(ref.bottom + TIP_GAP, win.height - TIP_MARGIN - tip.height);
  const left = Math.min(Math.max(TIP_MARGIN, ref.left + ref.width / 2 - tip.width / 2), win.width - TIP_MARGIN - tip.width);
  return { left: Math.max(TIP_MARGIN, left), top: Math.max(TIP_MARGIN, top) };
}

/** The tooltip showing a reference's definition while the pointer is over its number. */
function tipView(view: EditorView) {
  let tip: HTMLElement | null = null;
  let over: Element | null = null;
  const hide = () => {
    tip?.remove();
    tip = null;
    over = null;
  };
  const show = (el: Element) => {
    const fs = footnoteViewKey.getState(view.state);
    const pos = view.posAtDOM(el, 0);
    const ref = fs ? markersIn(fs.markers, pos, pos).find((m) => !m.def && m.from === pos) : undefined;
    const text = ref && fs ? footnoteText(view.state.doc, fs.markers, ref.id) : null;
    if (!text) return;
    hide();
    over = el;
    const node = document.createElement('div');
    node.className = 'footnote-tip';
    node.setAttribute('role', 'tooltip');
    node.textContent = text;
    document.body.append(node);
    const box = node.getBoundingClientRect();
    const at = placeTip(el.getBoundingClientRect(), box, { width: window.innerWidth, height: window.innerHeight });
    node.style.left = `${String(at.left)}px`;
    node.style.top = `${String(at.top)}px`;
    node.dataset.shown = 'true';
    tip = node;
  };
  const onOver = (e: MouseEvent) => {
    const el = e.target instanceof Element ? e.target.closest('.footnote-num') : null;
    if (el === over) return;
    if (el) show(el);
    else hide();
  };
  view.dom.addEventListener('mouseover', onOver);
  view.dom.addEventListener('mouseleave', hide);
  return {
    update: (_view: EditorView, prevState: EditorState) => {
      if (view.state.doc !== prevState.doc) hide();
    },
    destroy: () => {
      hide();
      view.dom.removeEventListener('mouseover', onOver);
      view.dom.removeEventListener('mouseleave', hide);
    },
  };
}

export const FootnoteView = Extension.create({
  name: 'footnoteView',
  markdownTokenizer: {
    name: 'footnoteDefinition',
    level: 'block',
    start: (src: string) => startInParagraph(src, /^\[\^/m),
    tokenize(src, _tokens, lexer) {
      const m = /^\[\^[^\s\]^]+\]:[^\n]*(?:\n(?![ \t]*\n)[^\n]*)*(?:\n|$)/.exec(src);
      if (!m) return undefined;
      const text = m[0].replace(/\n$/, '');
      return { type: 'footnoteDefinition', raw: m[0], text, tokens: lexer.inlineTokens(text) };
    },
  },
  // Read as the paragraph it is. A token of its own: one typed "paragraph" right after a line
  // of text would be taken by the reader as the continuation of that text, and the text lost.
  markdownTokenName: 'footnoteDefinition',
  parseMarkdown: (token, h) => h.parseChildren([{ ...token, type: 'paragraph' }]),
  addProseMirrorPlugins() {
    return [
      new Plugin<FootnoteState>({
        key: footnoteViewKey,
        state: {
          init: (_config, state) => {
            const fs = withNumbers(footnoteMarkers(state.doc));
            const { from, to } = state.selection;
            const decorations = DecorationSet.create(state.doc, fs.markers.flatMap((m) => markerDecorations(m, fs.numbers, from, to)));
            return { ...fs, decorations, selFrom: from, selTo: to };
          },
          apply: (tr, value, _old, state) =>
            tr.docChanged || tr.selectionSet ? applyFootnotes(tr, value, state.selection.from, state.selection.to) : value,
        },
        view: tipView,
        props: {
          decorations: (state) => footnoteViewKey.getState(state)?.decorations ?? null,
          handleDOMEvents: {
            // Ctrl- or Cmd-click jumps between a reference and its definition.
            mousedown: (view, event) => {
              if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
              const pos = eventPos(view, event);
              const target = pos === null ? null : footnoteTarget(view.state, pos);
              if (target === null) return false;
              event.preventDefault();
              jumpTo(view, target);
              return true;
            },
          },
        },
      }),
    ];
  },
});
