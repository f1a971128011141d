// The painter both graph views share: it draws a scene (nodes, drawn edges, the view
// transform, what is hovered, focused or matched) on a 2-D canvas in the page's theme
// colours, eases node, edge and label colours towards their targets over time, draws the
// folder hulls of the global graph, and places labels so that none overlaps another. Each
// `paint` says whether an eased value is still moving, so the views ask for frames only then.
// The hot loops index typed arrays and node lists by indices that are in range by
// construction; asserting that costs nothing where a fallback would hide a fault.
/* eslint-disable @typescript-eslint/no-non-null-assertion */
import { paintsOnProcessor } from '../api/shellTransport';
import { clamp, type DrawnEdge, type DrawnNode, type Transform } from './model';

export interface Scene {
  nodes: readonly DrawnNode[];
  /** Indices into `nodes` of each drawn edge's ends. */
  edges: readonly { a: number; b: number; edge: DrawnEdge }[];
  /** Whether a node is painted, hit and labelled. */
  visible: (index: number) => boolean;
  transform: Transform;
  width: number;
  height: number;
  hovered: number;
  focused: number;
  matches: ReadonlySet<number>;
  /** Nodes linked to the hovered one. */
  neighbours: ReadonlySet<number>;
  hulls: boolean;
  /** Nodes always labelled (the local graph's first ring). */
  alwaysLabel?: ReadonlySet<number>;
  /** Changes whenever node positions change; hulls are kept between changes. */
  positions: number;
  /** False for a frame drawn without labels; they fade in from the next frame on. */
  labels?: boolean;
}

type Rgb = [number, number, number];

export interface Theme {
  ink: Rgb;
  muted: Rgb;
  faint: Rgb;
  line: Rgb;
  bg: Rgb;
  sunken: Rgb;
  groups: Rgb[];
  font: string;
}

const colourCache = new Map<string, Rgb>();

/** A colour text of three or six hexadecimal digits after an optional "#"; grey otherwise. */
export function parseColour(text: string): Rgb {
  const cached = colourCache.get(text);
  if (cached) return cached;
  const hex = text.trim().replace(/^#/, '');
  let out: Rgb = [128, 128, 128];
  if (/^[0-9a-f]{3}$/i.test(hex)) out = [0, 1, 2].map((i) => parseInt(hex.charAt(i).repeat(2), 16)) as Rgb;
  else if (/^[0-9a-f]{6}$/i.test(hex)) out = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
  colourCache.set(text, out);
  return out;
}

/** The theme colours as the document's style variables give them now. */
export function readTheme(element: Element = document.documentElement): Theme {
  const style = getComputedStyle(element);
  const read = (name: string, fallback: string) => parseColour(style.getPropertyValue(name).trim() || fallback);
  const groups: Rgb[] = [];
  for (let i = 1; i <= 4; i++) {
    const value = style.getPropertyValue(`--graph-${String(i)}`).trim();
    if (value) groups.push(parseColour(value));
  }
  return {
    ink: read('--ink', '#191919'),
    muted: read('--muted', '#6e6e6a'),
    faint: read('--faint', '#a3a39e'),
    line: read('--line', '#e3e3e0'),
    bg: read('--bg', '#fbfbfa'),
    sunken: read('--sunken', '#e9e9e6'),
    groups,
    font: style.getPropertyValue('--font-sans').trim() || 'system-ui, sans-serif',
  };
}

/** `colour` laid over `bg` at `share`, each channel rounded. */
export function mixOver(colour: Rgb, bg: Rgb, share: number): Rgb {
  return [0, 1, 2].map((i) => Math.round(bg[i]! + (colour[i]! - bg[i]!) * share)) as Rgb;
}

/** The convex hull of points (monotone chain); fewer than three points come back as they are. */
export function convexHull(points: readonly [number, number][]): [number, number][] {
  if (points.length < 3) return [...points];
  const sorted = outsideExtremes(points).sort((p, q) => p[0] - q[0] || p[1] - q[1]);
  const cross = (o: [number, number], a: [number, number], b: [number, number]) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  const lower: [number, number][] = [];
  for (const p of sorted) {
    while (lower.length >= 2 && cross(lower[lower.length - 2]!, lower[lower.length - 1]!, p) <= 0) lower.pop();
    lower.push(p);
  }
  const upper: [number, number][] = [];
  for (let i = sorted.length - 1; i >= 0; i--) {
    const p = sorted[i]!;
    while (upper.length >= 2 && cross(upper[upper.length - 2]!, upper[upper.length - 1]!, p) <= 0) upper.pop();
    upper.push(p);
  }
  lower.pop();
  upper.pop();
  return lower.concat(upper);
}

/** The points not strictly inside the polygon of the points furthest in eight directions
 *  (those inside are inside the hull too), so that a big group's hull sorts a few points. */
function outsideExtremes(points: readonly [number, number][]): [number, number][] {
  if (points.length < 64) return [...points];
  // Furthest along (-1, 0), (-1, -1), (0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1): the
  // order the hull goes round in.
  const directions = [[-1, 0], [-1, -1], [0, -1], [1, -1], [1, 0], [1, 1], [0, 1], [-1, 1]] as const;
  const extremes = directions.map(([dx, dy]) => {
    let best = points[0]!;
    let bestValue = -Infinity;
    for (const p of points) {
      const value = p[0] * dx + p[1] * dy;
      if (value > bestValue) {
        best = p;
        bestValue = value;
      }
    }
    return best;
  });
  const corners = extremes.filter((p, i) => p !== extremes[(i + 1) % extremes.length]);
  if (corners.length < 3) return [...points];
  const n = corners.length;
  return points.filter((p) => {
    for (let i = 0; i < n; i++) {
      const a = corners[i]!;
      const b = corners[(i + 1) % n]!;
      if ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) <= 0) return true;
    }
    return false;
  });
}

