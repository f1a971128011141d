import { describe, expect, it } from 'vitest';

import type { LinkGraph } from '../api';
import { drawnEdges, fitTransform, globalLayout, groupHues, linkCount, neighbourhood, neighbourLists, nodeRadius, sameGraph, searchMatches, stepMatch, uniquePairs, zoomAt } from './model';
import { BoxGrid, convexHull, mixOver, parseColour, simplifyConvex, traceGrownPolygon } from './painter';

const size = { width: 800, height: 600 };
const notes = (rels: string[]) => rels.map((rel) => ({ rel, title: rel.replace(/\.md$/, '').split('/').pop() ?? rel }));

describe('node radius', () => {
  it.each([
    [0, 3.5],
    [1, 5.7],
    [16, 12.3],
    [25, 14],
    [100, 14],
  ])('%i links give %f px', (degree, radius) => {
    expect(nodeRadius(degree)).toBeCloseTo(radius, 6);
  });
});

describe('drawn edges', () => {
  it('draws one edge for a mutual pair, keeping the first direction, and counts both in the degree', () => {
    const edges = [
      { from: 'a.md', to: 'b.md' },
      { from: 'b.md', to: 'a.md' },
      { from: 'a.md', to: 'c.md' },
    ];
    expect(drawnEdges(edges)).toEqual([
      { from: 'a.md', to: 'b.md', mutual: true },
      { from: 'a.md', to: 'c.md', mutual: false },
    ]);
    const layout = globalLayout({ nodes: notes(['a.md', 'b.md', 'c.md']), edges }, { showAll: false, showIsolated: false, grouping: false, ...size });
    expect(layout.nodes.map((n) => n.degree)).toEqual([3, 2, 1]);
    expect(layout.indexed.map(({ a, b, edge }) => [a, b, edge.mutual])).toEqual([
      [0, 1, true],
      [0, 2, false],
    ]);
  });

  it('counts the links of the footer as drawn edges: a mutual pair once, a self link not', () => {
    const graph = { nodes: notes(['a.md', 'b.md', 'c.md']), edges: [
      { from: 'a.md', to: 'b.md' },
      { from: 'b.md', to: 'a.md' },
      { from: 'c.md', to: 'c.md' },
      { from: 'c.md', to: 'a.md' },
    ] };
    expect(linkCount(graph)).toBe(2);
    expect(linkCount({ ...graph, edges: [...graph.edges, { from: 'a.md', to: 'gone.md' }] })).toBe(3);
  });

  it('finds each pair once, at its first edge, mutual when it also goes the other way, as a map of pairs would', () => {
    // Small random graphs with repeated, reversed, looping and dangling edges.
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return (seed % (n + 1)) - 1;
    };
    for (let round = 0; round < 50; round++) {
      const count = 1 + (round % 9);
      const from = Int32Array.from({ length: round % 23 }, () => next(count));
      const to = Int32Array.from(from, () => next(count));
      const expected = new Map<string, { e: number; mutual: boolean }>();
      from.forEach((a, e) => {
        const b = to[e] ?? -1;
        if (a < 0 || b < 0 || a === b) return;
        const key = `${String(Math.min(a, b))}-${String(Math.max(a, b))}`;
        const seen = expected.get(key);
        if (!seen) expected.set(key, { e, mutual: false });
        else if (from[seen.e] === b) seen.mutual = true;
      });
      const { first, mutual } = uniquePairs(count, from, to);
      expect([...first].map((e) => ({ e, mutual: mutual[e] === 1 }))).toEqual([...expected.values()]);
    }
  });

  it('lists the neighbours of each node, both ends of an edge, none for a node without links or no node', () => {
    const linked = neighbourLists(4, [{ a: 0, b: 1 }, { a: 2, b: 0 }, { a: 1, b: 2 }]);
    expect([0, 1, 2, 3, -1, 4].map((i) => [...linked(i)])).toEqual([[1, 2], [0, 2], [0, 1], [], [], []]);
  });

  it('takes an answer with the same notes and edges in the same order for the same graph', () => {
    const graph = { nodes: notes(['a.md', 'b.md']), edges: [{ from: 'a.md', to: 'b.md' }] };
    expect(sameGraph(graph, { nodes: notes(['a.md', 'b.md']), edges: [{ from: 'a.md', to: 'b.md' }] })).toBe(true);
    expect(sameGraph(graph, { ...graph, edges: [{ from: 'b.md', to: 'a.md' }] })).toBe(false);
    expect(sameGraph(graph, { ...graph, nodes: notes(['b.md', 'a.md']) })).toBe(false);
    expect(sameGraph(graph, { ...graph, edges: [] })).toBe(false);
  });
});

