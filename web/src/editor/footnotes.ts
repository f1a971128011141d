// Footnotes: "[^id]" references and "[^id]: text" definitions stay plain text in the note; the
// editor numbers them in order of first appearance and draws the numbers. A definition block is
// read as an ordinary paragraph so it is written back unchanged.
import { Extension, type Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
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
}

/** Numbers in order of first appearance: references first, then definitions. */
function markerNumbers(markers: readonly Marker[]): Map<string, number> {
  const numbers = new Map<string, number>();
  for (const m of markers) if (!m.def && !numbers.has(m.id)) numbers.set(m.id, numbers.size + 1);
  for (const m of markers) if (m.def && !numbers.has(m.id)) numbers.set(m.id, numbers.size + 1);
  return numbers;
}

const withNumbers = (markers: Marker[]): FootnoteState => ({ markers, numbers: markerNumbers(markers) });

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
  return withNumbers(markers);
}

/** The markers drawn for the selection: raw where it touches them, numbers elsewhere. */
function footnoteDecorations(doc: PmNode, fs: FootnoteState, selFrom: number, selTo: number): DecorationSet {
  const decos = fs.markers.map((m) => {
    const raw = selFrom <= m.to && selTo >= m.from;
    const n = String(fs.numbers.get(m.id) ?? 0);
    return m.def
      ? Decoration.inline(m.from, m.to, { class: raw ? 'footnote-raw' : 'footnote-hidden footnote-def', 'data-footnote': `${n}.` })
      : Decoration.inline(m.from, m.to, { class: raw ? 'footnote-raw' : 'footnote-hidden footnote-num', 'data-footnote': n });
  });
  return DecorationSet.create(doc, decos);
}

export const footnoteViewKey = new PluginKey<FootnoteState>('footnoteView');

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
        // Markers and numbers follow each change, not every caret move.
        state: {
          init: (_config, state) => withNumbers(footnoteMarkers(state.doc)),
          apply: (tr, value) => (tr.docChanged ? updateFootnotes(tr, value) : value),
        },
        props: {
          decorations: (state) => {
            const fs = footnoteViewKey.getState(state);
            return fs ? footnoteDecorations(state.doc, fs, state.selection.from, state.selection.to) : null;
          },
        },
      }),
    ];
  },
});