/** Boxes placed so far, kept in a grid of 64 px cells so that a box checks only its neighbours. */
export class BoxGrid {
  private cells = new Map<number, [number, number, number, number][]>();
  private static cell = 64;

  private keys(x0: number, y0: number, x1: number, y1: number): number[] {
    const c = BoxGrid.cell;
    const out: number[] = [];
    for (let cx = Math.floor(x0 / c); cx <= Math.floor(x1 / c); cx++) {
      for (let cy = Math.floor(y0 / c); cy <= Math.floor(y1 / c); cy++) out.push(cx * 100003 + cy);
    }
    return out;
  }

  /** Whether the box overlaps one already placed. */
  overlaps(x0: number, y0: number, x1: number, y1: number): boolean {
    return this.hits(this.keys(x0, y0, x1, y1), x0, y0, x1, y1);
  }

  private hits(keys: readonly number[], x0: number, y0: number, x1: number, y1: number): boolean {
    for (const key of keys) {
      for (const b of this.cells.get(key) ?? []) {
        if (x0 < b[2] && x1 > b[0] && y0 < b[3] && y1 > b[1]) return true;
      }
    }
    return false;
  }

  /** Places the box unless it overlaps one already placed; answers whether it was placed. */
  place(x0: number, y0: number, x1: number, y1: number): boolean {
    const keys = this.keys(x0, y0, x1, y1);
    if (this.hits(keys, x0, y0, x1, y1)) return false;
    const box: [number, number, number, number] = [x0, y0, x1, y1];
    for (const key of keys) {
      const list = this.cells.get(key);
      if (list) list.push(box);
      else this.cells.set(key, [box]);
    }
    return true;
  }
}

const labelFont = 11;
/** Lines or discs per path. On an accelerated canvas the web view rasterises a few paths of a
 *  couple of thousand shapes about twice as fast as one path of all of them (measured with
 *  10,000 discs and 18,000 lines). A canvas the processor draws fills paths of a hundred
 *  discs about twice as fast as paths of two thousand (measured with 9,000 discs; 18,000
 *  lines cost the same either way). */
function pathItems(): number {
  return paintsOnProcessor() ? 100 : 2000;
}
const dimmedLabel = 0.12;

