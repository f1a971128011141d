// The global graph view: every note of the vault (the largest linked group of a big vault
// unless all are asked for) laid out by the force simulation on a canvas that can be
// panned, zoomed and rearranged by dragging; a search that highlights and steps through
// matches; folder hulls while grouping. Frames are asked for only while the layout moves,
// something eases or the view animates, and never while the view is hidden.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';

import { api, type LinkGraph } from '../api';
import { readStorage, storageKeys, writeStorage } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { isMacPlatform } from '../tree/platform';
import { bigGraphNodes, fitTransform, globalLayout, indexGraph, linkCount as countLinks, neighbourLists, sameGraph, searchMatches, stepMatch, zoomAt, type IndexedGraph, type LayoutOptions, type Transform } from './model';
import { openNoteFromGraph, useSize } from './common';
import { canvasContext, GraphPainter } from './painter';
import { globalSimulation, type GraphSimulation, type IndexedEdge, type SimNode } from './simulation';

const fitPadding = 64;
const frameBudgetMs = 10;
const dragThreshold = 4;
const focusMs = 160;

declare global {
  interface Window {
    /** Under a driver: where the graph's nodes are on screen, for the end-to-end runs. */
    __tamselGraph?: () => { nodes: { rel: string; x: number; y: number; r: number }[]; cooled: boolean; frames: number } & Timings;
  }
}

/** When the steps before the first frame and the cooling happened (performance.now()),
 *  for the benchmarks; null until they have. */
interface Timings {
  answeredAt: number | null;
  layoutFrom: number | null;
  layoutTo: number | null;
  paintFrom: number | null;
  firstFrameAt: number | null;
  cooledAt: number | null;
  ticks: number;
}

interface Stats extends Timings {
  frames: number;
}

const noTimings = (): Stats => ({ answeredAt: null, layoutFrom: null, layoutTo: null, paintFrom: null, firstFrameAt: null, cooledAt: null, ticks: 0, frames: 0 });

interface Press {
  x: number;
  y: number;
  node: number;
  offsetX: number;
  offsetY: number;
  moved: boolean;
  lastX: number;
  lastY: number;
}

interface Layout {
  nodes: SimNode[];
  edges: IndexedEdge[];
  /** The simulation, made when first asked for: the start placement is painted first. */
  simulation: () => GraphSimulation;
  stop: () => void;
  /** The nodes linked to a node (the same set while asked for the same node). */
  neighbours: (node: number) => ReadonlySet<number>;
  hasIsolated: boolean;
  /** When making it started and ended. */
  madeFrom: number;
  madeAt: number;
}

/** Fixes a node of the running layout at a point, or frees it (null). */
function pinNode(node: SimNode, x: number | null, y: number | null): void {
  node.fx = x;
  node.fy = y;
  if (x !== null && y !== null) {
    node.x = x;
    node.y = y;
  }
}

const noNeighbours: ReadonlySet<number> = new Set();

/** The layout of a graph on its start circle. Its simulation is made when the layout
 *  first moves, and a node's set of neighbours when it is hovered, not before the first
 *  frame. */
function makeLayout(graph: LinkGraph, indexed: IndexedGraph, options: LayoutOptions): Layout {
  const madeFrom = performance.now();
  const next = globalLayout(graph, options, indexed);
  const nodes = next.nodes as SimNode[];
  const edges: IndexedEdge[] = next.indexed;
  const linkedTo = neighbourLists(nodes.length, edges);
  let asked = -1;
  let answer = noNeighbours;
  const neighbours = (node: number): ReadonlySet<number> => {
    if (node !== asked) {
      asked = node;
      answer = node >= 0 ? new Set(linkedTo(node)) : noNeighbours;
    }
    return answer;
  };
  let made: GraphSimulation | null = null;
  const simulation = () => (made ??= globalSimulation(nodes, edges, options.width, options.height, options.grouping));
  const stop = () => made?.stop();
  return { nodes, edges, simulation, stop, neighbours, hasIsolated: next.hasIsolated, madeFrom, madeAt: performance.now() };
}

interface LoopState {
  active: boolean;
  width: number;
  height: number;
  layout: Layout | null;
  visible: (i: number) => boolean;
  matches: ReadonlySet<number>;
  focused: number;
  grouping: boolean;
}

