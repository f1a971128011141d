// The link graph as the graph views draw it: degrees, node radii, one drawn edge per pair
// of notes, the top-level folder groups and their colours, which notes a big vault shows,
// the search ranking, the neighbourhood of one note, and fitting a box into the canvas.
// Pure functions over the back end's `LinkGraph`; the views and the painter sit on top.
import type { GraphEdge, LinkGraph } from '../api';

/** Graphs with more notes than this show their largest connected component by default. */
export const bigGraphNodes = 2000;
/** The most notes the outer ring of a depth-2 neighbourhood keeps. */
export const localOuterCap = 60;

export interface DrawnEdge {
  from: string;
  to: string;
  mutual: boolean;
}

export interface DrawnNode {
  rel: string;
  title: string;
  x: number;
  y: number;
  r: number;
  degree: number;
  isolated: boolean;
  group: string | null;
  hue: number | null;
}

export function nodeRadius(degree: number): number {
  return Math.min(3.5 + Math.sqrt(degree) * 2.2, 14);
}

/** Edges touching each note in the raw list (a link each way counts twice). */
export function degrees(edges: readonly GraphEdge[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const edge of edges) {
    out.set(edge.from, (out.get(edge.from) ?? 0) + 1);
    out.set(edge.to, (out.get(edge.to) ?? 0) + 1);
  }
  return out;
}

/** One edge per unordered pair, in the direction first seen; mutual when both occur. */
export function drawnEdges(edges: readonly GraphEdge[], keep?: ReadonlySet<string>): DrawnEdge[] {
  const byPair = new Map<string, DrawnEdge>();
  for (const { from, to } of edges) {
    if (from === to) continue;
    if (keep && (!keep.has(from) || !keep.has(to))) continue;
    const key = from < to ? `${from}\n${to}` : `${to}\n${from}`;
    const seen = byPair.get(key);
    if (!seen) byPair.set(key, { from, to, mutual: false });
    else if (seen.from === to) seen.mutual = true;
  }
  return [...byPair.values()];
}

/** The top-level folder of a note, or null for a note at the root. */
export function groupOf(rel: string): string | null {
  const at = rel.indexOf('/');
  return at < 0 ? null : rel.slice(0, at);
}