/** Eased values: four channels a node or edge (r, g, b, a). */
class Eased {
  values = new Float32Array(0);
  fresh = true;
  size(count: number, channels: number): void {
    if (this.values.length !== count * channels) {
      this.values = new Float32Array(count * channels);
      this.fresh = true;
    }
  }
}

/** The canvas's context with its pixels sized to `width` × `height` at the device pixel
 *  ratio; null for an empty size or without a context. A view sizes its canvas this way as
 *  soon as it knows its size: the web view's first frame with a canvas of a new size is a
 *  slow one (a few hundred milliseconds in a busy window), better spent before there is a
 *  graph to show than after. */
export function canvasContext(canvas: HTMLCanvasElement, width: number, height: number): CanvasRenderingContext2D | null {
  if (width <= 0 || height <= 0) return null;
  // An accelerated canvas is what a real graphics processor draws fastest. Where the web view
  // paints on the processor (its GL would be software), a canvas the processor draws puts a
  // big graph on screen in a fraction of the time, and pans it faster.
  const context = canvas.getContext('2d', paintsOnProcessor() ? { willReadFrequently: true } : undefined);
  if (!context) return null;
  const dpr = window.devicePixelRatio || 1;
  const pw = Math.round(width * dpr);
  const ph = Math.round(height * dpr);
  if (canvas.width !== pw || canvas.height !== ph) {
    canvas.width = pw;
    canvas.height = ph;
  }
  return context;
}

export class GraphPainter {
  private nodeColours = new Eased();
  private edgeColours = new Eased();
  private labels = new Eased();
  private lastFrame = 0;
  private widths = new Map<string, number>();
  private widthFont = '';
  private hullCache: { positions: number; nodes: readonly DrawnNode[]; hulls: HullShape[] } | null = null;
  /** The colour lists of the last frame, kept while their colours have settled (inputs
   *  set) and the inputs stay the same; recomputed every frame while they ease. */
  private edgeLayer: { inputs: Inputs | null; strokes: Bucket[]; arrows: { i: number; vis: number }[] } | null = null;
  private nodeLayer: { inputs: Inputs | null; fills: Bucket[] } | null = null;

  /** Forgets eased values: the next frame starts at its targets. */
  reset(): void {
    this.nodeColours.fresh = true;
    this.edgeColours.fresh = true;
    this.labels.fresh = true;
    this.hullCache = null;
    this.edgeLayer = null;
    this.nodeLayer = null;
  }

