// The force layouts of the two graph views (d3's force simulation): the global one, run a
// few ticks a frame by its view, with the folder force while grouping is on; and the local
// one, run to its end at once around the note in the middle.
// The group force indexes typed arrays by indices that are in range by construction.
/* eslint-disable @typescript-eslint/no-non-null-assertion */
import { forceCenter, forceCollide, forceLink, forceManyBody, forceRadial, forceSimulation, type Simulation, type SimulationNodeDatum } from 'd3-force';

import type { DrawnEdge, DrawnNode } from './model';

export type SimNode = DrawnNode & SimulationNodeDatum;
export type GraphSimulation = Simulation<SimNode, undefined>;

export interface IndexedEdge {
  a: number;
  b: number;
  edge: DrawnEdge;
}

/** The drawn edges with the indices of their ends in `nodes`. */
export function indexEdges(nodes: readonly DrawnNode[], edges: readonly DrawnEdge[]): IndexedEdge[] {
  const index = new Map(nodes.map((n, i) => [n.rel, i]));
  const out: IndexedEdge[] = [];
  for (const edge of edges) {
    const a = index.get(edge.from);
    const b = index.get(edge.to);
    if (a !== undefined && b !== undefined) out.push({ a, b, edge });
  }
  return out;
}

/** Pulls every node of a folder with at least two notes towards the folder's centroid. The
 *  folders are numbered once, so that a tick sums into typed arrays. */
function groupForce(strength: number) {
  let nodes: SimNode[] = [];
  let groupIndex = new Int32Array(0);
  let sums = new Float64Array(0);
  const force = (alpha: number) => {
    sums.fill(0);
    for (let i = 0; i < nodes.length; i++) {
      const g = groupIndex[i]!;
      if (g < 0) continue;
      const node = nodes[i]!;
      sums[g * 3] = sums[g * 3]! + node.x;
      sums[g * 3 + 1] = sums[g * 3 + 1]! + node.y;
      sums[g * 3 + 2] = sums[g * 3 + 2]! + 1;
    }
    for (let i = 0; i < nodes.length; i++) {
      const g = groupIndex[i]!;
      if (g < 0) continue;
      const n = sums[g * 3 + 2]!;
      if (n < 2) continue;
      const node = nodes[i]!;
      node.vx = (node.vx ?? 0) + (sums[g * 3]! / n - node.x) * strength * alpha;
      node.vy = (node.vy ?? 0) + (sums[g * 3 + 1]! / n - node.y) * strength * alpha;
    }
  };
  force.initialize = (next: SimNode[]) => {
    nodes = next;
    const numbers = new Map<string, number>();
    groupIndex = Int32Array.from(next, (node) => {
      if (node.group === null) return -1;
      let g = numbers.get(node.group);
      if (g === undefined) numbers.set(node.group, (g = numbers.size));
      return g;
    });
    sums = new Float64Array(numbers.size * 3);
  };
  return force;
}

/** A stopped simulation of the global graph; its view runs the ticks. */
export function globalSimulation(nodes: SimNode[], edges: readonly IndexedEdge[], width: number, height: number, grouping: boolean): GraphSimulation {
  const links = edges.map((e) => ({ source: e.a, target: e.b }));
  return forceSimulation(nodes)
    .stop()
    .force('link', forceLink<SimNode, { source: number; target: number }>(links).distance(70).strength(0.4))
    .force('charge', forceManyBody<SimNode>().strength(-140))
    .force('center', forceCenter<SimNode>(width / 2, height / 2))
    .force('collide', forceCollide<SimNode>((n) => n.r + 4))
    .force('group', grouping ? groupForce(0.1) : null);
}

export const ringSpacing = 84;

/** Lays out a neighbourhood: each ring's nodes (sorted by rel) start on their circle, the
 *  note itself fixed in the middle; 300 ticks at once, then the width stretched to the canvas. */
export function localLayout(nodes: SimNode[], rings: ReadonlyMap<string, number>, edges: readonly IndexedEdge[], aspect: number): void {
  const byRing = new Map<number, SimNode[]>();
  for (const node of nodes) {
    const ring = rings.get(node.rel) ?? 0;
    const list = byRing.get(ring) ?? [];
    list.push(node);
    byRing.set(ring, list);
  }
  for (const [ring, list] of byRing) {
    list.sort((p, q) => (p.rel < q.rel ? -1 : p.rel > q.rel ? 1 : 0));
    list.forEach((node, i) => {
      if (ring === 0) {
        node.x = node.fx = 0;
        node.y = node.fy = 0;
        return;
      }
      const angle = (i / list.length) * 2 * Math.PI + ring * 0.6;
      node.x = Math.cos(angle) * ring * ringSpacing;
      node.y = Math.sin(angle) * ring * ringSpacing;
    });
  }
  const links = edges.map((e) => ({ source: e.a, target: e.b }));
  forceSimulation(nodes)
    .stop()
    .force('link', forceLink<SimNode, { source: number; target: number }>(links).distance(ringSpacing * 0.7).strength(0.3))
    .force('charge', forceManyBody<SimNode>().strength(-120))
    .force('collide', forceCollide<SimNode>((n) => n.r + 6))
    .force('radial', forceRadial<SimNode>((n) => (rings.get(n.rel) ?? 0) * ringSpacing, 0, 0).strength(0.8))
    .tick(300);
  const stretch = Math.min(1.8, Math.max(1, 0.8 * aspect));
  for (const node of nodes) node.x *= stretch;
}
