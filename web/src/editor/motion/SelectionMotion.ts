// The drawn selection: one strip per line of the selection, whose edges spring to each new shape.
// A selection it cannot measure cheaply (beyond 40,000 positions or 800 text nodes), one that is
// not text, or a user who prefers reduced motion gets the native selection.
import { AllSelection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { followStep, maxStep, prefersReducedMotion, type Follow } from './springs';

export interface LineBox {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

interface Rect extends LineBox {
  lineHeight: number;
}

const maxPositions = 40_000;
const maxTextNodes = 800;
const period = 0.16;

/** Rectangles of one visual line merged; each line at least its line height tall; no overlaps. */
export function lineBoxes(rects: readonly Rect[]): LineBox[] {
  const sorted = [...rects].sort((a, b) => a.top - b.top || a.left - b.left);
  const lines: Rect[] = [];
  for (const r of sorted) {
    const last = lines.at(-1);
    if (last) {
      const overlap = Math.min(last.bottom, r.bottom) - Math.max(last.top, r.top);
      if (overlap > Math.min(last.bottom - last.top, r.bottom - r.top) / 2) {
        last.top = Math.min(last.top, r.top);
        last.bottom = Math.max(last.bottom, r.bottom);
        last.left = Math.min(last.left, r.left);
        last.right = Math.max(last.right, r.right);
        last.lineHeight = Math.max(last.lineHeight, r.lineHeight);
        continue;
      }
    }
    lines.push({ ...r });
  }
  const out: LineBox[] = lines.map((l) => {
    const height = l.bottom - l.top;
    if (height >= l.lineHeight) return { top: l.top, bottom: l.bottom, left: l.left, right: l.right };
    const middle = (l.top + l.bottom) / 2;
    return { top: middle - l.lineHeight / 2, bottom: middle + l.lineHeight / 2, left: l.left, right: l.right };
  });
  for (let i = 1; i < out.length; i += 1) {
    const prev = out[i - 1];
    const box = out[i];
    if (prev && box && box.top < prev.bottom) {
      const middle = (box.top + prev.bottom) / 2;
      prev.bottom = middle;
      box.top = middle;
    }
  }
  return out;
}

function lineHeightOf(el: Element | null): number {
  if (!el) return 0;
  const style = getComputedStyle(el);
  const line = parseFloat(style.lineHeight);
  if (Number.isFinite(line)) return line;
  const size = parseFloat(style.fontSize);
  return Number.isFinite(size) ? size * 1.2 : 0;
}

type Edges = Record<'top' | 'bottom' | 'left' | 'right', Follow>;

interface Strip {
  el: HTMLElement;
  edges: Edges;
  target: LineBox;
  leaving: boolean;
}

const edgesAt = (box: LineBox): Edges => ({
  top: { value: box.top, velocity: 0 },
  bottom: { value: box.bottom, velocity: 0 },
  left: { value: box.left, velocity: 0 },
  right: { value: box.right, velocity: 0 },
});

export class SelectionMotion {
  private readonly layer: HTMLElement;
  private strips: Strip[] = [];
  private frame: number | null = null;
  private last = 0;
  private lastDoc: unknown = null;
  private readonly resize: ResizeObserver;

  constructor(
    private readonly view: EditorView,
    private readonly overlay: HTMLElement,
  ) {
    this.layer = document.createElement('div');
    this.layer.className = 'selection-motion';
    this.layer.setAttribute('aria-hidden', 'true');
    overlay.append(this.layer);
    this.resize = new ResizeObserver(() => {
      this.sync(true);
    });
    this.resize.observe(view.dom);
    view.dom.addEventListener('scroll', this.onScroll, true);
  }

  private readonly onScroll = () => {
    this.sync(true);
  };

  /** The line boxes of the selection in the overlay's coordinates; null when it is not drawn. */
  private measure(): LineBox[] | null {
    const { selection } = this.view.state;
    if (!(selection instanceof TextSelection) && !(selection instanceof AllSelection)) return null;
    if (selection.to - selection.from > maxPositions || prefersReducedMotion()) return null;
    let range: Range;
    try {
      const start = this.view.domAtPos(selection.from);
      const end = this.view.domAtPos(selection.to);
      range = document.createRange();
      range.setStart(start.node, start.offset);
      range.setEnd(end.node, end.offset);
    } catch {
      return null;
    }
    const origin = this.overlay.getBoundingClientRect();
    const root = range.commonAncestorContainer;
    const walker = document.createTreeWalker(root.nodeType === Node.TEXT_NODE ? (root.parentNode ?? root) : root, NodeFilter.SHOW_TEXT);
    const rects: Rect[] = [];
    let count = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!range.intersectsNode(node)) continue;
      count += 1;
      if (count > maxTextNodes) return null;
      const part = document.createRange();
      part.selectNodeContents(node);
      if (node === range.startContainer) part.setStart(node, range.startOffset);
      if (node === range.endContainer) part.setEnd(node, range.endOffset);
      const parent = node.parentElement;
      const clip = parent?.closest('pre, .tableWrapper')?.getBoundingClientRect() ?? null;
      const lineHeight = lineHeightOf(parent);
      for (const r of part.getClientRects()) {
        const left = Math.max(r.left, clip?.left ?? -Infinity);
        const right = Math.min(r.right, clip?.right ?? Infinity);
        if (right - left < 0.5 || r.height < 0.5) continue;
        rects.push({ top: r.top - origin.top, bottom: r.bottom - origin.top, left: left - origin.left, right: right - origin.left, lineHeight });
      }
    }
    return lineBoxes(rects);
  }

  sync(snap = false): void {
    const { state } = this.view;
    const docChanged = this.lastDoc !== null && this.lastDoc !== state.doc;
    this.lastDoc = state.doc;
    if (state.selection.empty || !this.view.hasFocus()) {
      // Typing comes here on every keystroke: nothing is written that is already so (a write of
      // the editor's class, even of the same value, is a change its view reads back).
      if (this.layer.dataset.visible !== 'false') this.layer.dataset.visible = 'false';
      this.view.dom.classList.toggle('selection-drawn', false);
      if (docChanged && this.strips.length > 0) {
        this.layer.dataset.instant = 'true';
        this.clear();
        requestAnimationFrame(() => {
          delete this.layer.dataset.instant;
        });
      }
      return;
    }
    const boxes = this.measure();
    if (!boxes) {
      this.clear();
      this.layer.dataset.visible = 'false';
      this.view.dom.classList.toggle('selection-drawn', false);
      return;
    }
    this.view.dom.classList.toggle('selection-drawn', true);
    this.layer.dataset.visible = 'true';
    const live = this.strips.filter((s) => !s.leaving);
    if (snap || live.length === 0) {
      this.clear();
      this.strips = boxes.map((box) => this.strip(box, box));
      this.strips.forEach((s) => {
        this.place(s);
      });
      return;
    }
    const taken = new Set<Strip>();
    const next: Strip[] = [];
    for (const box of boxes) {
      const same = live.find((s) => !taken.has(s) && Math.abs(s.target.top - box.top) <= 2 && Math.abs(s.target.bottom - box.bottom) <= 2);
      if (same) {
        taken.add(same);
        same.target = box;
        next.push(same);
        continue;
      }
      const middle = (box.top + box.bottom) / 2;
      const nearest = live.reduce<Strip | null>((best, s) => {
        const d = Math.abs((s.target.top + s.target.bottom) / 2 - middle);
        return best === null || d < Math.abs((best.target.top + best.target.bottom) / 2 - middle) ? s : best;
      }, null);
      const from = nearest
        ? { top: nearest.edges.top.value, bottom: nearest.edges.bottom.value, left: nearest.edges.left.value, right: nearest.edges.right.value }
        : box;
      next.push(this.strip(from, box));
    }
    for (const s of live) {
      if (taken.has(s)) continue;
      const middle = (s.target.top + s.target.bottom) / 2;
      const nearest = boxes.reduce<LineBox | null>((best, b) => {
        const d = Math.abs((b.top + b.bottom) / 2 - middle);
        return best === null || d < Math.abs((best.top + best.bottom) / 2 - middle) ? b : best;
      }, null);
      if (nearest) {
        const edge = middle < nearest.top ? nearest.top : nearest.bottom;
        s.target = { top: edge, bottom: edge, left: nearest.left, right: nearest.right };
      }
      s.leaving = true;
      s.el.dataset.leaving = 'true';
      next.push(s);
    }
    this.strips = [...next, ...this.strips.filter((s) => s.leaving && !next.includes(s))];
    this.start();
  }

  private strip(from: LineBox, target: LineBox): Strip {
    const el = document.createElement('div');
    this.layer.append(el);
    return { el, edges: edgesAt(from), target, leaving: false };
  }

  private place(s: Strip): void {
    const { top, bottom, left, right } = s.edges;
    s.el.style.transform = `translate(${left.value.toFixed(2)}px, ${top.value.toFixed(2)}px)`;
    s.el.style.width = `${Math.max(0, right.value - left.value).toFixed(2)}px`;
    s.el.style.height = `${Math.max(0, bottom.value - top.value).toFixed(2)}px`;
  }

  private start(): void {
    if (this.frame !== null) return;
    this.last = performance.now();
    const step = (now: number) => {
      const dt = Math.min(maxStep, Math.max(0, (now - this.last) / 1000));
      this.last = now;
      let moving = false;
      for (const s of this.strips) {
        let settled = true;
        for (const side of ['top', 'bottom', 'left', 'right'] as const) {
          const next = followStep(s.edges[side], s.target[side], period, dt);
          s.edges[side] = { value: next.value, velocity: next.velocity };
          settled &&= next.settled;
        }
        this.place(s);
        if (settled && s.leaving) s.el.remove();
        if (!settled) moving = true;
      }
      this.strips = this.strips.filter((s) => s.el.isConnected);
      this.frame = moving ? requestAnimationFrame(step) : null;
    };
    this.frame = requestAnimationFrame(step);
  }

  private clear(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    for (const s of this.strips) s.el.remove();
    this.strips = [];
  }

  destroy(): void {
    this.clear();
    this.resize.disconnect();
    this.view.dom.removeEventListener('scroll', this.onScroll, true);
    this.view.dom.classList.remove('selection-drawn');
    this.layer.remove();
  }
}