  /** Paints the scene; answers whether something still eases (another frame is wanted). */
  paint(canvas: HTMLCanvasElement, scene: Scene, now: number, theme: Theme = readTheme()): boolean {
    const { width, height } = scene;
    const context = canvasContext(canvas, width, height);
    if (!context) return false;
    const dpr = window.devicePixelRatio || 1;
    const dt = this.lastFrame === 0 ? 16 : Math.min(64, now - this.lastFrame);
    this.lastFrame = now;
    const v = dt <= 0 ? 1 : 1 - Math.exp(-dt / 32);
    context.setTransform(dpr, 0, 0, dpr, 0, 0);
    context.clearRect(0, 0, width, height);

    const { nodes, transform: t } = scene;
    const sx = (n: DrawnNode) => n.x * t.k + t.x;
    const sy = (n: DrawnNode) => n.y * t.k + t.y;
    const highlight = scene.hovered >= 0 || scene.matches.size > 0;
    const batch = pathItems();
    let moving = false;

    if (scene.hulls) this.paintHulls(context, scene, theme);

    // ---- Edges ----
    const edgeCount = scene.edges.length;
    this.edgeColours.size(edgeCount, 4);
    const ec = this.edgeColours.values;
    const inputs: Inputs = { nodes, edges: scene.edges, visible: scene.visible, hovered: scene.hovered, focused: scene.focused, matches: scene.matches, neighbours: scene.neighbours, theme: themeKey(theme) };
    if (!this.edgeLayer || !sameInputs(this.edgeLayer.inputs, inputs)) {
      const edgeFresh = this.edgeColours.fresh;
      this.edgeColours.fresh = false;
      const strokes = new Map<number, Bucket>();
      const arrows: { i: number; vis: number }[] = [];
      const lineRed = theme.line[0];
      const span = Math.max(Math.abs(theme.muted[0] - lineRed), 1);
      let edgesMoving = false;
      for (let pass = 0; pass < 2; pass++) {
        for (let i = 0; i < edgeCount; i++) {
          const { a, b, edge } = scene.edges[i]!;
          const touching = a === scene.hovered || b === scene.hovered;
          if ((pass === 1) !== touching) continue;
          if (!scene.visible(a) || !scene.visible(b)) continue;
          const target = touching ? theme.muted : theme.line;
          const alpha = touching ? 1 : (highlight ? 0.4 : 1) * (edge.mutual ? 1 : 0.55);
          edgesMoving = ease(ec, i * 4, target, alpha, v, edgeFresh) || edgesMoving;
          addToBucket(strokes, ec, i, edge.mutual ? 1.25 : 1);
          if (!edge.mutual) {
            const vis = Math.min(1, Math.abs(ec[i * 4]! - lineRed) / span);
            if (vis > 0.02) arrows.push({ i, vis });
          }
        }
      }
      // Settled colours under unchanged inputs stay where they are: the next frames reuse
      // these lists and only move the lines.
      this.edgeLayer = { inputs: edgesMoving ? null : inputs, strokes: [...strokes.values()], arrows };
      moving = edgesMoving || moving;
    }
    for (const { style, width: lineWidth, items } of this.edgeLayer.strokes) {
      context.lineWidth = lineWidth;
      context.strokeStyle = style;
      context.beginPath();
      let inPath = 0;
      for (const i of items) {
        const { a, b } = scene.edges[i]!;
        const ax = sx(nodes[a]!);
        const ay = sy(nodes[a]!);
        const bx = sx(nodes[b]!);
        const by = sy(nodes[b]!);
        if ((ax < 0 && bx < 0) || (ay < 0 && by < 0) || (ax > width && bx > width) || (ay > height && by > height)) continue;
        context.moveTo(ax, ay);
        context.lineTo(bx, by);
        if (++inPath === batch) {
          context.stroke();
          context.beginPath();
          inPath = 0;
        }
      }
      context.stroke();
    }
    for (const { i, vis } of this.edgeLayer.arrows) {
      const { a, b } = scene.edges[i]!;
      const from = nodes[a]!;
      const to = nodes[b]!;
      const dx = sx(to) - sx(from);
      const dy = sy(to) - sy(from);
      const length = Math.hypot(dx, dy);
      if (length < to.r + 14) continue;
      const ux = dx / length;
      const uy = dy / length;
      const tipX = sx(to) - ux * (to.r + 1.5);
      const tipY = sy(to) - uy * (to.r + 1.5);
      const baseX = tipX - ux * 6;
      const baseY = tipY - uy * 6;
      context.beginPath();
      context.moveTo(tipX, tipY);
      context.lineTo(baseX - uy * 3, baseY + ux * 3);
      context.lineTo(baseX + uy * 3, baseY - ux * 3);
      context.closePath();
      context.fillStyle = rgba(ec, i * 4, vis);
      context.fill();
    }

    // ---- Nodes ----
    const count = nodes.length;
    this.nodeColours.size(count, 4);
    const nc = this.nodeColours.values;
    const dimmed = (i: number) =>
      highlight && i !== scene.hovered && !scene.neighbours.has(i) && i !== scene.focused && !scene.matches.has(i);
    if (!this.nodeLayer || !sameInputs(this.nodeLayer.inputs, inputs)) {
      const nodeFresh = this.nodeColours.fresh;
      this.nodeColours.fresh = false;
      const fills = new Map<number, Bucket>();
      let nodesMoving = false;
      for (let i = 0; i < count; i++) {
        if (!scene.visible(i)) continue;
        const node = nodes[i]!;
        let target = theme.muted;
        let alpha = 1;
        if (i === scene.hovered || i === scene.focused) target = theme.ink;
        else if (dimmed(i)) {
          target = theme.faint;
          alpha = 0.35;
        } else if (node.hue !== null && theme.groups[node.hue]) target = theme.groups[node.hue]!;
        else if (node.isolated) target = theme.faint;
        nodesMoving = ease(nc, i * 4, target, alpha, v, nodeFresh) || nodesMoving;
        addToBucket(fills, nc, i, 0);
      }
      this.nodeLayer = { inputs: nodesMoving ? null : inputs, fills: [...fills.values()] };
      moving = nodesMoving || moving;
    }
    for (const { style, items } of this.nodeLayer.fills) {
      context.fillStyle = style;
      context.beginPath();
      let inPath = 0;
      for (const i of items) {
        const node = nodes[i]!;
        const x = sx(node);
        const y = sy(node);
        // Discs off the canvas cost the rasteriser as much as those on it.
        if (x < -node.r || y < -node.r || x > width + node.r || y > height + node.r) continue;
        context.moveTo(x + node.r, y);
        context.arc(x, y, node.r, 0, 2 * Math.PI);
        if (++inPath === batch) {
          context.fill();
          context.beginPath();
          inPath = 0;
        }
      }
      context.fill();
    }
    const focused = scene.focused >= 0 && scene.visible(scene.focused) ? nodes[scene.focused] : undefined;
    if (focused) {
      context.beginPath();
      context.arc(sx(focused), sy(focused), focused.r + 3.5, 0, 2 * Math.PI);
      context.lineWidth = 1;
      context.strokeStyle = css(theme.ink, 0.5);
      context.stroke();
    }

    // ---- Labels ----
    this.labels.size(count, 1);
    const la = this.labels.values;
    if (scene.labels === false) {
      la.fill(0);
      this.labels.fresh = false;
      return true;
    }
    const labelFresh = this.labels.fresh;
    this.labels.fresh = false;
    const font = `${String(labelFont)}px ${theme.font}`;
    context.font = font;
    if (font !== this.widthFont) {
      this.widths.clear();
      this.widthFont = font;
    }
    const candidates: { i: number; priority: number }[] = [];
    for (let i = 0; i < count; i++) {
      if (!scene.visible(i)) continue;
      const node = nodes[i]!;
      const always = scene.matches.has(i) || (scene.alwaysLabel?.has(i) ?? false);
      const base = always ? 1 : clamp((node.r * t.k - 5.5) / 3, 0, 1);
      const strong = i === scene.hovered || i === scene.focused || (scene.hovered >= 0 && scene.neighbours.has(i));
      const target = strong ? 1 : dimmed(i) ? base * dimmedLabel : base;
      const now = labelFresh ? target : (la[i] ?? 0) + (target - (la[i] ?? 0)) * v;
      la[i] = now;
      if (Math.abs(target - now) > 0.01) moving = true;
      if (now <= 0.02) continue;
      const x = sx(node);
      const y = sy(node);
      if (x < -200 || x > width + 20 || y < -20 || y > height + 20) continue;
      const priority = i === scene.hovered || i === scene.focused ? 2 : scene.neighbours.has(i) || scene.matches.has(i) ? 1 : 0;
      candidates.push({ i, priority });
    }
    candidates.sort((p, q) => q.priority - p.priority || nodes[q.i]!.r - nodes[p.i]!.r);
    const grid = new BoxGrid();
    context.textBaseline = 'middle';
    context.lineJoin = 'round';
    context.lineWidth = 3;
    context.strokeStyle = css(theme.bg, 1);
    const inks = [css(theme.muted, 1), css(theme.ink, 1)];
    let ink = -1;
    for (const { i, priority } of candidates) {
      const node = nodes[i]!;
      const x = sx(node) + node.r + 4 + (i === scene.focused ? 3.5 : 0);
      const y = sy(node);
      const top = y - labelFont / 2 - 2;
      const bottom = y + labelFont / 2 + 2;
      // A label whose start is already covered is covered whatever its width: most labels
      // of a dense view are skipped without measuring their text.
      if (grid.overlaps(x - 2, top, x + 2, bottom)) continue;
      const textWidth = this.textWidth(context, node.title);
      if (!grid.place(x - 2, top, x + textWidth + 2, bottom)) continue;
      context.globalAlpha = la[i] ?? 0;
      context.strokeText(node.title, x, y);
      const want = priority === 2 ? 1 : 0;
      if (want !== ink) {
        context.fillStyle = inks[want]!;
        ink = want;
      }
      context.fillText(node.title, x, y);
    }
    context.globalAlpha = 1;
    return moving;
  }