/** The four largest top-level folders by their notes, each with its colour index 0 to 3. */
export function groupHues(rels: Iterable<string>): Map<string, number> {
  const counts = new Map<string, number>();
  for (const rel of rels) {
    const group = groupOf(rel);
    if (group !== null) counts.set(group, (counts.get(group) ?? 0) + 1);
  }
  const order = [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  return new Map(order.slice(0, 4).map(([name], i) => [name, i]));
}

/** The notes of the largest connected component (the first found of equal ones). */
export function largestComponent(graph: LinkGraph): Set<string> {
  const index = new Map(graph.nodes.map((n, i) => [n.rel, i]));
  const parent = graph.nodes.map((_, i) => i);
  const find = (i: number): number => {
    let root = i;
    while (parent[root] !== root) root = parent[root] ?? root;
    for (let at = i; parent[at] !== root; ) {
      const next = parent[at] ?? root;
      parent[at] = root;
      at = next;
    }
    return root;
  };
  for (const { from, to } of graph.edges) {
    const a = index.get(from);
    const b = index.get(to);
    if (a === undefined || b === undefined) continue;
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent[rb] = ra;
  }
  const sizes = new Map<number, number>();
  for (let i = 0; i < graph.nodes.length; i++) {
    const root = find(i);
    sizes.set(root, (sizes.get(root) ?? 0) + 1);
  }
  let best = -1;
  let bestSize = 0;
  for (let i = 0; i < graph.nodes.length; i++) {
    const size = sizes.get(find(i)) ?? 0;
    if (size > bestSize) {
      best = find(i);
      bestSize = size;
    }
  }
  const out = new Set<string>();
  graph.nodes.forEach((node, i) => {
    if (find(i) === best) out.add(node.rel);
  });
  return out;
}

export interface LayoutOptions {
  showAll: boolean;
  showIsolated: boolean;
  grouping: boolean;
  width: number;
  height: number;
}

export interface GlobalLayout {
  nodes: DrawnNode[];
  edges: DrawnEdge[];
  /** The graph has more notes than a big graph's threshold. */
  big: boolean;
  /** Some note of the answer has no link. */
  hasIsolated: boolean;
}

/** The nodes and edges a layout starts from, on the start circle. */
export function globalLayout(graph: LinkGraph, options: LayoutOptions): GlobalLayout {
  const degree = degrees(graph.edges);
  const big = graph.nodes.length > bigGraphNodes;
  const hasIsolated = graph.nodes.some((n) => (degree.get(n.rel) ?? 0) === 0);
  let shown = graph.nodes;
  if (big && !options.showAll) {
    const component = largestComponent(graph);
    shown = graph.nodes.filter((n) => component.has(n.rel) || (options.showIsolated && (degree.get(n.rel) ?? 0) === 0));
  }
  const hues = options.grouping ? groupHues(shown.map((n) => n.rel)) : new Map<string, number>();
  const radius = 0.35 * Math.min(options.width, options.height);
  const cx = options.width / 2;
  const cy = options.height / 2;
  const count = shown.length;
  const nodes = shown.map((n, i): DrawnNode => {
    const d = degree.get(n.rel) ?? 0;
    const angle = (i / count) * 2 * Math.PI;
    const group = groupOf(n.rel);
    return {
      rel: n.rel,
      title: n.title,
      x: cx + radius * Math.cos(angle),
      y: cy + radius * Math.sin(angle),
      r: nodeRadius(d),
      degree: d,
      isolated: d === 0,
      group,
      hue: group !== null ? (hues.get(group) ?? null) : null,
    };
  });
  const keep = new Set(nodes.map((n) => n.rel));
  return { nodes, edges: drawnEdges(graph.edges, keep), big, hasIsolated };
}

/** What identifies a graph's content: an unchanged one is not laid out again. */
export function graphSignature(graph: LinkGraph): string {
  return `${graph.nodes.map((n) => n.rel).join('\n')}\n--\n${graph.edges.map((e) => `${e.from}>${e.to}`).join('\n')}`;
}

/** The search matches among `nodes`, best first; empty for an empty query. */
export function searchMatches<T extends { rel: string; title: string; degree: number }>(nodes: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const ranked: { node: T; rank: number; title: string }[] = [];
  for (const node of nodes) {
    const title = node.title.toLowerCase();
    const rank = title.startsWith(q) ? 0 : title.includes(q) ? 1 : node.rel.replace(/\.md$/, '').toLowerCase().includes(q) ? 2 : -1;
    if (rank >= 0) ranked.push({ node, rank, title });
  }
  ranked.sort((a, b) => a.rank - b.rank || b.node.degree - a.node.degree || a.title.localeCompare(b.title));
  return ranked.map((r) => r.node);
}

/** The next match to focus from `current` (null: none), going forward or back, wrapping. */
export function stepMatch(current: number | null, count: number, back: boolean): number | null {
  if (count === 0) return null;
  if (current === null) return back ? count - 1 : 0;
  return (current + (back ? count - 1 : 1)) % count;
}

export interface Neighbourhood {
  /** Ring of every kept note: 0 for the note itself. */
  rings: Map<string, number>;
  edges: DrawnEdge[];
  /** Notes of the outer ring left out by the cap. */
  hidden: number;
  degree: Map<string, number>;
}

/** The notes within `depth` links of `rel`, links taken both ways, the outer ring capped. */
export function neighbourhood(graph: LinkGraph, rel: string, depth: 1 | 2, cap = localOuterCap): Neighbourhood {
  const degree = degrees(graph.edges);
  const next = new Map<string, Set<string>>();
  const link = (a: string, b: string) => {
    let set = next.get(a);
    if (!set) next.set(a, (set = new Set()));
    set.add(b);
  };
  for (const { from, to } of graph.edges) {
    link(from, to);
    link(to, from);
  }
  const rings = new Map<string, number>([[rel, 0]]);
  let frontier = [rel];
  let hidden = 0;
  for (let ring = 1; ring <= depth; ring++) {
    const reached = new Set<string>();
    for (const at of frontier) {
      for (const other of next.get(at) ?? []) {
        if (!rings.has(other)) reached.add(other);
      }
    }
    let found = [...reached];
    if (ring === 2 && found.length > cap) {
      found.sort((a, b) => (degree.get(b) ?? 0) - (degree.get(a) ?? 0) || a.localeCompare(b));
      hidden = found.length - cap;
      found = found.slice(0, cap);
    }
    for (const other of found) rings.set(other, ring);
    frontier = found;
  }
  return { rings, edges: drawnEdges(graph.edges, new Set(rings.keys())), hidden, degree };
}

/** What identifies a neighbourhood's layout. */
export function neighbourhoodSignature(rel: string, hood: Neighbourhood): string {
  const members = [...hood.rings].map(([r, d]) => `${String(d)}:${r}`).sort();
  const edges = hood.edges.map((e) => `${e.from}>${e.to}`).sort();
  return [rel, ...members, '--', ...edges].join('\n');
}

export interface Transform {
  x: number;
  y: number;
  k: number;
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The transform that fits the nodes' box (widened by their radii) into the canvas; null
 *  when there is no node. */
export function fitTransform(
  nodes: readonly { x: number; y: number; r: number }[],
  width: number,
  height: number,
  padding: number,
  kMin: number,
  kMax: number,
): Transform | null {
  if (nodes.length === 0) return null;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const n of nodes) {
    x0 = Math.min(x0, n.x - n.r);
    y0 = Math.min(y0, n.y - n.r);
    x1 = Math.max(x1, n.x + n.r);
    y1 = Math.max(y1, n.y + n.r);
  }
  const k = clamp(Math.min((width - 2 * padding) / Math.max(x1 - x0, 1), (height - 2 * padding) / Math.max(y1 - y0, 1)), kMin, kMax);
  return { k, x: width / 2 - ((x0 + x1) / 2) * k, y: height / 2 - ((y0 + y1) / 2) * k };
}

/** Zoom by a wheel delta around a screen point, the graph point under it kept there. */
export function zoomAt(t: Transform, px: number, py: number, deltaY: number): Transform {
  const d = clamp(deltaY, -30, 30);
  const k = clamp(t.k * Math.exp(-d * 0.01), 0.2, 4);
  const gx = (px - t.x) / t.k;
  const gy = (py - t.y) / t.k;
  return { k, x: px - gx * k, y: py - gy * k };
}
