// Editing behaviour the note pane drives or the editor adds: wiki links typed or pasted, broken note
// links, change marks, the slash-trigger highlight, block moves and the empty-line "+" mark.
import { Extension, InputRule } from '@tiptap/core';
import { Slice, type Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { decodeNoteHref, wikiLinkMarkdown } from './links';
import { prepareBody } from './markdown';

export const brokenLinksKey = new PluginKey<BrokenState>('brokenLinks');
export const changeMarksKey = new PluginKey<DecorationSet>('changeMarks');
export const slashHighlightKey = new PluginKey<{ from: number; to: number } | null>('slashHighlight');

/** "]]" closing a typed wiki link replaces it by the link and a space. */
export const WikiLink = Extension.create<{ notes: () => readonly string[] }>({
  name: 'wikiLink',
  addOptions() {
    return { notes: () => [] };
  },
  addProseMirrorPlugins() {
    const editor = this.editor;
    const notes = () => this.options.notes();
    return [
      new Plugin({
        key: new PluginKey('wikiLink'),
        props: {
          // Pasted plain text is a note body too: wiki links converted, then read as Markdown.
          // Inside code it stays the text it is.
          clipboardTextParser: (text, $context) => {
            if ($context.parent.type.spec.code || !editor.markdown) return null as unknown as Slice;
            const json = editor.markdown.parse(prepareBody(text, notes()));
            const doc = editor.schema.nodeFromJSON(json);
            return Slice.maxOpen(doc.content);
          },
        },
      }),
    ];
  },
  addInputRules() {
    return [
      new InputRule({
        find: /\[\[([^[\]|]+)(?:\|([^[\]]*))?\]\]$/,
        handler: ({ range, match, chain }) => {
          const md = wikiLinkMarkdown(match[1] ?? '', match[2], this.options.notes());
          const m = /^\[(.*)\]\((.*)\)$/.exec(md);
          if (!m) return;
          chain()
            .deleteRange(range)
            .insertContent([
              { type: 'text', text: m[1] ?? '', marks: [{ type: 'link', attrs: { href: m[2] ?? '' } }] },
              { type: 'text', text: ' ' },
            ])
            .run();
        },
      }),
    ];
  },
});

function brokenIn(doc: PmNode, from: number, to: number, rels: Set<string>): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isText) return true;
    const link = node.marks.find((m) => m.type.name === 'link');
    const href = typeof link?.attrs.href === 'string' ? link.attrs.href : '';
    const rel = link ? decodeNoteHref(href) : null;
    if (rel && !rels.has(rel.toLowerCase())) decos.push(Decoration.inline(pos, pos + node.nodeSize, { class: 'link-broken' }));
    return false;
  });
  return decos;
}

/** The text blocks a transaction touched, as ranges of the new document. */
export function touchedRanges(tr: Transaction): Array<[number, number]> {
  const maps = tr.mapping.maps;
  const size = tr.doc.content.size;
  const out: Array<[number, number]> = [];
  const add = (from: number, to: number, after: number) => {
    for (let j = after; j < maps.length; j++) {
      from = maps[j]?.map(from, -1) ?? from;
      to = maps[j]?.map(to, 1) ?? to;
    }
    const $from = tr.doc.resolve(Math.min(from, size));
    const $to = tr.doc.resolve(Math.min(Math.max(to, from), size));
    out.push([$from.parent.isTextblock ? $from.start() : $from.pos, $to.parent.isTextblock ? $to.end() : $to.pos]);
  };
  tr.steps.forEach((step, i) => {
    maps[i]?.forEach((_oldStart, _oldEnd, newStart, newEnd) => { add(newStart, newEnd, i + 1); });
    // Mark steps change no positions, so their own range counts.
    const range = step as unknown as { from?: unknown; to?: unknown };
    if (typeof range.from === 'number' && typeof range.to === 'number') add(range.from, range.to, i);
  });
  return out;
}

interface BrokenState {
  rels: Set<string> | null;
  decorations: DecorationSet;
}

/** Broken-link marks after a transaction: all of them for a new set, else only the touched blocks. */
function applyBroken(tr: Transaction, prev: BrokenState): BrokenState {
  const rels = tr.getMeta(brokenLinksKey) as Set<string> | undefined;
  if (rels) return { rels, decorations: DecorationSet.create(tr.doc, brokenIn(tr.doc, 0, tr.doc.content.size, rels)) };
  if (!tr.docChanged || !prev.rels) return prev;
  let decorations = prev.decorations.map(tr.mapping, tr.doc);
  for (const [from, to] of touchedRanges(tr)) {
    decorations = decorations.remove(decorations.find(from, to)).add(tr.doc, brokenIn(tr.doc, from, to, prev.rels));
  }
  return { rels: prev.rels, decorations };
}

/** Note links whose target is not among the vault's notes (rels lower-cased) are drawn broken. */
export const BrokenLinks = Extension.create({
  name: 'brokenLinks',
  addProseMirrorPlugins() {
    return [
      new Plugin<BrokenState>({
        key: brokenLinksKey,
        state: {
          init: () => ({ rels: null, decorations: DecorationSet.empty }),
          apply: (tr, value) => applyBroken(tr, value),
        },
        props: { decorations: (state) => brokenLinksKey.getState(state)?.decorations ?? null },
      }),
    ];
  },
});