  private textWidth(context: CanvasRenderingContext2D, text: string): number {
    let width = this.widths.get(text);
    if (width === undefined) {
      width = context.measureText(text).width;
      this.widths.set(text, width);
    }
    return width;
  }

  private paintHulls(context: CanvasRenderingContext2D, scene: Scene, theme: Theme): void {
    const { transform: t } = scene;
    const cache = this.hullCache;
    let hulls: HullShape[];
    if (cache && cache.positions === scene.positions && cache.nodes === scene.nodes) hulls = cache.hulls;
    else {
      hulls = groupHulls(scene);
      this.hullCache = { positions: scene.positions, nodes: scene.nodes, hulls };
    }
    const placed = new BoxGrid();
    const nameFont = `600 10.5px ${theme.font}`;
    for (const hull of hulls) {
      const colour = hull.hue !== null && theme.groups[hull.hue] ? mixOver(theme.groups[hull.hue]!, theme.bg, 0.16) : theme.sunken;
      const pad = hull.maxR + 9;
      // The outline at this zoom, kept while only the view pans: it is drawn shifted.
      if (hull.outline?.k !== t.k) {
        const path = new Path2D();
        traceGrownPolygon(
          path,
          simplifyConvex(
            hull.points.map(([x, y]): [number, number] => [x * t.k, y * t.k]),
            hullTolerance,
          ),
          pad,
        );
        hull.outline = { k: t.k, path };
      }
      context.translate(t.x, t.y);
      context.fillStyle = css(colour, 1);
      context.fill(hull.outline.path);
      context.translate(-t.x, -t.y);
      const hullWidth = (hull.x1 - hull.x0) * t.k;
      const alpha = clamp((hullWidth + 2 * pad - 90) / 60, 0, 1);
      if (alpha <= 0.02) continue;
      context.font = nameFont;
      if (hull.nameWidth?.font !== nameFont) hull.nameWidth = { font: nameFont, width: context.measureText(hull.name).width };
      const textWidth = hull.nameWidth.width;
      const cx = ((hull.x0 + hull.x1) / 2) * t.k + t.x;
      const y = hull.y0 * t.k + t.y - (9 + hull.maxR + 7);
      if (!placed.place(cx - textWidth / 2, y - 7, cx + textWidth / 2, y + 7)) continue;
      context.globalAlpha = alpha;
      context.textAlign = 'center';
      context.textBaseline = 'middle';
      context.fillStyle = css(theme.muted, 1);
      context.fillText(hull.name, cx, y);
      context.textAlign = 'start';
      context.globalAlpha = 1;
    }
  }
}

