// Footnotes: "[^id]" references and "[^id]: text" definitions stay plain text in the note; the
// editor numbers them in order of first appearance and draws the numbers. A definition block is
// read as an ordinary paragraph so it is written back unchanged.
import { Extension, type Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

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

function footnoteDecorations(doc: PmNode, selFrom: number, selTo: number): DecorationSet {
  const numbers = footnoteNumbers(doc);
  const decos: Decoration[] = [];
  doc.descendants((node, pos) => {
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
      if (d?.[1]) {
        const from = at;
        const to = at + d[0].length;
        const raw = selFrom <= to && selTo >= from;
        decos.push(Decoration.inline(from, to, { class: raw ? 'footnote-raw' : 'footnote-hidden footnote-def', 'data-footnote': `${String(numbers.get(d[1]) ?? 0)}.` }));
      }
      for (const m of text.matchAll(REF)) {
        if (d && m.index < d[0].length) continue;
        const from = at + m.index;
        const to = from + m[0].length;
        const raw = selFrom <= to && selTo >= from;
        decos.push(Decoration.inline(from, to, { class: raw ? 'footnote-raw' : 'footnote-hidden footnote-num', 'data-footnote': String(numbers.get(m[1] ?? '') ?? 0) }));
      }
      lineStart = false;
    });
    return false;
  });
  return DecorationSet.create(doc, decos);
}

export const FootnoteView = Extension.create({
  name: 'footnoteView',
  markdownTokenizer: {
    name: 'footnoteDefinition',
    level: 'block',
    start: (src: string) => src.search(/^\[\^/m),
    tokenize(src, _tokens, lexer) {
      const m = /^\[\^[^\s\]^]+\]:[^\n]*(?:\n(?![ \t]*\n)[^\n]*)*(?:\n|$)/.exec(src);
      if (!m) return undefined;
      const text = m[0].replace(/\n$/, '');
      return { type: 'paragraph', raw: m[0], text, tokens: lexer.inlineTokens(text) };
    },
  },
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('footnoteView'),
        props: { decorations: (state) => footnoteDecorations(state.doc, state.selection.from, state.selection.to) },
      }),
    ];
  },
});
