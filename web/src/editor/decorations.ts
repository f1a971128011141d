// Editing behaviour the note pane drives or the editor adds: wiki links typed or pasted, broken note
// links, change marks, the slash-trigger highlight, block moves and the empty-line "+" button.
// Every decoration set lives in its plugin's state and is mapped through changes, so a keystroke
// rebuilds only what it touched.
import { Extension, InputRule } from '@tiptap/core';
import { Slice, type Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { agentIconFiles } from '../components/agentIconFiles';
import { agentIconId, agentInitial, colouredAgentIcons } from '../components/agentIcons';
import { uiText } from '../text';
import { decodeNoteHref, wikiLinkMarkdown } from './links';
import { prepareBody } from './markdown';

export const brokenLinksKey = new PluginKey<BrokenState>('brokenLinks');
export const changeMarksKey = new PluginKey<DecorationSet>('changeMarks');
export const slashHighlightKey = new PluginKey<SlashState>('slashHighlight');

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

/** What the change-mark button holds: the agent's brand icon, its initial, or a dot when nobody is named. */
function agentFace(by: string | null | undefined): HTMLElement {
  const id = by ? agentIconId(by) : null;
  if (id !== null) {
    const url = agentIconFiles[id];
    if (colouredAgentIcons.has(id)) {
      const img = document.createElement('img');
      img.src = url;
      img.alt = '';
      img.width = 13;
      img.height = 13;
      img.draggable = false;
      img.setAttribute('aria-hidden', 'true');
      return img;
    }
    // Single-colour icons follow the button's text colour.
    const span = document.createElement('span');
    span.setAttribute('aria-hidden', 'true');
    span.style.cssText = `display:inline-block;width:13px;height:13px;background-color:currentColor;mask:url("${url}") center / contain no-repeat;-webkit-mask:url("${url}") center / contain no-repeat`;
    return span;
  }
  const inner = document.createElement('span');
  inner.setAttribute('aria-hidden', 'true');
  if (by) {
    inner.className = 'change-mark-initial';
    inner.textContent = agentInitial(by);
  } else inner.className = 'change-mark-dot';
  return inner;
}

function changeButton(msg: ChangeMarkMessage): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'change-mark-agent';
  button.contentEditable = 'false';
  button.title = msg.label;
  button.setAttribute('aria-label', msg.label);
  button.append(agentFace((msg.mark as { by?: string | null } | null)?.by));
  button.addEventListener('mousedown', (e) => { e.preventDefault(); });
  button.addEventListener('click', () => window.dispatchEvent(new CustomEvent('tamsel:show-change', { detail: msg.mark })));
  return button;
}

/**
 * The button sits inside the block it marks, which is its positioned anchor. Blocks that hold no
 * text of their own in a plain element (leaves, code and tables, which clip or wrap their content)
 * get a zero-height holder just before them instead.
 */
function holdsButtonInside(node: PmNode): boolean {
  return !node.isLeaf && !node.type.spec.code && node.type.name !== 'table';
}

function changeDecorations(doc: PmNode, msg: ChangeMarkMessage): DecorationSet {
  const listed = new Set(msg.blocks);
  const decos: Decoration[] = [];
  doc.forEach((node, offset, index) => {
    if (!listed.has(index)) return;
    decos.push(Decoration.node(offset, offset + node.nodeSize, { class: 'change-mark' }));
    if (listed.has(index - 1)) return;
    if (holdsButtonInside(node)) {
      decos.push(Decoration.widget(offset + 1, () => changeButton(msg), { side: -1, ignoreSelection: true }));
    } else {
      decos.push(
        Decoration.widget(offset, () => {
          const holder = document.createElement('div');
          holder.className = 'change-mark-holder';
          holder.contentEditable = 'false';
          holder.append(changeButton(msg));
          return holder;
        }, { side: -1, ignoreSelection: true }),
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
            return tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
          },
        },
        props: { decorations: (state) => changeMarksKey.getState(state) },
      }),
    ];
  },
});

interface SlashState {
  range: { from: number; to: number } | null;
  decorations: DecorationSet;
}

function slashState(doc: PmNode, range: { from: number; to: number } | null): SlashState {
  const valid = range && range.from < range.to && range.to <= doc.content.size ? range : null;
  return {
    range: valid,
    decorations: valid ? DecorationSet.create(doc, [Decoration.inline(valid.from, valid.to, { class: 'slash-trigger' })]) : DecorationSet.empty,
  };
}

/** The range that opened the slash menu, drawn while it is valid. */
export const SlashHighlight = Extension.create({
  name: 'slashHighlight',
  addProseMirrorPlugins() {
    return [
      new Plugin<SlashState>({
        key: slashHighlightKey,
        state: {
          init: () => ({ range: null, decorations: DecorationSet.empty }),
          apply: (tr, prev) => {
            const meta = tr.getMeta(slashHighlightKey) as { from: number; to: number } | null | undefined;
            if (meta !== undefined) return slashState(tr.doc, meta);
            if (!prev.range || !tr.docChanged) return prev;
            const from = tr.mapping.map(prev.range.from);
            const to = tr.mapping.map(prev.range.to);
            return from < to ? { range: { from, to }, decorations: prev.decorations.map(tr.mapping, tr.doc) } : slashState(tr.doc, null);
          },
        },
        props: { decorations: (state) => slashHighlightKey.getState(state)?.decorations ?? null },
      }),
    ];
  },
});