interface HullShape {
  name: string;
  hue: number | null;
  maxR: number;
  /** In graph coordinates: a uniform scale and shift keeps a hull a hull. */
  points: [number, number][];
  x0: number;
  x1: number;
  y0: number;
  /** The grown outline scaled by `k`, unshifted. */
  outline?: { k: number; path: Path2D };
  nameWidth?: { font: string; width: number };
}

/** How far (screen pixels) a hull's outline may pass inside a corner it leaves out. */
const hullTolerance = 0.1;

/** The corners of a convex polygon (in order) that matter at `tolerance`: a run of corners
 *  is left out when the side joining the corners around it passes within `tolerance` of
 *  them. A big group's hull has a corner for most of its notes, and the web view's time to
 *  fill it grew with their number (a ring of a thousand corners took it five times as long
 *  as one of a hundred) where a tenth of a pixel is not seen.
 *
 *  A convex chain from a to c lies inside the triangle of the side a–c and the lines of its
 *  first and last steps, whose height is at most |ac| × tan(θ / 2) / 2 for the chain's turn
 *  θ: that bound decides, so each corner is looked at once (this runs for every hull of the
 *  first frame, before the script engine has compiled it). */
export function simplifyConvex(points: readonly [number, number][], tolerance: number): [number, number][] {
  const n = points.length;
  if (n < 4) return [...points];
  const kept: [number, number][] = [];
  let start = 0;
  while (start < n) {
    const a = points[start]!;
    kept.push(a);
    // The chain's first step, and how far it can go while the bound holds.
    const first = points[(start + 1) % n]!;
    const ux = first[0] - a[0];
    const uy = first[1] - a[1];
    const ul = Math.sqrt(ux * ux + uy * uy);
    let end = start + 1;
    while (end < n) {
      const last = points[end % n]!;
      const next = points[(end + 1) % n]!;
      const vx = next[0] - last[0];
      const vy = next[1] - last[1];
      const vl = Math.sqrt(vx * vx + vy * vy);
      const lx = next[0] - a[0];
      const ly = next[1] - a[1];
      const side = Math.sqrt(lx * lx + ly * ly);
      const along = ul * vl + ux * vx + uy * vy;
      // tan(θ / 2) = |u × v| / (|u| |v| + u · v); a turn of half a circle or more never goes.
      if (along <= 0 || ul === 0 || vl === 0) break;
      if ((side * Math.abs(ux * vy - uy * vx)) / along / 2 > tolerance) break;
      end++;
    }
    start = end;
  }
  return kept.length >= 3 ? kept : [...points];
}