describe('which notes a graph shows', () => {
  // 2001 notes: 1500 in one chain, a pair, and 499 without links.
  const rels = Array.from({ length: 2001 }, (_, i) => `n${String(i)}.md`);
  const edges = [
    ...Array.from({ length: 1499 }, (_, i) => ({ from: `n${String(i)}.md`, to: `n${String(i + 1)}.md` })),
    { from: 'n1500.md', to: 'n1501.md' },
  ];
  const graph: LinkGraph = { nodes: notes(rels), edges };
  const shown = (showAll: boolean, showIsolated: boolean) => globalLayout(graph, { showAll, showIsolated, grouping: false, ...size });

  it('past 2,000 notes shows the largest component, then adds unlinked notes or all on request', () => {
    expect(shown(false, false).nodes.length).toBe(1500);
    expect(shown(false, false).big).toBe(true);
    expect(shown(false, true).nodes.length).toBe(1500 + 499);
    expect(shown(true, false).nodes.length).toBe(2001);
    expect(shown(false, false).edges.length).toBe(1499);
  });

  it('at 2,000 notes shows them all', () => {
    const small = { nodes: graph.nodes.slice(0, 2000), edges };
    const layout = globalLayout(small, { showAll: false, showIsolated: false, grouping: false, ...size });
    expect(layout.big).toBe(false);
    expect(layout.nodes.length).toBe(2000);
  });
});

describe('folder groups', () => {
  it('colours the four largest top-level folders, ties by name, and a one-note folder too', () => {
    const rels = ['e/1.md', 'b/1.md', 'b/2.md', 'a/1.md', 'a/2.md', 'c/1.md', 'c/2.md', 'c/3.md', 'd/1.md', 'root.md'];
    expect([...groupHues(rels)]).toEqual([
      ['c', 0],
      ['a', 1],
      ['b', 2],
      ['d', 3],
    ]);
    const layout = globalLayout({ nodes: notes(['solo/x.md', 'root.md']), edges: [] }, { showAll: false, showIsolated: false, grouping: true, ...size });
    expect(layout.nodes.map((n) => [n.group, n.hue])).toEqual([
      ['solo', 0],
      [null, null],
    ]);
  });
});

describe('search', () => {
  const nodes = [
    { rel: 'x/Plan.md', title: 'Plan', degree: 1 },
    { rel: 'x/Old plan.md', title: 'Old plan', degree: 5 },
    { rel: 'x/Big plan.md', title: 'Big plan', degree: 9 },
    { rel: 'planning/Notes.md', title: 'Notes', degree: 2 },
    { rel: 'Other.md', title: 'Other', degree: 7 },
  ];
  it('ranks title starts, then title contains (by degree), then the path', () => {
    expect(searchMatches(nodes, '  PLAN ').map((n) => n.title)).toEqual(['Plan', 'Big plan', 'Old plan', 'Notes']);
    expect(searchMatches(nodes, 'zzz')).toEqual([]);
    expect(searchMatches(nodes, '   ')).toEqual([]);
    // ".md" is not part of what the path search sees.
    expect(searchMatches(nodes, '.md')).toEqual([]);
  });
  it.each([
    [null, 3, false, 0],
    [null, 3, true, 2],
    [2, 3, false, 0],
    [0, 3, true, 2],
    [null, 0, false, null],
  ])('from %s of %i matches (back: %s) goes to %s', (from, count, back, to) => {
    expect(stepMatch(from, count, back)).toBe(to);
  });
});

describe('local neighbourhood', () => {
  // The note links to a hub, which links to 80 others.
  const outer = Array.from({ length: 80 }, (_, i) => `o${String(i).padStart(2, '0')}.md`);
  const edges = [{ from: 'me.md', to: 'hub.md' }, ...outer.map((rel) => ({ from: 'hub.md', to: rel })), { from: 'o79.md', to: 'o00.md' }];
  const graph: LinkGraph = { nodes: notes(['me.md', 'hub.md', ...outer]), edges };

  it('keeps 60 of 80 second-ring notes by degree, then rel, and counts the rest', () => {
    const hood = neighbourhood(graph, 'me.md', 2);
    const second = [...hood.rings].filter(([, d]) => d === 2).map(([rel]) => rel);
    expect(second.length).toBe(60);
    expect(hood.hidden).toBe(20);
    // o00 and o79 have two links, the others one.
    expect(second.slice(0, 3)).toEqual(['o00.md', 'o79.md', 'o01.md']);
    expect(hood.edges.every((e) => hood.rings.has(e.from) && hood.rings.has(e.to))).toBe(true);
  });

  it('at depth 1 keeps the first ring only, links taken both ways', () => {
    const hood = neighbourhood(graph, 'o05.md', 1);
    expect([...hood.rings.keys()].sort()).toEqual(['hub.md', 'o05.md']);
    expect(hood.hidden).toBe(0);
  });
});

