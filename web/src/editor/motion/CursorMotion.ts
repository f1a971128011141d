// The drawn caret: a bar, or a block as wide as the next character when the theme asks for one,
// whose four corners spring to each new place. Corners leading the move arrive last, so a jump
// to another line stretches the caret towards it. While it shows, the native caret is hidden;
// composing text, a selection, a lost focus or an unmeasurable caret bring the native one back.
import type { EditorView } from '@tiptap/pm/view';
import { caretSpringStep, maxStep, type Spring } from './springs';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
  radius: number;
}

/** Corners in the order top-left, top-right, bottom-right, bottom-left, as offsets of the box. */
const cornerOffsets: ReadonlyArray<readonly [number, number]> = [
  [-0.5, -0.5],
  [0.5, -0.5],
  [0.5, 0.5],
  [-0.5, 0.5],
];

export function cornerTargets(box: Box): Array<[number, number]> {
  const cx = box.left + box.width / 2;
  const cy = box.top + box.height / 2;
  return cornerOffsets.map(([ox, oy]) => [cx + ox * box.width, cy + oy * box.height]);
}

/**
 * How long each corner takes for a move of the box's top-left by (dx, dy): a short move along
 * the line settles every corner in 0.04 s; otherwise the corners lying furthest in the direction
 * of the move settle slowest.
 */
export function settleTimes(dx: number, dy: number): number[] {
  if (Math.abs(dx) <= 14 && Math.abs(dy) < 0.5) return [0.04, 0.04, 0.04, 0.04];
  const length = Math.hypot(dx, dy);
  const unit = length < 0.0001 ? [0, 0] : [dx / length, dy / length];
  const ranked = cornerOffsets
    .map(([ox, oy], i) => ({ i, dot: ox * (unit[0] ?? 0) + oy * (unit[1] ?? 0) }))
    .sort((a, b) => b.dot - a.dot);
  const times = [0, 0, 0, 0];
  const byRank = [0.1, 0.065, 0.03, 0.03];
  ranked.forEach(({ i }, rank) => {
    times[i] = byRank[rank] ?? 0.03;
  });
  return times;
}

const fixed = (n: number) => n.toFixed(2);

/** A closed path through the corners with each corner rounded by a quadratic curve. */
export function caretPath(points: ReadonlyArray<readonly [number, number]>, radius: number): string {
  const parts: string[] = [];
  const n = points.length;
  for (let i = 0; i < n; i += 1) {
    const [x, y] = points[i] ?? [0, 0];
    const [px, py] = points[(i + n - 1) % n] ?? [0, 0];
    const [nx, ny] = points[(i + 1) % n] ?? [0, 0];
    const fIn = Math.min(radius / (Math.hypot(px - x, py - y) || 1), 0.5);
    const fOut = Math.min(radius / (Math.hypot(nx - x, ny - y) || 1), 0.5);
    const sx = x + (px - x) * fIn;
    const sy = y + (py - y) * fIn;
    const ex = x + (nx - x) * fOut;
    const ey = y + (ny - y) * fOut;
    parts.push(`${i === 0 ? 'M' : 'L'}${fixed(sx)} ${fixed(sy)}Q${fixed(x)} ${fixed(y)} ${fixed(ex)} ${fixed(ey)}`);
  }
  return `${parts.join('')}Z`;
}

interface Corner {
  target: [number, number];
  springs: [Spring, Spring];
  settle: number;
}

const svgNs = 'http://www.w3.org/2000/svg';

export class CursorMotion {
  private readonly svg: SVGSVGElement;
  private readonly path: SVGPathElement;
  private corners: Corner[] | null = null;
  private box: Box | null = null;
  private head = -1;
  private frame: number | null = null;
  private last = 0;
  private width = 0;
  private readonly resize: ResizeObserver;
  private destroyed = false;

  constructor(
    private readonly view: EditorView,
    private readonly overlay: HTMLElement,
  ) {
    this.svg = document.createElementNS(svgNs, 'svg');
    this.svg.setAttribute('class', 'cursor-motion');
    this.svg.setAttribute('aria-hidden', 'true');
    this.path = document.createElementNS(svgNs, 'path');
    this.svg.append(this.path);
    overlay.append(this.svg);
    this.width = view.dom.getBoundingClientRect().width;
    this.resize = new ResizeObserver(() => {
      const width = this.view.dom.getBoundingClientRect().width;
      if (Math.abs(width - this.width) > 0.5) {
        this.width = width;
        this.sync(true);
      }
    });
    this.resize.observe(view.dom);
    view.dom.addEventListener('compositionstart', this.onCompose);
    view.dom.addEventListener('compositionend', this.onComposeEnd);
    view.dom.addEventListener('blur', this.onBlur);
    void document.fonts.ready.then(() => {
      this.sync(true);
    });
  }

  private readonly onCompose = () => {
    this.hide();
  };

  private readonly onComposeEnd = () => {
    requestAnimationFrame(() => {
      this.sync(true);
    });
  };