/** Corner turns (radians) below which an outline steps straight instead of arcing. */
const smallTurn = 0.05;

/** Traces the outline of a convex polygon (turning the way `convexHull` gives it) grown by
 *  `pad` on every side: each side moved out by `pad`, the corners rounded by arcs around
 *  them. Filled, it covers what the polygon filled and then stroked `2 * pad` wide with
 *  round joins covers, for the cost of one fill. Fewer than two distinct points give a disc. */
export function traceGrownPolygon(path: CanvasPath, points: readonly [number, number][], pad: number): void {
  const corners: [number, number][] = [];
  for (const p of points) {
    const last = corners[corners.length - 1];
    if (!last || last[0] !== p[0] || last[1] !== p[1]) corners.push(p);
  }
  const first = corners[0];
  if (!first) return;
  while (corners.length > 1 && corners[corners.length - 1]![0] === first[0] && corners[corners.length - 1]![1] === first[1]) corners.pop();
  const n = corners.length;
  if (n === 1) {
    path.moveTo(first[0] + pad, first[1]);
    path.arc(first[0], first[1], pad, 0, 2 * Math.PI);
    return;
  }
  // The angle of the outward normal of the side from corner i to the next.
  const normal = (i: number) => {
    const [ax, ay] = corners[i]!;
    const [bx, by] = corners[(i + 1) % n]!;
    return Math.atan2(ax - bx, by - ay);
  };
  let from = normal(n - 1);
  path.moveTo(first[0] + pad * Math.cos(from), first[1] + pad * Math.sin(from));
  for (let i = 0; i < n; i++) {
    const to = normal(i);
    let end = to;
    while (end < from) end += 2 * Math.PI;
    const [x, y] = corners[i]!;
    // A hull of many notes turns by a hair at most corners: there a straight step stands
    // for the arc (it lies within pad × turn² / 8, a hundredth of a pixel, of it), and the
    // path holds a few curves instead of one per note.
    if (end - from < smallTurn) {
      path.lineTo(x + pad * Math.cos(from), y + pad * Math.sin(from));
      path.lineTo(x + pad * Math.cos(end), y + pad * Math.sin(end));
    } else path.arc(x, y, pad, from, end);
    from = to;
  }
  path.closePath();
}

