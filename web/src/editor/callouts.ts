// Callouts: a blockquote whose first paragraph starts "[!type]" is drawn as a callout of one of
// five kinds, with a label before the marker; the note keeps a plain blockquote.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { uiText } from '../text';

export type CalloutKind = 'note' | 'tip' | 'important' | 'warning' | 'caution';

const KINDS: Record<Exclude<CalloutKind, 'note'>, string[]> = {
  tip: ['tip', 'hint', 'success', 'check', 'done'],
  important: ['important', 'question', 'help', 'faq'],
  warning: ['warning', 'attention'],
  caution: ['caution', 'danger', 'error', 'failure', 'fail', 'missing', 'bug'],
};

export function calloutKind(type: string): CalloutKind {
  const t = type.toLowerCase();
  for (const [kind, types] of Object.entries(KINDS)) if (types.includes(t)) return kind as CalloutKind;
  return 'note';
}

const KIND_TEXT: Record<CalloutKind, string> = {
  note: 'callout.note',
  tip: 'callout.tip',
  important: 'callout.important',
  warning: 'callout.warning',
  caution: 'callout.caution',
};

/** The label of a callout: its type capitalised, or the kind's own name when they agree. */
export function calloutName(type: string): string {
  const kind = calloutKind(type);
  const t = type.toLowerCase();
  if (t === kind) return uiText(KIND_TEXT[kind]);
  return t.charAt(0).toUpperCase() + t.slice(1);
}

export const CALLOUT_MARKER = /^\[!([A-Za-z]+)\][-+]?(?=\s|$)/;

function calloutDecorations(doc: PmNode, selFrom: number, selTo: number): DecorationSet {
  const decos: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name !== 'blockquote') return true;
    const first = node.firstChild;
    if (first?.type.name !== 'paragraph') return true;
    const m = CALLOUT_MARKER.exec(first.textContent);
    if (!m) return true;
    const type = m[1] ?? 'note';
    const kind = calloutKind(type);
    decos.push(Decoration.node(pos, pos + node.nodeSize, { class: 'callout', 'data-callout': kind }));
    const start = pos + 2;
    const end = start + m[0].length;
    decos.push(
      Decoration.widget(start, () => {
        const label = document.createElement('span');
        label.className = 'callout-label';
        label.contentEditable = 'false';
        label.textContent = calloutName(type);
        return label;
      }, { side: -1, key: `callout-${kind}-${type}` }),
    );
    const touches = selFrom <= end && selTo >= start;
    decos.push(Decoration.inline(start, end, { class: touches ? 'callout-marker-raw' : 'callout-marker' }));
    let titleEnd = start + first.content.size;
    first.forEach((child, offset) => {
      if (child.type.name === 'hardBreak' && start + offset < titleEnd) titleEnd = start + offset;
    });
    if (titleEnd > end) decos.push(Decoration.inline(end, titleEnd, { class: 'callout-title' }));
    return false;
  });
  return DecorationSet.create(doc, decos);
}

export const CalloutView = Extension.create({
  name: 'calloutView',
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('calloutView'),
        props: {
          decorations: (state) => calloutDecorations(state.doc, state.selection.from, state.selection.to),
        },
      }),
    ];
  },
});
