// Typewriter scrolling and paragraph focus. With "dim" the caret's top-level block is marked
// "tw-current" and its innermost list item "tw-current-item" (the theme dims the rest); with
// "center" the page scrolls, while the user types, to keep the caret's line in its middle.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { smoothScrollTo } from './smoothScroll';

export interface TypewriterState {
  center: boolean;
  dim: boolean;
}

export const typewriterKey = new PluginKey<TypewriterState>('typewriter');

/** The marks of the caret's block and list item. Only these two nodes, never a walk of the note. */
export function currentBlockDecorations(state: EditorState): DecorationSet {
  const { doc, selection } = state;
  const $from = selection.$from;
  const decos: Decoration[] = [];
  if ($from.depth === 0) {
    const after = doc.childAfter($from.pos);
    if (after.node) decos.push(Decoration.node(after.offset, after.offset + after.node.nodeSize, { class: 'tw-current' }));
    return DecorationSet.create(doc, decos);
  }
  const top = $from.before(1);
  decos.push(Decoration.node(top, top + $from.node(1).nodeSize, { class: 'tw-current' }));
  for (let d = $from.depth; d > 1; d -= 1) {
    const name = $from.node(d).type.name;
    if (name === 'listItem' || name === 'taskItem') {
      const pos = $from.before(d);
      decos.push(Decoration.node(pos, pos + $from.node(d).nodeSize, { class: 'tw-current-item' }));
      break;
    }
  }
  return DecorationSet.create(doc, decos);
}

/** Scrolls the page so that the caret's vertical middle is the page's middle. */
export function centerCaret(view: EditorView): void {
  const page = view.dom.closest<HTMLElement>('.page-scroll');
  if (!page) return;
  let caret: { top: number; bottom: number };
  try {
    caret = view.coordsAtPos(view.state.selection.head);
  } catch {
    return;
  }
  const box = page.getBoundingClientRect();
  const target = page.scrollTop + (caret.top + caret.bottom) / 2 - (box.top + box.height / 2);
  smoothScrollTo(page, Math.max(0, target), 0.18);
}

export const Typewriter = Extension.create({
  name: 'typewriter',
  addProseMirrorPlugins() {
    let typing = false;
    return [
      new Plugin<TypewriterState>({
        key: typewriterKey,
        state: {
          init: () => ({ center: false, dim: false }),
          apply: (tr, prev) => {
            const message = tr.getMeta(typewriterKey) as TypewriterState | undefined;
            if (!message || (message.center === prev.center && message.dim === prev.dim)) return prev;
            return { center: message.center, dim: message.dim };
          },
        },
        props: {
          decorations: (state) => (typewriterKey.getState(state)?.dim ? currentBlockDecorations(state) : null),
          handleDOMEvents: {
            keydown: () => {
              typing = true;
              return false;
            },
            mousedown: () => {
              typing = false;
              return false;
            },
          },
        },
        view: () => ({
          update: (view, prev) => {
            const now = typewriterKey.getState(view.state);
            const before = typewriterKey.getState(prev);
            if (!now?.center) return;
            const switchedOn = !before?.center;
            const moved = view.state.doc !== prev.doc || !view.state.selection.eq(prev.selection);
            if (switchedOn || (moved && typing)) centerCaret(view);
          },
        }),
      }),
    ];
  },
});