describe('view transform', () => {
  it('fits the nodes with padding, within the zoom range', () => {
    const fit = fitTransform(
      [
        { x: 0, y: 0, r: 0 },
        { x: 100, y: 50, r: 0 },
      ],
      328,
      328,
      64,
      0.2,
      1.5,
    );
    expect(fit).toEqual({ k: 1.5, x: 164 - 50 * 1.5, y: 164 - 25 * 1.5 });
    expect(fitTransform([], 100, 100, 64, 0.2, 1.5)).toBeNull();
  });

  it('zooms around the pointer and never beyond 4 or below 0.2', () => {
    const t = { x: 10, y: 20, k: 1 };
    const z = zoomAt(t, 110, 70, -30);
    expect(z.k).toBeCloseTo(Math.exp(0.3), 6);
    // The graph point under the pointer stays there.
    expect((110 - z.x) / z.k).toBeCloseTo(100, 6);
    expect((70 - z.y) / z.k).toBeCloseTo(50, 6);
    let far = t;
    for (let i = 0; i < 100; i++) far = zoomAt(far, 0, 0, -500);
    expect(far.k).toBe(4);
    for (let i = 0; i < 100; i++) far = zoomAt(far, 0, 0, 500);
    expect(far.k).toBe(0.2);
  });
});

describe('painter helpers', () => {
  it.each([
    ['#191919', [25, 25, 25]],
    ['abc', [170, 187, 204]],
    [' #FbFbFa ', [251, 251, 250]],
    ['rgb(1, 2, 3)', [128, 128, 128]],
    ['#12345', [128, 128, 128]],
  ])('reads the colour %s', (text, rgb) => {
    expect(parseColour(text)).toEqual(rgb);
  });

  it('mixes a group colour 16% over the background', () => {
    expect(mixOver([42, 120, 214], [251, 251, 250], 0.16)).toEqual([218, 230, 244]);
  });

  it('hulls drop inner points and keep two points as they are', () => {
    const hull = convexHull([
      [0, 0],
      [10, 0],
      [5, 5],
      [10, 10],
      [0, 10],
    ]);
    expect(hull).toHaveLength(4);
    expect(hull).not.toContainEqual([5, 5]);
    expect(convexHull([
      [1, 1],
      [2, 2],
    ])).toEqual([
      [1, 1],
      [2, 2],
    ]);
  });

  // A big group's hull: every vertex a point of the group, every point inside or on it, and
  // a left turn at every vertex — for a cloud, a grid (ties for the extreme points) and a
  // line with repeated points.
  it.each([
    ['a cloud', Array.from({ length: 1500 }, (_, i): [number, number] => [Math.sin(i * 12.9898) * 437.5 % 300, Math.cos(i * 78.233) * 912.1 % 200])],
    ['a grid', Array.from({ length: 900 }, (_, i): [number, number] => [i % 30, Math.floor(i / 30)])],
    ['a line', Array.from({ length: 200 }, (_, i): [number, number] => [i % 50, 2 * (i % 50)])],
  ])('takes the hull of %s', (_, points) => {
    const hull = convexHull(points);
    const cross = (o: [number, number], a: [number, number], b: [number, number]) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    const at = (i: number) => hull[(i + hull.length) % hull.length] ?? [NaN, NaN];
    for (const vertex of hull) expect(points).toContainEqual(vertex);
    if (hull.length < 3) {
      expect(hull).toEqual([[0, 0], [49, 98]]);
      return;
    }
    hull.forEach((vertex, i) => {
      expect(cross(at(i - 1), vertex, at(i + 1))).toBeGreaterThan(0);
    });
    for (const p of points) expect(hull.every((a, i) => cross(a, at(i + 1), p) >= 0)).toBe(true);
  });

  // A hull's outline is its polygon grown by the pad: an arc of the pad's radius around each
  // corner, sweeping the corner's outer angle (2π in all), and every point of it at the pad
  // from the polygon.
  it.each([
    ['a square', [[0, 0], [10, 0], [10, 10], [0, 10]], 4],
    ['a triangle from the hull', convexHull([[0, 0], [30, 0], [12, 5], [0, 20]]), 3],
    ['two points (a capsule)', [[1, 1], [9, 4]], 2],
    ['one point twice (a disc)', [[3, 3], [3, 3]], 1],
  ] as [string, [number, number][], number][])('grows %s by the pad', (_, points, corners) => {
    const arcs: { x: number; y: number; from: number; to: number }[] = [];
    const moves: [number, number][] = [];
    traceGrownPolygon({ moveTo: (x: number, y: number) => moves.push([x, y]), arc: (x: number, y: number, r: number, from: number, to: number) => {
      expect(r).toBe(2);
      arcs.push({ x, y, from, to });
    }, closePath: () => {} } as unknown as CanvasPath, points, 2);
    expect(arcs).toHaveLength(corners);
    expect(arcs.reduce((sum, a) => sum + a.to - a.from, 0)).toBeCloseTo(2 * Math.PI, 9);
    const distance = ([px, py]: [number, number]) => Math.min(...points.map((p, i) => {
      const [ax, ay] = p;
      const [bx, by] = points[(i + 1) % points.length] ?? p;
      const length = (bx - ax) ** 2 + (by - ay) ** 2;
      const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / length));
      return Math.hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay));
    }));
    for (const { x, y, from, to } of arcs) {
      for (const angle of [from, (from + to) / 2, to]) expect(distance([x + 2 * Math.cos(angle), y + 2 * Math.sin(angle)])).toBeCloseTo(2, 9);
    }
    expect(moves).toHaveLength(1);
    expect(distance(moves[0] ?? [NaN, NaN])).toBeCloseTo(2, 9);
  });

  it('steps straight round the many small turns of a hull of many notes, staying at the pad', () => {
    const points = Array.from({ length: 400 }, (_, i): [number, number] => [100 * Math.cos((i / 400) * 2 * Math.PI), 100 * Math.sin((i / 400) * 2 * Math.PI)]);
    const steps: [number, number][] = [];
    let arcs = 0;
    traceGrownPolygon({ moveTo: (x: number, y: number) => steps.push([x, y]), lineTo: (x: number, y: number) => steps.push([x, y]), arc: () => arcs++, closePath: () => {} } as unknown as CanvasPath, points, 9);
    expect(arcs).toBe(0);
    expect(steps).toHaveLength(1 + 2 * 400);
    // Every point is the pad away from the circle's polygon (whose sides lie within 0.04 of the circle).
    for (const [x, y] of steps) expect(Math.abs(Math.hypot(x, y) - 109)).toBeLessThan(0.05);
  });

  it('refuses a label box that overlaps one placed, across grid cells', () => {
    const grid = new BoxGrid();
    expect(grid.place(60, 10, 130, 25)).toBe(true);
    expect(grid.place(125, 20, 200, 35)).toBe(false);
    expect(grid.place(130, 10, 200, 25)).toBe(true);
    expect(grid.place(-40, -10, -1, 5)).toBe(true);
  });
});