export interface ChangeMarkMessage {
  blocks: number[];
  mark: unknown;
  label: string;
}

function changeDecorations(doc: PmNode, msg: ChangeMarkMessage): DecorationSet {
  const listed = new Set(msg.blocks);
  const decos: Decoration[] = [];
  doc.forEach((node, offset, index) => {
    if (!listed.has(index)) return;
    decos.push(Decoration.node(offset, offset + node.nodeSize, { class: 'change-mark' }));
    if (!listed.has(index - 1)) {
      decos.push(
        Decoration.widget(offset, () => {
          const button = document.createElement('button');
          button.type = 'button';
          button.className = 'change-mark-agent';
          button.title = msg.label;
          button.setAttribute('aria-label', msg.label);
          const by = (msg.mark as { by?: string | null } | null)?.by;
          const initial = by ? (/[\p{L}\p{N}]/u.exec(by)?.[0]?.toUpperCase() ?? '?') : null;
          const inner = document.createElement('span');
          inner.className = initial ? 'change-mark-initial' : 'change-mark-dot';
          inner.textContent = initial ?? '';
          button.append(inner);
          button.addEventListener('click', () => window.dispatchEvent(new CustomEvent('tamsel:show-change', { detail: msg.mark })));
          return button;
        }, { side: -1 }),
      );
    }
  });
  return DecorationSet.create(doc, decos);
}

/** Marks of blocks someone else changed: "add" {blocks, mark, label} replaces them, "clear" drops them. */
export const ChangeMarks = Extension.create({
  name: 'changeMarks',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: changeMarksKey,
        state: {
          init: () => DecorationSet.empty,
          apply: (tr, set) => {
            const meta = tr.getMeta(changeMarksKey) as { add?: ChangeMarkMessage; clear?: true } | undefined;
            if (meta?.clear) return DecorationSet.empty;
            if (meta?.add) return changeDecorations(tr.doc, meta.add);
            return set.map(tr.mapping, tr.doc);
          },
        },
        props: { decorations: (state) => changeMarksKey.getState(state) },
      }),
    ];
  },
});

/** The range that opened the slash menu, drawn while it is valid. */
export const SlashHighlight = Extension.create({
  name: 'slashHighlight',
  addProseMirrorPlugins() {
    return [
      new Plugin<{ from: number; to: number } | null>({
        key: slashHighlightKey,
        state: {
          init: () => null,
          apply: (tr, range) => {
            const meta = tr.getMeta(slashHighlightKey) as { from: number; to: number } | null | undefined;
            if (meta !== undefined) return meta;
            if (!range) return null;
            const from = tr.mapping.map(range.from);
            const to = tr.mapping.map(range.to);
            return from < to ? { from, to } : null;
          },
        },
        props: {
          decorations: (state) => {
            const r = slashHighlightKey.getState(state);
            return r ? DecorationSet.create(state.doc, [Decoration.inline(r.from, r.to, { class: 'slash-trigger' })]) : null;
          },
        },
      }),
    ];
  },
});

/** Every empty top-level paragraph is marked, with the caret's one marked too. */
export const BlockPlus = Extension.create({
  name: 'blockPlus',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('blockPlus'),
        props: {
          decorations: (state) => {
            const decos: Decoration[] = [];
            const caret = state.selection.$from;
            state.doc.forEach((node, offset) => {
              if (node.type.name !== 'paragraph' || node.content.size > 0) return;
              const here = caret.depth >= 1 && caret.before(1) === offset;
              decos.push(Decoration.node(offset, offset + node.nodeSize, { class: here ? 'empty-line has-caret' : 'empty-line' }));
            });
            return DecorationSet.create(state.doc, decos);
          },
        },
      }),
    ];
  },
});

/** Alt+Up / Alt+Down swap the list item (or top-level block) around the caret with its sibling. */
export const MoveBlock = Extension.create({
  name: 'moveBlock',
  addKeyboardShortcuts() {
    const move = (dir: -1 | 1) => (): boolean => {
      const { state, view } = this.editor;
      const $from = state.selection.$from;
      let depth = 1;
      for (let d = $from.depth; d > 0; d--) {
        const name = $from.node(d).type.name;
        if (name === 'listItem' || name === 'taskItem') {
          depth = d;
          break;
        }
      }
      if ($from.depth < depth) return false;
      const parent = $from.node(depth - 1);
      const index = $from.index(depth - 1);
      const other = index + dir;
      if (other < 0 || other >= parent.childCount) return true;
      const start = $from.before(depth);
      const node = $from.node(depth);
      const sibling = parent.child(other);
      const offsetInBlock = state.selection.from - start;
      const tr = state.tr;
      if (dir === 1) {
        tr.delete(start, start + node.nodeSize);
        const at = start + sibling.nodeSize;
        tr.insert(at, node);
        tr.setSelection(TextSelection.create(tr.doc, at + offsetInBlock));
      } else {
        const at = start - sibling.nodeSize;
        tr.delete(start, start + node.nodeSize);
        tr.insert(at, node);
        tr.setSelection(TextSelection.create(tr.doc, at + offsetInBlock));
      }
      view.dispatch(tr.scrollIntoView());
      return true;
    };
    return { 'Alt-ArrowUp': move(-1), 'Alt-ArrowDown': move(1) };
  },
});
