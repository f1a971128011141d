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

/** The label of a callout: its type with the first letter upper-cased, or the kind's own name when they agree. */
export function calloutName(type: string): string {
  const kind = calloutKind(type);
  if (type.toLowerCase() === kind) return uiText(KIND_TEXT[kind]);
  return type.charAt(0).toUpperCase() + type.slice(1);
}

/** Stroke drawings of the five kinds, in a 24 × 24 box. */
const KIND_ICON: Record<CalloutKind, string> = {
  note: 'M12 3a9 9 0 1 0 0 18a9 9 0 0 0 0-18z M12 8h.01 M11 12h1v4h1',
  tip: 'M3 12h1m8-9v1m8 8h1M5.6 5.6l.7.7m12.1-.7-.7.7M9 16a5 5 0 1 1 6 0a3.5 3.5 0 0 0-1 3a2 2 0 0 1-4 0a3.5 3.5 0 0 0-1-3M9.7 17h4.6',
  important: 'M18 4a3 3 0 0 1 3 3v8a3 3 0 0 1-3 3h-5l-5 3v-3h-2a3 3 0 0 1-3-3v-8a3 3 0 0 1 3-3z M12 8v3 M12 14v.01',
  warning: 'M12 9v4 M10.4 3.6l-8.1 13.5a1.9 1.9 0 0 0 1.6 2.9h16.2a1.9 1.9 0 0 0 1.6-2.9l-8.1-13.5a1.9 1.9 0 0 0-3.2 0z M12 16h.01',
  caution: 'M12 8v4 M12 16h.01 M8.7 3h6.6l.7.3 4.7 4.7.3.7v6.6l-.3.7-4.7 4.7-.7.3h-6.6l-.7-.3-4.7-4.7-.3-.7v-6.6l.3-.7 4.7-4.7z',
};

const SVG_NS = 'http://www.w3.org/2000/svg';

function calloutLabel(kind: CalloutKind, type: string): HTMLElement {
  const label = document.createElement('span');
  label.className = 'callout-label';
  label.contentEditable = 'false';
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('d', KIND_ICON[kind]);
  svg.append(path);
  label.append(svg, calloutName(type));
  return label;
}

export const CALLOUT_MARKER = /^\[!([A-Za-z]+)\][-+]?(?=\s|$)/;

interface Callout {
  pos: number;
  size: number;
  type: string;
  /** Length of the "[!type]" marker, and where the title ends, from the text start. */
  markerLength: number;
  titleLength: number;
  /** Whether the marker is drawn raw (the selection touches it). */
  raw: boolean;
  /** Shared by this callout's decorations, to find them again. */
  owner: object;
}

function readCallout(node: PmNode, pos: number): Callout | null {
  if (node.type.name !== 'blockquote') return null;
  const first = node.firstChild;
  if (first?.type.name !== 'paragraph') return null;
  // A line break right after the marker ("> [!example]" alone on its line) ends it too.
  const m = CALLOUT_MARKER.exec(first.textBetween(0, first.content.size, undefined, '\n'));
  if (!m) return null;
  let titleLength = first.content.size;
  first.forEach((child, offset) => {
    if (child.type.name === 'hardBreak' && offset < titleLength) titleLength = offset;
  });
  return { pos, size: node.nodeSize, type: m[1] ?? 'note', markerLength: m[0].length, titleLength, raw: false, owner: {} };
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

const markerTouched = (c: Callout, selFrom: number, selTo: number): boolean =>
  selFrom <= c.pos + 2 + c.markerLength && selTo >= c.pos + 2;

function decorationsOf(c: Callout): Decoration[] {
  const kind = calloutKind(c.type);
  const spec = { owner: c.owner };
  const start = c.pos + 2;
  const end = start + c.markerLength;
  const decos = [
    Decoration.node(c.pos, c.pos + c.size, { class: 'callout', 'data-callout': kind }, spec),
    Decoration.widget(start, () => calloutLabel(kind, c.type), { side: -1, key: `callout-${kind}-${c.type}`, owner: c.owner }),
    Decoration.inline(start, end, { class: c.raw ? 'callout-marker-raw' : 'callout-marker' }, spec),
  ];
  const titleEnd = start + c.titleLength;
  if (titleEnd > end) decos.push(Decoration.inline(end, titleEnd, { class: 'callout-title' }, spec));
  return decos;
}

interface CalloutState {
  callouts: Callout[];
  decorations: DecorationSet;
}

const ownedBy = (owner: object) => (spec: { owner?: unknown }) => spec.owner === owner;

/**
 * Callouts after a change: untouched ones move along with their decorations, the blockquotes a
 * change touched are read again and only their decorations are made anew; a callout whose marker
 * the selection starts or stops touching gets its marker decoration again.
 */
function applyCallouts(tr: Transaction, prev: CalloutState, selFrom: number, selTo: number): CalloutState {
  let decorations = prev.decorations;
  let callouts = prev.callouts;
  if (tr.docChanged) {
    decorations = decorations.map(tr.mapping, tr.doc);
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
    for (const c of prev.callouts) {
      const start = tr.mapping.mapResult(c.pos, 1);
      const end = tr.mapping.mapResult(c.pos + c.size, -1);
      // A change that only touches a quote from outside leaves it as it is.
      if (!start.deleted && !end.deleted && !ranges.some(([from, to]) => start.pos < to && end.pos > from)) {
        kept.push({ ...c, pos: start.pos });
        continue;
      }
      const from = tr.mapping.map(c.pos, -1);
      const to = tr.mapping.map(c.pos + c.size, 1);
      decorations = decorations.remove(decorations.find(from, to, ownedBy(c.owner)));
    }
    const seen = new Set(kept.map((c) => c.pos));
    const added: Callout[] = [];
    for (const [from, to] of ranges) {
      for (const c of calloutsIn(tr.doc, from, to)) {
        if (seen.has(c.pos)) continue;
        seen.add(c.pos);
        c.raw = markerTouched(c, selFrom, selTo);
        added.push(c);
      }
    }
    decorations = decorations.add(tr.doc, added.flatMap(decorationsOf));
    callouts = [...kept, ...added];
  }
  let changed = callouts !== prev.callouts;
  callouts = callouts.map((c) => {
    const raw = markerTouched(c, selFrom, selTo);
    if (raw === c.raw) return c;
    changed = true;
    decorations = decorations.remove(decorations.find(c.pos, c.pos + c.size, ownedBy(c.owner)));
    const next = { ...c, raw };
    decorations = decorations.add(tr.doc, decorationsOf(next));
    return next;
  });
  return changed || decorations !== prev.decorations ? { callouts, decorations } : prev;
}

export const calloutViewKey = new PluginKey<CalloutState>('calloutView');

export const CalloutView = Extension.create({
  name: 'calloutView',
  addProseMirrorPlugins() {
    return [
      new Plugin<CalloutState>({
        key: calloutViewKey,
        state: {
          init: (_config, state) => {
            const { from, to } = state.selection;
            const callouts = calloutsIn(state.doc, 0, state.doc.content.size).map((c) => ({ ...c, raw: markerTouched(c, from, to) }));
            return { callouts, decorations: DecorationSet.create(state.doc, callouts.flatMap(decorationsOf)) };
          },
          apply: (tr, value, _old, state) =>
            tr.docChanged || tr.selectionSet ? applyCallouts(tr, value, state.selection.from, state.selection.to) : value,
        },
        props: { decorations: (state) => calloutViewKey.getState(state)?.decorations ?? null },
      }),
    ];
  },
});