  private readonly onBlur = () => {
    this.hide();
    this.stop();
  };

  /** The caret's box in the overlay's coordinates, or null when there is none to draw. */
  private measure(): Box | null {
    const { state } = this.view;
    if (!state.selection.empty || this.view.composing || !this.view.hasFocus()) return null;
    const head = state.selection.head;
    let at: { left: number; top: number; bottom: number };
    try {
      at = this.view.coordsAtPos(head);
    } catch {
      return null;
    }
    const origin = this.overlay.getBoundingClientRect();
    const height = at.bottom - at.top;
    if (![at.left, at.top, at.bottom].every(Number.isFinite) || height <= 1 || height > 240) return null;
    const left = at.left - origin.left;
    const top = at.top - origin.top;
    if (getComputedStyle(this.overlay).getPropertyValue('--caret-block').trim() === '1') {
      let width = Math.round(height * 0.55);
      if (head < state.doc.content.size) {
        try {
          const next = this.view.coordsAtPos(head + 1);
          const dx = next.left - at.left;
          if (Math.abs(next.top - at.top) < height / 2 && dx >= 1 && dx <= height * 2.5) width = dx;
        } catch {
          // The width of a character is guessed from the height.
        }
      }
      return { left, top, width, height, radius: 2 };
    }
    return { left: left - 1, top, width: 2, height, radius: 0 };
  }

  sync(snap = false): void {
    if (this.destroyed) return;
    const box = this.measure();
    if (!box) {
      this.hide();
      return;
    }
    const targets = cornerTargets(box);
    const head = this.view.state.selection.head;
    if (!this.corners || snap || !this.box) {
      this.corners = targets.map((target) => ({ target, springs: [{ offset: 0, velocity: 0 }, { offset: 0, velocity: 0 }], settle: 0.04 }));
    } else if (head !== this.head) {
      const times = settleTimes(box.left - this.box.left, box.top - this.box.top);
      this.corners = this.corners.map((corner, i) => {
        const [x, y] = this.current(corner);
        const target = targets[i] ?? corner.target;
        return {
          target,
          springs: [
            { offset: x - target[0], velocity: corner.springs[0].velocity },
            { offset: y - target[1], velocity: corner.springs[1].velocity },
          ],
          settle: times[i] ?? 0.04,
        };
      });
      this.start();
    } else if (Math.abs(box.left - this.box.left) > 0.01 || Math.abs(box.top - this.box.top) > 0.01 || Math.abs(box.width - this.box.width) > 0.01 || Math.abs(box.height - this.box.height) > 0.01) {
      this.corners = targets.map((target) => ({ target, springs: [{ offset: 0, velocity: 0 }, { offset: 0, velocity: 0 }], settle: 0.04 }));
    }
    this.box = box;
    this.head = head;
    this.show();
    this.draw();
  }

  private current(corner: Corner): [number, number] {
    return [corner.target[0] + corner.springs[0].offset, corner.target[1] + corner.springs[1].offset];
  }

  private draw(): void {
    if (!this.corners || !this.box) return;
    this.path.setAttribute('d', caretPath(this.corners.map((c) => this.current(c)), this.box.radius));
  }

  // Every keystroke shows the caret again: the marks are written only when they change, as a
  // write of the editor's class, even of the same value, is a change of the editor's element
  // that its view reads back after the keystroke.
  private show(): void {
    if (this.svg.dataset.visible !== 'true') this.svg.dataset.visible = 'true';
    this.view.dom.classList.toggle('caret-hidden', true);
  }

  private hide(): void {
    if (this.svg.dataset.visible !== 'false') this.svg.dataset.visible = 'false';
    this.view.dom.classList.toggle('caret-hidden', false);
  }

  private moving(): boolean {
    return this.corners?.some((c) => c.springs[0].offset !== 0 || c.springs[1].offset !== 0) ?? false;
  }

  private start(): void {
    if (this.frame !== null) return;
    this.last = performance.now();
    this.svg.dataset.moving = 'true';
    const step = (now: number) => {
      const dt = Math.min(maxStep, Math.max(0, (now - this.last) / 1000));
      this.last = now;
      this.corners = (this.corners ?? []).map((c) => ({ ...c, springs: [caretSpringStep(c.springs[0], c.settle, dt), caretSpringStep(c.springs[1], c.settle, dt)] }));
      this.draw();
      if (this.moving()) this.frame = requestAnimationFrame(step);
      else {
        this.frame = null;
        this.svg.dataset.moving = 'false';
      }
    };
    this.frame = requestAnimationFrame(step);
  }

  private stop(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.svg.dataset.moving = 'false';
  }

  destroy(): void {
    this.destroyed = true;
    this.stop();
    this.resize.disconnect();
    this.view.dom.removeEventListener('compositionstart', this.onCompose);
    this.view.dom.removeEventListener('compositionend', this.onComposeEnd);
    this.view.dom.removeEventListener('blur', this.onBlur);
    this.view.dom.classList.remove('caret-hidden');
    this.svg.remove();
  }
}