describe('hull corners at a tolerance', () => {
  const ring = (count: number, radius: number) => convexHull(Array.from({ length: count }, (_, i): [number, number] => [radius * Math.cos((i / count) * 2 * Math.PI), radius * Math.sin((i / count) * 2 * Math.PI)]));
  // How far the polygon through `kept` passes inside each of `points`: 0 for the kept ones.
  const worstMiss = (points: [number, number][], kept: [number, number][]) => {
    let worst = 0;
    for (const [px, py] of points) {
      let inside = Infinity;
      for (const [i, [ax, ay]] of kept.entries()) {
        const [bx, by] = kept[(i + 1) % kept.length] ?? [ax, ay];
        const cross = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / Math.hypot(bx - ax, by - ay);
        inside = Math.min(inside, cross);
      }
      worst = Math.max(worst, -inside);
    }
    return worst;
  };

  it.each([
    ['a ring of 1,125 notes 400 px across', ring(1125, 400), 0.1, 60, 250],
    ['a ring of 9,000 notes zoomed out', ring(9000, 80), 0.1, 20, 120],
    ['a square', [[0, 0], [10, 0], [10, 10], [0, 10]] as [number, number][], 0.1, 4, 4],
    ['a square with a corner barely out of a side', [[0, 0], [5, -0.05], [10, 0], [10, 10], [0, 10]] as [number, number][], 0.1, 4, 4],
    ['a square with a corner well out of a side', [[0, 0], [5, -1], [10, 0], [10, 10], [0, 10]] as [number, number][], 0.1, 5, 5],
  ])('%s keeps few corners and passes within the tolerance of the others', (_, points, tolerance, least, most) => {
    const kept = simplifyConvex(points, tolerance);
    expect(kept.length).toBeGreaterThanOrEqual(least);
    expect(kept.length).toBeLessThanOrEqual(most);
    const given = new Set(points.map((p) => p.join(',')));
    expect(kept.every((p) => given.has(p.join(',')))).toBe(true);
    expect(worstMiss(points, kept)).toBeLessThanOrEqual(tolerance + 1e-9);
  });

  it('leaves triangles, pairs and single points as they are', () => {
    const triangle: [number, number][] = [[0, 0], [1, 0], [0, 1]];
    expect(simplifyConvex(triangle, 5)).toEqual(triangle);
    expect(simplifyConvex([[0, 0], [3, 4]], 1)).toEqual([[0, 0], [3, 4]]);
    expect(simplifyConvex([[2, 2]], 1)).toEqual([[2, 2]]);
  });
});