interface LoopRefs {
  live: RefObject<LoopState>;
  canvas: RefObject<HTMLCanvasElement | null>;
  transform: RefObject<Transform>;
  autoFit: RefObject<boolean>;
  cooled: RefObject<boolean>;
  /** A new layout's first frame is still to come: it paints the start placement at once. */
  unpainted: RefObject<boolean>;
  positions: RefObject<number>;
  hovered: RefObject<number>;
  focusAnim: RefObject<{ from: Transform; to: Transform; start: number } | null>;
  frame: RefObject<number>;
  painter: RefObject<GraphPainter>;
  stats: RefObject<Stats>;
}

/** One frame: ticks within the budget, the fit or the focus animation, the paint; then
 *  another frame only while something still moves. */
function frameLoop({ live, canvas, transform, autoFit, cooled, unpainted, positions, hovered, focusAnim, frame, painter, stats }: LoopRefs): (now: number) => void {
    const run = (now: number) => {
    frame.current = 0;
    const state = live.current;
    const current = state.layout;
    const element = canvas.current;
    if (!state.active || !current || !element) return;
    let again = false;
    const start = performance.now();
    let ticks = 0;
    // The first tick of a big layout can take longer than a frame, and so can making its
    // simulation: the start placement is shown first and the layout moves from the next
    // frame on.
    const simulation = unpainted.current ? null : current.simulation();
    unpainted.current = false;
    while (simulation && simulation.alpha() > simulation.alphaMin() && performance.now() - start < frameBudgetMs && !(cooled.current && ticks >= 2)) {
      simulation.tick();
      ticks++;
    }
    if (ticks > 0) positions.current++;
    stats.current.ticks += ticks;
    if (autoFit.current) {
      const fitted = fitTransform(current.nodes.filter((_, i) => state.visible(i)), state.width, state.height, fitPadding, 0.2, 1.5);
      if (fitted) transform.current = fitted;
    }
    const anim = focusAnim.current;
    if (anim) {
      const p = Math.min(1, (now - anim.start) / focusMs);
      const e = 1 - (1 - p) ** 3;
      transform.current = {
        x: anim.from.x + (anim.to.x - anim.from.x) * e,
        y: anim.from.y + (anim.to.y - anim.from.y) * e,
        k: anim.from.k + (anim.to.k - anim.from.k) * e,
      };
      if (p < 1) again = true;
      else focusAnim.current = null;
    }
    const hover = hovered.current;
    stats.current.paintFrom ??= performance.now();
    const easing = painter.current.paint(element, {
      nodes: current.nodes,
      edges: current.edges,
      visible: state.visible,
      transform: transform.current,
      width: state.width,
      height: state.height,
      hovered: hover,
      focused: state.focused,
      matches: state.matches,
      neighbours: current.neighbours(hover),
      hulls: state.grouping,
      positions: positions.current,
      // The start placement is on screen for a frame or two before the layout moves it:
      // its labels would only flicker, and placing thousands of them the first time costs
      // the first picture tens of milliseconds. They fade in as the layout starts.
      labels: simulation !== null,
    }, now);
    stats.current.frames++;
    stats.current.firstFrameAt ??= performance.now();
    if (!simulation || simulation.alpha() > simulation.alphaMin()) again = true;
    else {
      cooled.current = true;
      stats.current.cooledAt ??= performance.now();
    }
    if (!again && !easing) return;
    // The start placement goes on screen alone: the frame that makes the simulation and
    // paints again is asked for from the animation frame that renders it, so that its work
    // (a few hundred milliseconds for a big graph) does not hold the first picture back.
    if (!simulation) frame.current = requestAnimationFrame(() => (frame.current = requestAnimationFrame(run)));
    else frame.current = requestAnimationFrame(run);
    };
    return run;
}