export const blockPlusKey = new PluginKey<BlockPlusState>('blockPlus');

interface BlockPlusState {
  /** The "empty-line" marks and "+" buttons of every empty top-level paragraph, and the caret's mark. */
  decorations: DecorationSet;
  /** Offset of the empty paragraph holding the caret, if any. */
  caret: number | null;
}

const CARET_SPEC = { blockPlusCaret: true };

function plusButton(view: EditorView, getPos: () => number | undefined): HTMLElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'block-plus';
  button.contentEditable = 'false';
  button.textContent = '+';
  const label = uiText('editor.insert');
  button.title = label;
  button.setAttribute('aria-label', label);
  // Pressing keeps the focus in the text; the "/" it types opens the block menu.
  button.addEventListener('mousedown', (e) => { e.preventDefault(); });
  button.addEventListener('click', (e) => {
    e.preventDefault();
    const pos = getPos();
    if (pos === undefined || !view.editable) return;
    const tr = view.state.tr.insertText('/', pos);
    view.dispatch(tr.setSelection(TextSelection.create(tr.doc, pos + 1)));
    view.focus();
  });
  return button;
}

/** The marks of the empty top-level paragraphs between from and to. */
function emptyLinesIn(doc: PmNode, from: number, to: number): Decoration[] {
  const decos: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === 'paragraph' && node.content.size === 0) {
      decos.push(
        Decoration.node(pos, pos + node.nodeSize, { class: 'empty-line' }),
        Decoration.widget(pos + 1, plusButton, { side: -1, key: 'block-plus', ignoreSelection: true }),
      );
    }
    return false;
  });
  return decos;
}

/** Offset of the empty top-level paragraph the caret is in, else null. */
function caretLine(state: EditorState): number | null {
  const $from = state.selection.$from;
  if ($from.depth !== 1 || !state.selection.empty) return null;
  const node = $from.parent;
  return node.type.name === 'paragraph' && node.content.size === 0 ? $from.before(1) : null;
}

/** The decorations lying wholly inside from–to (a plain find also gives those that only touch it). */
export function decorationsWithin(set: DecorationSet, from: number, to: number, predicate?: (spec: never) => boolean): Decoration[] {
  return set.find(from, to, predicate as ((spec: unknown) => boolean) | undefined).filter((d) => d.from >= from && d.to <= to);
}

/** The top-level blocks a transaction touched, as ranges of whole top-level blocks. */
export function touchedTopLevel(tr: Transaction): Array<[number, number]> {
  return touchedRanges(tr).map(([from, to]) => {
    const $from = tr.doc.resolve(from);
    const $to = tr.doc.resolve(to);
    return [$from.depth > 0 ? $from.before(1) : from, $to.depth > 0 ? $to.after(1) : to];
  });
}

function applyBlockPlus(tr: Transaction, prev: BlockPlusState, state: EditorState): BlockPlusState {
  let decorations = prev.decorations;
  let oldCaret = prev.caret;
  if (tr.docChanged) {
    decorations = decorations.map(tr.mapping, tr.doc);
    if (oldCaret !== null) {
      const r = tr.mapping.mapResult(oldCaret, 1);
      oldCaret = r.deleted ? null : r.pos;
    }
    for (const [from, to] of touchedTopLevel(tr)) {
      decorations = decorations.remove(decorationsWithin(decorations, from, to, (tag) => tag !== CARET_SPEC)).add(tr.doc, emptyLinesIn(tr.doc, from, to));
    }
  }
  const caret = caretLine(state);
  if (caret === oldCaret && !tr.docChanged) return prev;
  // The caret's mark is dropped and set again: an edit may have moved or emptied its line.
  if (oldCaret !== null) decorations = decorations.remove(decorations.find(oldCaret, oldCaret + 2, (tag) => tag === CARET_SPEC));
  if (caret !== null) decorations = decorations.add(tr.doc, [Decoration.node(caret, caret + 2, { class: 'has-caret' }, CARET_SPEC)]);
  return { decorations, caret };
}

/**
 * Every empty top-level paragraph is marked "empty-line" and gets a "+" button that types "/";
 * the one holding the caret is also marked "has-caret".
 */
export const BlockPlus = Extension.create({
  name: 'blockPlus',
  addProseMirrorPlugins() {
    return [
      new Plugin<BlockPlusState>({
        key: blockPlusKey,
        state: {
          init: (_config, state) => {
            const base = DecorationSet.create(state.doc, emptyLinesIn(state.doc, 0, state.doc.content.size));
            const caret = caretLine(state);
            return {
              decorations: caret === null ? base : base.add(state.doc, [Decoration.node(caret, caret + 2, { class: 'has-caret' }, CARET_SPEC)]),
              caret,
            };
          },
          apply: (tr, prev, _old, state) => applyBlockPlus(tr, prev, state),
        },
        props: { decorations: (state) => blockPlusKey.getState(state)?.decorations ?? null },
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
