// A block that becomes a heading, or changes level, grows (or shrinks) into its new size instead
// of jumping: its old look is read before the view updates and animated to the new one.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { prefersReducedMotion } from './springs';

interface Look {
  fontSize: string;
  lineHeight: string;
  marginTop: string;
  marginBottom: string;
  fontWeight: string;
  letterSpacing: string;
}

interface Growing {
  pos: number;
  from: Look;
}

const maxPositions = 4000;
const maxBlocks = 3;

const kindOf = (node: PmNode): string => (node.type.name === 'heading' ? `h${String(node.attrs.level)}` : node.type.name);
const bareText = (node: PmNode): string => node.textContent.replace(/^#+ ?/, '');

function lookOf(el: Element): Look {
  const s = getComputedStyle(el);
  return { fontSize: s.fontSize, lineHeight: s.lineHeight, marginTop: s.marginTop, marginBottom: s.marginBottom, fontWeight: s.fontWeight, letterSpacing: s.letterSpacing };
}

/** The text blocks the change turned between paragraph and heading (or between levels), at most three. */
export function changedKinds(tr: Transaction): Array<{ pos: number; oldPos: number }> | null {
  const found: Array<{ pos: number; oldPos: number }> = [];
  let total = 0;
  const ranges: Array<[number, number]> = [];
  tr.mapping.maps.forEach((map, i) => {
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      let from = newStart;
      let to = newEnd;
      for (const later of tr.mapping.maps.slice(i + 1)) {
        from = later.map(from, -1);
        to = later.map(to, 1);
      }
      ranges.push([from, to]);
      total += to - from;
    });
  });
  if (total > maxPositions) return null;
  const invert = tr.mapping.invert();
  const seen = new Set<number>();
  for (const [from, to] of ranges) {
    tr.doc.nodesBetween(Math.max(0, from - 1), Math.min(tr.doc.content.size, to + 1), (node, pos) => {
      if (found.length > maxBlocks) return false;
      if (!node.isTextblock) return true;
      if (seen.has(pos)) return false;
      seen.add(pos);
      const oldPos = invert.map(pos, 1);
      const old = tr.before.nodeAt(oldPos);
      const kinds = new Set(['paragraph', 'heading']);
      if (old?.isTextblock && kinds.has(old.type.name) && kinds.has(node.type.name) && kindOf(old) !== kindOf(node) && bareText(old) === bareText(node)) {
        found.push({ pos, oldPos });
      }
      return false;
    });
  }
  return found.length > maxBlocks ? null : found;
}

const easing = 'cubic-bezier(0.215, 0.61, 0.355, 1)';

export const HeadingGrow = Extension.create({
  name: 'headingGrow',
  addProseMirrorPlugins() {
    let view: EditorView | null = null;
    let pending: Growing[] = [];
    return [
      new Plugin({
        key: new PluginKey('headingGrow'),
        filterTransaction: (tr) => {
          if (!view || !tr.docChanged || tr.getMeta('appendedTransaction') || prefersReducedMotion()) return true;
          const changed = changedKinds(tr);
          if (!changed) return true;
          for (const { pos, oldPos } of changed) {
            const el = view.nodeDOM(oldPos);
            if (el instanceof Element) pending.push({ pos, from: lookOf(el) });
          }
          return true;
        },
        view: (v) => {
          view = v;
          return {
            update: (current) => {
              const grow = pending;
              pending = [];
              for (const { pos, from } of grow) {
                const el = current.nodeDOM(pos);
                if (!(el instanceof HTMLElement) || typeof el.animate !== 'function') continue;
                const to = lookOf(el);
                if (to.fontSize === from.fontSize && to.marginTop === from.marginTop) continue;
                el.animate([{ ...from }, { ...to }], { duration: 200, easing });
              }
            },
            destroy: () => {
              view = null;
            },
          };
        },
      }),
    ];
  },
});