function groupHulls(scene: Scene): HullShape[] {
  const groups = new Map<string, { hue: number | null; maxR: number; points: [number, number][] }>();
  scene.nodes.forEach((node, i) => {
    if (node.group === null || !scene.visible(i)) return;
    let group = groups.get(node.group);
    if (!group) groups.set(node.group, (group = { hue: node.hue, maxR: 0, points: [] }));
    group.maxR = Math.max(group.maxR, node.r);
    group.points.push([node.x, node.y]);
  });
  const out: HullShape[] = [];
  for (const [name, group] of groups) {
    if (group.points.length < 2) continue;
    const points = convexHull(group.points);
    let x0 = Infinity;
    let x1 = -Infinity;
    let y0 = Infinity;
    for (const [x, y] of points) {
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
    }
    out.push({ name, hue: group.hue, maxR: group.maxR, points, x0, x1, y0 });
  }
  return out;
}

/** What the targets of the eased colours follow (the view transform and the positions do
 *  not count: they move the shapes, not their colours). */
interface Inputs {
  nodes: Scene['nodes'];
  edges: Scene['edges'];
  visible: Scene['visible'];
  hovered: number;
  focused: number;
  matches: ReadonlySet<number>;
  neighbours: ReadonlySet<number>;
  theme: string;
}

function sameInputs(a: Inputs | null, b: Inputs): boolean {
  return (
    a !== null &&
    a.nodes === b.nodes &&
    a.edges === b.edges &&
    a.visible === b.visible &&
    a.hovered === b.hovered &&
    a.focused === b.focused &&
    a.matches === b.matches &&
    a.neighbours === b.neighbours &&
    a.theme === b.theme
  );
}

function themeKey(theme: Theme): string {
  return [theme.ink, theme.muted, theme.faint, theme.line, theme.bg, theme.sunken, ...theme.groups].join(';');
}

/** Items of one colour (and line width), drawn as one path. */
interface Bucket {
  style: string;
  width: number;
  items: number[];
}

/** Files item `i` under its eased colour as drawn (channels rounded, alpha to hundredths). */
function addToBucket(buckets: Map<number, Bucket>, values: Float32Array, i: number, lineWidth: number): void {
  const at = i * 4;
  const r = Math.round(values[at]!);
  const g = Math.round(values[at + 1]!);
  const b = Math.round(values[at + 2]!);
  const a = Math.round(values[at + 3]! * 100);
  const key = (((r * 256 + g) * 256 + b) * 101 + a) * 2 + (lineWidth > 1 ? 1 : 0);
  const bucket = buckets.get(key);
  if (bucket) bucket.items.push(i);
  else buckets.set(key, { style: `rgba(${String(r)},${String(g)},${String(b)},${String(a / 100)})`, width: lineWidth, items: [i] });
}

/** Moves the eased colour at `at` by `v` of the way to its target; answers whether it is
 *  still far from it. A colour that has come close enough lands on its target, so a settled
 *  colour is exactly the target and frames that reuse it show what further easing would. */
function ease(values: Float32Array, at: number, target: Rgb, alpha: number, v: number, jump: boolean): boolean {
  if (!jump) {
    const r = values[at]! + (target[0] - values[at]!) * v;
    const g = values[at + 1]! + (target[1] - values[at + 1]!) * v;
    const b = values[at + 2]! + (target[2] - values[at + 2]!) * v;
    const a = values[at + 3]! + (alpha - values[at + 3]!) * v;
    if (Math.abs(target[0] - r) + Math.abs(target[1] - g) + Math.abs(target[2] - b) > 3 || Math.abs(alpha - a) > 0.01) {
      values[at] = r;
      values[at + 1] = g;
      values[at + 2] = b;
      values[at + 3] = a;
      return true;
    }
  }
  values[at] = target[0];
  values[at + 1] = target[1];
  values[at + 2] = target[2];
  values[at + 3] = alpha;
  return false;
}

function rgba(values: Float32Array, at: number, times = 1): string {
  return `rgba(${String(Math.round(values[at]!))},${String(Math.round(values[at + 1]!))},${String(Math.round(values[at + 2]!))},${(values[at + 3]! * times).toFixed(2)})`;
}

function css(c: Rgb, alpha: number): string {
  return `rgba(${String(c[0])},${String(c[1])},${String(c[2])},${String(alpha)})`;
}
