// Callouts: a blockquote whose first paragraph starts "[!type]" is drawn as a callout of one of
// five kinds, with a label before the marker; the note keeps a plain blockquote.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { uiText } from '../text';
import { touchedRanges } from './decorations';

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

interface Callout {
  pos: number;
  size: number;
  type: string;
  /** Length of the "[!type]" marker, and where the title ends, from the text start. */
  markerLength: number;
  titleLength: number;
}

function readCallout(node: PmNode, pos: number): Callout | null {
  if (node.type.name !== 'blockquote') return null;
  const first = node.firstChild;
  if (first?.type.name !== 'paragraph') return null;
  const m = CALLOUT_MARKER.exec(first.textContent);
  if (!m) return null;
  let titleLength = first.content.size;
  first.forEach((child, offset) => {
    if (child.type.name === 'hardBreak' && offset < titleLength) titleLength = offset;
  });
  return { pos, size: node.nodeSize, type: m[1] ?? 'note', markerLength: m[0].length, titleLength };
}

function calloutsIn(doc: PmNode, from: number, to: number): Callout[] {
  const out: Callout[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    const c = readCallout(node, pos);
    if (c) out.push(c);
    return !node.isTextblock;
  });
  return out;
}

/** Callouts after a change: untouched ones move along, touched blockquotes are read again. */
function updateCallouts(tr: Transaction, prev: Callout[]): Callout[] {
  const ranges = touchedRanges(tr).map(([from, to]): [number, number] => {
    // Widen each range to the outermost blockquote around it, whose first line may have changed.
    let start = from;
    let end = to;
    for (const $p of [tr.doc.resolve(from), tr.doc.resolve(to)]) {
      for (let d = $p.depth; d > 0; d--) {
        if ($p.node(d).type.name !== 'blockquote') continue;
        start = Math.min(start, $p.before(d));
        end = Math.max(end, $p.after(d));
      }
    }
    return [start, end];
  });
  const kept: Callout[] = [];
  for (const c of prev) {
    const start = tr.mapping.mapResult(c.pos, 1);
    const end = tr.mapping.mapResult(c.pos + c.size, -1);
    if (start.deleted || end.deleted) continue;
    // A change that only touches a quote from outside leaves it as it is.
    if (ranges.some(([from, to]) => start.pos < to && end.pos > from)) continue;
    kept.push({ ...c, pos: start.pos });
  }
  const seen = new Set(kept.map((c) => c.pos));
  for (const [from, to] of ranges) {
    for (const c of calloutsIn(tr.doc, from, to)) {
      if (!seen.has(c.pos)) {
        seen.add(c.pos);
        kept.push(c);
      }
    }
  }
  return kept;
}

function calloutDecorations(doc: PmNode, callouts: readonly Callout[], selFrom: number, selTo: number): DecorationSet {
  const decos: Decoration[] = [];
  for (const c of callouts) {
    const kind = calloutKind(c.type);
    decos.push(Decoration.node(c.pos, c.pos + c.size, { class: 'callout', 'data-callout': kind }));
    const start = c.pos + 2;
    const end = start + c.markerLength;
    const type = c.type;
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
    const titleEnd = start + c.titleLength;
    if (titleEnd > end) decos.push(Decoration.inline(end, titleEnd, { class: 'callout-title' }));
  }
  return DecorationSet.create(doc, decos);
}

export const calloutViewKey = new PluginKey<Callout[]>('calloutView');

export const CalloutView = Extension.create({
  name: 'calloutView',
  addProseMirrorPlugins() {
    return [
      new Plugin<Callout[]>({
        key: calloutViewKey,
        state: {
          init: (_config, state) => calloutsIn(state.doc, 0, state.doc.content.size),
          apply: (tr, callouts) => (tr.docChanged ? updateCallouts(tr, callouts) : callouts),
        },
        props: {
          decorations: (state) =>
            calloutDecorations(state.doc, calloutViewKey.getState(state) ?? [], state.selection.from, state.selection.to),
        },
      }),
    ];
  },
});