export default function GraphView({ active }: { active: boolean }) {
  const t = useText();
  const version = useVaultStore((s) => s.vaultVersion);
  const recent = useVaultStore((s) => s.recentNotes[0] ?? null);
  const [graph, setGraph] = useState<LinkGraph | null>(null);
  const [failed, setFailed] = useState(false);
  const [grouping, setGrouping] = useState(() => readStorage(storageKeys.graphGroups) !== '0');
  const [showIsolated, setShowIsolated] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const [query, setQuery] = useState('');
  const [focusedMatch, setFocusedMatch] = useState<number | null>(null);
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  const [cursor, setCursor] = useState('grab');
  const size = useSize(host);
  const canvas = useRef<HTMLCanvasElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const loaded = useRef<LinkGraph | null>(null);
  const stats = useRef<Stats>(noTimings());

  // ---- Loading ----
  // Asked in the commit that shows the view: a passive effect would wait for the first paint
  // of the view, which with a large window can take a few hundred milliseconds.
  useLayoutEffect(() => {
    if (!active) return;
    let live = true;
    api.linkGraph().then(
      (answer) => {
        if (!live) return;
        stats.current.answeredAt = performance.now();
        if (loaded.current && sameGraph(loaded.current, answer)) return;
        loaded.current = answer;
        setGraph(answer);
        setFailed(false);
      },
      () => {
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [active, version]);

  useEffect(() => {
    if (!active) return;
    const frame = requestAnimationFrame(() => search.current?.focus());
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [active]);

  // The answer indexed once for both the count and the layout.
  const indexed = useMemo(() => (graph ? indexGraph(graph) : null), [graph]);
  const linkCount = useMemo(() => (graph && indexed ? countLinks(graph, indexed) : 0), [graph, indexed]);

  // ---- The layout ----
  // A new layout when the graph, a switch that changes the shown notes, or grouping
  // changes; "Show unlinked notes" changes the shown notes only for a big graph.
  const big = graph !== null && graph.nodes.length > bigGraphNodes;
  const layoutIsolated = big && !showAll ? showIsolated : false;
  const { width, height } = size;
  // Once the canvas had a size the layout stays, also while the tab is hidden (no size).
  const [ready, setReady] = useState(false);
  if (!ready && width > 0 && height > 0) setReady(true);
  const built = useMemo((): Layout | null => {
    if (!graph || !indexed || !ready) return null;
    return makeLayout(graph, indexed, { showAll, showIsolated: layoutIsolated, grouping, width, height });
    // The size counts only for the start circle: resizing refits the running layout.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [graph, indexed, showAll, layoutIsolated, grouping, ready]);

  const visible = useCallback((i: number) => {
    const node = built?.nodes[i];
    return node !== undefined && (!node.isolated || showIsolated);
  }, [built, showIsolated]);

  const matchList = useMemo(() => {
    const indexed = (built?.nodes ?? []).map((n, i) => ({ rel: n.rel, title: n.title, degree: n.degree, i })).filter((n) => visible(n.i));
    return searchMatches(indexed, query).map((n) => n.i);
  }, [built, visible, query]);
  const focusedIndex = focusedMatch !== null ? (matchList[focusedMatch] ?? -1) : -1;
  const recentIndex = useMemo(() => built?.nodes.findIndex((n) => n.rel === recent) ?? -1, [built, recent]);

  // ---- The frame loop (it reads refs only, so frames cost no render) ----
  const live = useRef<LoopState>({ active, width, height, layout: built, visible, matches: new Set<number>(), focused: -1, grouping });
  const transform = useRef<Transform>({ x: 0, y: 0, k: 1 });
  const autoFit = useRef(true);
  const cooled = useRef(false);
  const unpainted = useRef(true);
  const positions = useRef(0);
  const hovered = useRef(-1);
  const press = useRef<Press | null>(null);
  const focusAnim = useRef<{ from: Transform; to: Transform; start: number } | null>(null);
  const frame = useRef(0);
  const painter = useRef(new GraphPainter());

  const runFrame = useRef<(now: number) => void>(() => {});
  // Made before the effects below ask for the first frame.
  useLayoutEffect(() => {
    runFrame.current = frameLoop({ live, canvas, transform, autoFit, cooled, unpainted, positions, hovered, focusAnim, frame, painter, stats });
  }, []);

  const requestFrame = useCallback(() => {
    if (frame.current === 0 && live.current.active) frame.current = requestAnimationFrame(runFrame.current);
  }, []);

  useLayoutEffect(() => {
    live.current = { active, width, height, layout: built, visible, matches: new Set(matchList), focused: focusedIndex >= 0 ? focusedIndex : recentIndex, grouping };
    requestFrame();
  });

  // A new layout starts from the identity transform, fitting itself as it runs. Its start
  // placement is painted in this commit: waiting for an animation frame first would leave the
  // canvas empty for as long as the web view takes to offer one, which in a busy window was
  // up to a few hundred milliseconds; the frames after it come as animation frames.
  useLayoutEffect(() => {
    if (!built) return;
    transform.current = { x: 0, y: 0, k: 1 };
    autoFit.current = true;
    cooled.current = false;
    unpainted.current = true;
    hovered.current = -1;
    stats.current = { ...noTimings(), frames: stats.current.frames, answeredAt: stats.current.answeredAt, layoutFrom: built.madeFrom, layoutTo: built.madeAt };
    painter.current.reset();
    positions.current++;
    if (frame.current !== 0) {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    }
    runFrame.current(performance.now());
    return () => {
      built.stop();
    };
  }, [built]);

  // The canvas takes its size while the graph is still on its way (see canvasContext).
  useLayoutEffect(() => {
    if (active && canvas.current) canvasContext(canvas.current, width, height);
  }, [active, width, height]);

  useEffect(() => {
    if (active) requestFrame();
    else if (frame.current !== 0) {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    }
  }, [active, requestFrame]);

  useEffect(
    () => () => {
      if (frame.current !== 0) cancelAnimationFrame(frame.current);
    },
    [],
  );

  // Test hook under a driver.
  useEffect(() => {
    if (!navigator.webdriver || !active) return;
    window.__tamselGraph = () => {
      const box = canvas.current?.getBoundingClientRect();
      const tr = transform.current;
      const nodes = (live.current.layout?.nodes ?? [])
        .filter((_, i) => visible(i))
        .map((n) => ({ rel: n.rel, x: (box?.left ?? 0) + n.x * tr.k + tr.x, y: (box?.top ?? 0) + n.y * tr.k + tr.y, r: n.r }));
      return { nodes, cooled: cooled.current, ...stats.current };
    };
    return () => {
      delete window.__tamselGraph;
    };
  }, [active, visible]);

  // ---- Pointer ----
  const pointAt = (event: { clientX: number; clientY: number }) => {
    const box = canvas.current?.getBoundingClientRect();
    return { x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) };
  };
  const nodeAt = (x: number, y: number): number => {
    const nodes = live.current.layout?.nodes ?? [];
    const tr = transform.current;
    let best = -1;
    let bestDistance = Infinity;
    nodes.forEach((n, i) => {
      if (!visible(i)) return;
      const d = Math.hypot(n.x * tr.k + tr.x - x, n.y * tr.k + tr.y - y);
      if (d <= Math.max(n.r + 3, 8) && d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    });
    return best;
  };
  const stopAutomatic = () => {
    autoFit.current = false;
    focusAnim.current = null;
  };
  const setHover = (index: number) => {
    if (hovered.current === index) return;
    hovered.current = index;
    setCursor(index >= 0 ? 'pointer' : 'grab');
    requestFrame();
  };

  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const { x, y } = pointAt(event);
    const node = nodeAt(x, y);
    const tr = transform.current;
    const n = live.current.layout?.nodes[node];
    press.current = {
      x,
      y,
      node,
      offsetX: n ? n.x - (x - tr.x) / tr.k : 0,
      offsetY: n ? n.y - (y - tr.y) / tr.k : 0,
      moved: false,
      lastX: x,
      lastY: y,
    };
  };
  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = pointAt(event);
    const held = press.current;
    if (!held) {
      setHover(nodeAt(x, y));
      return;
    }
    if (!held.moved) {
      if (Math.hypot(x - held.x, y - held.y) <= dragThreshold) return;
      held.moved = true;
      stopAutomatic();
      const current = live.current.layout;
      if (held.node >= 0 && current) {
        cooled.current = true;
        const simulation = current.simulation();
        simulation.alphaTarget(0.3);
        if (simulation.alpha() < 0.3) simulation.alpha(0.3);
        setCursor('grabbing');
      }
    }
    const tr = transform.current;
    const node = live.current.layout?.nodes[held.node];
    if (node) {
      pinNode(node, (x - tr.x) / tr.k + held.offsetX, (y - tr.y) / tr.k + held.offsetY);
      positions.current++;
    } else {
      transform.current = { ...tr, x: tr.x + x - held.lastX, y: tr.y + y - held.lastY };
    }
    held.lastX = x;
    held.lastY = y;
    requestFrame();
  };
  const onPointerUp = () => {
    const held = press.current;
    press.current = null;
    if (!held) return;
    const node = live.current.layout?.nodes[held.node];
    if (node && held.moved) {
      pinNode(node, null, null);
      live.current.layout?.simulation().alphaTarget(0);
      setCursor('pointer');
      requestFrame();
    } else if (node && !held.moved) openNoteFromGraph(node.rel);
  };

  // The wheel scrolls nothing else: its listener is not passive.
  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      stopAutomatic();
      const scale = event.deltaMode === 1 ? 16 : 1;
      const dx = event.deltaX * scale;
      const dy = event.deltaY * scale;
      if (event.ctrlKey || event.metaKey) {
        const box = element.getBoundingClientRect();
        transform.current = zoomAt(transform.current, event.clientX - box.left, event.clientY - box.top, dy);
      } else {
        const tr = transform.current;
        transform.current = { ...tr, x: tr.x - dx, y: tr.y - dy };
      }
      requestFrame();
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      element.removeEventListener('wheel', onWheel);
    };
  }, [requestFrame]);

  // ---- Search ----
  const focusMatch = (index: number | null) => {
    setFocusedMatch(index);
    const node = index !== null ? live.current.layout?.nodes[matchList[index] ?? -1] : undefined;
    if (!node || index === null) return;
    hovered.current = matchList[index] ?? -1;
    autoFit.current = false;
    const from = transform.current;
    const k = Math.min(4, Math.max(from.k, 1.2));
    focusAnim.current = { from, to: { k, x: width / 2 - node.x * k, y: height / 2 - node.y * k }, start: performance.now() };
    requestFrame();
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    const mac = isMacPlatform();
    if (event.key === 'Enter' && (mac ? event.metaKey : event.ctrlKey)) {
      event.preventDefault();
      const node = live.current.layout?.nodes[matchList[focusedMatch ?? 0] ?? -1];
      if (node) openNoteFromGraph(node.rel);
    } else if (event.key === 'Enter' || event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      focusMatch(stepMatch(focusedMatch, matchList.length, event.key === 'ArrowUp' || (event.key === 'Enter' && event.shiftKey)));
    } else if (event.key === 'Escape' && query !== '') {
      event.preventDefault();
      setQuery('');
      setFocusedMatch(null);
    }
  };

  const hasNodes = (graph?.nodes.length ?? 0) > 0;
  const hasIsolated = built?.hasIsolated ?? false;
  const counter = query.trim() === '' ? null : matchList.length === 0 ? t('graph.noMatches') : focusedMatch !== null ? `${String(focusedMatch + 1)} / ${String(matchList.length)}` : String(matchList.length);

  return (
    <div data-view="graph" ref={setHost} className="relative h-full w-full overflow-hidden bg-bg">
      <canvas
        ref={canvas}
        aria-label={t('graph.aria')}
        data-graph-canvas=""
        className="absolute inset-0 block h-full w-full touch-none"
        style={{ cursor }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onPointerLeave={() => {
          if (!press.current) setHover(-1);
        }}
      />
      {failed && !graph ? (
        <div className="absolute inset-0 flex items-center justify-center text-[13px] text-muted">{t('graph.loadFailed')}</div>
      ) : null}
      <div className="absolute top-3 left-3 flex flex-wrap items-center gap-3 rounded-lg border border-line bg-bg/95 px-2 py-1.5 text-[12.5px] text-ink shadow-sm">
        <div className="relative flex items-center">
          <input
            ref={search}
            type="search"
            value={query}
            placeholder={t('graph.search')}
            aria-label={t('graph.search')}
            data-graph-search=""
            onChange={(event) => {
              setQuery(event.target.value);
              setFocusedMatch(null);
            }}
            onKeyDown={onSearchKey}
            className="h-7 rounded-md border border-line bg-bg px-2 pr-16 text-[12.5px] text-ink outline-none focus:border-faint"
            style={{ width: 240 }}
          />
          {counter !== null && (
            <span data-graph-counter="" className="pointer-events-none absolute right-2 text-[11.5px] text-muted">
              {counter}
            </span>
          )}
        </div>
        {hasNodes && (
          <>
            <span className="h-4 w-px bg-line" aria-hidden />
            <Switch
              label={t('graph.groupFolders')}
              on={grouping}
              onChange={(on) => {
                setGrouping(on);
                writeStorage(storageKeys.graphGroups, on ? '1' : '0');
              }}
            />
            {hasIsolated && <Switch label={t('graph.showIsolated')} on={showIsolated} onChange={setShowIsolated} />}
            {big && <Switch label={t('graph.showAll')} on={showAll} onChange={setShowAll} />}
          </>
        )}
      </div>
      {graph && (
        <div data-graph-counts="" className="absolute bottom-3 left-3 text-[11.5px] text-muted">
          {t('graph.counts', { notes: graph.nodes.length, links: linkCount })}
        </div>
      )}
    </div>
  );
}

function Switch({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      onClick={() => {
        onChange(!on);
      }}
      className="flex items-center gap-1.5 rounded-md px-1 py-0.5 text-[12.5px] text-ink hover:bg-hover"
    >
      <span className="relative inline-block h-3.5 w-6 rounded-full transition-colors" style={{ background: on ? 'var(--accent)' : 'var(--line)' }} aria-hidden>
        <span className={`absolute top-0.5 h-2.5 w-2.5 rounded-full bg-bg transition-all ${on ? 'left-3' : 'left-0.5'}`} />
      </span>
      {label}
    </button>
  );
}

