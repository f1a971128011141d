// The link graph as the graph views draw it: degrees, node radii, one drawn edge per pair
// of notes, the top-level folder groups and their colours, which notes a big vault shows,
// the search ranking, the neighbourhood of one note, and fitting a box into the canvas.
// Pure functions over the back end's `LinkGraph`; the views and the painter sit on top.
// The passes over a big graph index typed arrays by indices that are in range by
// construction; asserting that costs nothing where a fallback would hide a fault.
/* eslint-disable @typescript-eslint/no-non-null-assertion */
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
  return huesOfGroups(Array.from(rels, groupOf));
}

/** `groupHues` from the notes' top-level folders (null: none). */
function huesOfGroups(groups: readonly (string | null)[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (let i = 0; i < groups.length; i++) {
    const group = groups[i] ?? null;
    if (group !== null) counts.set(group, (counts.get(group) ?? 0) + 1);
  }
  const order = [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  return new Map(order.slice(0, 4).map(([name], i) => [name, i]));
}

/** The answer with every edge's ends as indices into its nodes (-1: not a node of it), so
 *  the layout's passes over a big vault count and join numbers instead of hashing rels. */
export interface IndexedGraph {
  count: number;
  from: Int32Array;
  to: Int32Array;
}

export function indexGraph(graph: LinkGraph): IndexedGraph {
  const index = new Map<string, number>();
  const { nodes, edges } = graph;
  for (let i = 0; i < nodes.length; i++) index.set(nodes[i]!.rel, i);
  const from = new Int32Array(edges.length);
  const to = new Int32Array(edges.length);
  for (let i = 0; i < edges.length; i++) {
    from[i] = index.get(edges[i]!.from) ?? -1;
    to[i] = index.get(edges[i]!.to) ?? -1;
  }
  return { count: graph.nodes.length, from, to };
}

/** The root of each node's connected component (union-find over the edges). */
function componentRoots({ count, from, to }: IndexedGraph): Int32Array {
  const parent = new Int32Array(count);
  for (let i = 0; i < count; i++) parent[i] = i;
  const find = (i: number): number => {
    let root = i;
    while (parent[root] !== root) root = parent[root]!;
    for (let at = i; parent[at] !== root; ) {
      const next = parent[at]!;
      parent[at] = root;
      at = next;
    }
    return root;
  };
  for (let e = 0; e < from.length; e++) {
    const a = from[e]!;
    const b = to[e]!;
    if (a < 0 || b < 0) continue;
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent[rb] = ra;
  }
  for (let i = 0; i < count; i++) parent[i] = find(i);
  return parent;
}

/** Whether each node is in the largest connected component (the first found of equal ones). */
function inLargestComponent(indexed: IndexedGraph): Uint8Array {
  const roots = componentRoots(indexed);
  const count = roots.length;
  const sizes = new Int32Array(count);
  for (let i = 0; i < count; i++) sizes[roots[i]!]!++;
  let best = -1;
  let bestSize = 0;
  for (let i = 0; i < count; i++) {
    const root = roots[i]!;
    if (sizes[root]! > bestSize) {
      best = root;
      bestSize = sizes[root]!;
    }
  }
  const member = new Uint8Array(count);
  for (let i = 0; i < count; i++) if (roots[i] === best) member[i] = 1;
  return member;
}

/** The edges (ends as indices below `count`; a negative end or a loop leaves an edge out)
 *  reduced to one per unordered pair: the first edge of each pair in edge order, and
 *  whether the pair also occurs the other way round. The edges are bucketed by their lower
 *  end, so a big graph's pairs are found in a few passes over typed arrays rather than by
 *  hashing one key per edge. */
export function uniquePairs(count: number, from: Int32Array, to: Int32Array): { first: Int32Array; mutual: Uint8Array } {
  const edges = from.length;
  const starts = new Int32Array(count + 1);
  for (let e = 0; e < edges; e++) {
    const a = from[e]!;
    const b = to[e]!;
    if (a >= 0 && b >= 0 && a !== b) starts[Math.min(a, b) + 1]!++;
  }
  for (let i = 0; i < count; i++) starts[i + 1]! += starts[i]!;
  const order = new Int32Array(starts[count]!);
  const filled = starts.slice(0, count);
  for (let e = 0; e < edges; e++) {
    const a = from[e]!;
    const b = to[e]!;
    if (a >= 0 && b >= 0 && a !== b) order[filled[Math.min(a, b)]!++] = e;
  }
  // Within the bucket of a lower end, the first edge to each upper end, in edge order.
  const seenIn = new Int32Array(count).fill(-1);
  const firstTo = new Int32Array(count);
  const isFirst = new Uint8Array(edges);
  const mutual = new Uint8Array(edges);
  let pairs = 0;
  for (let low = 0; low < count; low++) {
    for (let j = starts[low]!; j < starts[low + 1]!; j++) {
      const e = order[j]!;
      const high = Math.max(from[e]!, to[e]!);
      if (seenIn[high] !== low) {
        seenIn[high] = low;
        firstTo[high] = e;
        isFirst[e] = 1;
        pairs++;
      } else if (from[firstTo[high]!] === to[e]) mutual[firstTo[high]!] = 1;
    }
  }
  const first = new Int32Array(pairs);
  for (let e = 0, at = 0; e < edges; e++) if (isFirst[e] === 1) first[at++] = e;
  return { first, mutual };
}

/** The number of drawn edges of a whole answer (`indexed`: the answer's `indexGraph`). */
export function linkCount(graph: LinkGraph, indexed: IndexedGraph = indexGraph(graph)): number {
  const { count, from, to } = indexed;
  // A link to a rel the answer does not list is not expected; the rel-based rule still
  // counts it.
  for (let e = 0; e < from.length; e++) if (from[e]! < 0 || to[e]! < 0) return drawnEdges(graph.edges).length;
  return uniquePairs(count, from, to).first.length;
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
  /** `edges` with the indices of their ends in `nodes`. */
  indexed: { a: number; b: number; edge: DrawnEdge }[];
  /** The graph has more notes than a big graph's threshold. */
  big: boolean;
  /** Some note of the answer has no link. */
  hasIsolated: boolean;
}

/** The nodes and edges a layout starts from, on the start circle (`indexed`: the answer's
 *  `indexGraph`). */
export function globalLayout(graph: LinkGraph, options: LayoutOptions, indexed: IndexedGraph = indexGraph(graph)): GlobalLayout {
  const { count: total, from, to } = indexed;
  const degree = new Int32Array(total);
  for (let e = 0; e < from.length; e++) {
    if (from[e]! >= 0) degree[from[e]!]!++;
    if (to[e]! >= 0) degree[to[e]!]!++;
  }
  const big = total > bigGraphNodes;
  let hasIsolated = false;
  for (let i = 0; i < total && !hasIsolated; i++) hasIsolated = degree[i] === 0;
  // Position of each note of the answer among the shown ones, -1 when not shown.
  const place = new Int32Array(total).fill(-1);
  const shown: number[] = [];
  const member = big && !options.showAll ? inLargestComponent(indexed) : null;
  for (let i = 0; i < total; i++) {
    if (member && member[i] !== 1 && !(options.showIsolated && degree[i] === 0)) continue;
    place[i] = shown.length;
    shown.push(i);
  }
  const groups = shown.map((i) => groupOf(graph.nodes[i]!.rel));
  const hues = options.grouping ? huesOfGroups(groups) : new Map<string, number>();
  const radius = 0.35 * Math.min(options.width, options.height);
  const cx = options.width / 2;
  const cy = options.height / 2;
  const count = shown.length;
  const nodes = shown.map((at, i): DrawnNode => {
    const n = graph.nodes[at]!;
    const d = degree[at]!;
    const angle = (i / count) * 2 * Math.PI;
    const group = groups[i] ?? null;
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
  // One drawn edge per pair of shown notes, in the direction first seen.
  // (Plain loops: the first layout runs before the script engine has compiled much, and
  // a typed array's `from` with a mapping function goes through its iterator.)
  const shownFrom = new Int32Array(from.length);
  const shownTo = new Int32Array(to.length);
  for (let e = 0; e < from.length; e++) {
    shownFrom[e] = from[e]! >= 0 ? place[from[e]!]! : -1;
    shownTo[e] = to[e]! >= 0 ? place[to[e]!]! : -1;
  }
  const { first, mutual } = uniquePairs(count, shownFrom, shownTo);
  const pairs: { a: number; b: number; edge: DrawnEdge }[] = [];
  const edges: DrawnEdge[] = [];
  for (let j = 0; j < first.length; j++) {
    const e = first[j]!;
    const a = shownFrom[e]!;
    const b = shownTo[e]!;
    const edge = { from: nodes[a]!.rel, to: nodes[b]!.rel, mutual: mutual[e] === 1 };
    edges.push(edge);
    pairs.push({ a, b, edge });
  }
  return { nodes, edges, indexed: pairs, big, hasIsolated };
}

/** The nodes linked to each of `count` nodes by the edges (given by the indices of their
 *  ends), as lists in one array: a node's list is a view of it, empty for no such node. */
export function neighbourLists(count: number, edges: readonly { a: number; b: number }[]): (node: number) => Int32Array {
  const starts = new Int32Array(count + 1);
  for (const { a, b } of edges) {
    starts[a + 1]!++;
    starts[b + 1]!++;
  }
  for (let i = 0; i < count; i++) starts[i + 1]! += starts[i]!;
  const filled = starts.slice(0, count);
  const linked = new Int32Array(2 * edges.length);
  for (const { a, b } of edges) {
    linked[filled[a]!++] = b;
    linked[filled[b]!++] = a;
  }
  return (node) => (node >= 0 && node < count ? linked.subarray(starts[node], starts[node + 1]) : linked.subarray(0, 0));
}

/** Whether two answers hold the same graph: the same notes and the same edges, in order
 *  (an unchanged graph is not laid out again). */
export function sameGraph(a: LinkGraph, b: LinkGraph): boolean {
  if (a.nodes.length !== b.nodes.length || a.edges.length !== b.edges.length) return false;
  for (let i = 0; i < a.nodes.length; i++) if (a.nodes[i]!.rel !== b.nodes[i]!.rel) return false;
  for (let i = 0; i < a.edges.length; i++) if (a.edges[i]!.from !== b.edges[i]!.from || a.edges[i]!.to !== b.edges[i]!.to) return false;
  return true;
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
