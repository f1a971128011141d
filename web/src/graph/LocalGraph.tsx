// The local graph of a note pane's footer: the notes one or two links away from the note,
// laid out once around it and drawn by the graph painter. Opened and closed with its
// toggle; the toggle and the depth are remembered. Clicking a node opens that note.
import { IconChevronRight } from '@tabler/icons-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';

import { api, type LinkGraph } from '../api';
import { useReducedMotion } from '../components/motion';
import { readStorage, storageKeys, writeStorage } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { openNoteFromGraph, useSize } from './common';
import { fitTransform, groupHues, groupOf, neighbourhood, neighbourhoodSignature, nodeRadius, type Transform } from './model';
import { GraphPainter } from './painter';
import { indexEdges, localLayout, type IndexedEdge, type SimNode } from './simulation';

const canvasHeight = 260;
const empty: LinkGraph = { nodes: [], edges: [] };

interface Built {
  nodes: SimNode[];
  edges: IndexedEdge[];
  firstRing: Set<number>;
  centre: number;
  neighbours: Map<number, Set<number>>;
}

export default function LocalGraph({ rel, active }: { rel: string; active: boolean }) {
  const t = useText();
  const version = useVaultStore((s) => s.vaultVersion);
  const reduced = useReducedMotion() ?? false;
  const [open, setOpen] = useState(() => readStorage(storageKeys.localGraphOpen) === '1');
  const [depth, setDepth] = useState<1 | 2>(() => (readStorage(storageKeys.localGraphDepth) === '2' ? 2 : 1));
  const [graph, setGraph] = useState<LinkGraph | null>(null);

  useEffect(() => {
    if (!open || !active) return;
    let live = true;
    api.linkGraph().then(
      (answer) => {
        if (live) setGraph(answer);
      },
      () => {
        if (live) setGraph(empty);
      },
    );
    return () => {
      live = false;
    };
  }, [open, active, rel, version]);

  const hood = useMemo(() => (graph ? neighbourhood(graph, rel, depth) : null), [graph, rel, depth]);
  const firstRing = hood ? [...hood.rings.values()].filter((d) => d === 1).length : 0;
  const toggle = () => {
    setOpen(!open);
    writeStorage(storageKeys.localGraphOpen, open ? '0' : '1');
  };
  const choose = (next: 1 | 2) => {
    setDepth(next);
    writeStorage(storageKeys.localGraphDepth, String(next));
  };

  return (
    <section data-local-graph="" className="mt-4">
      <div className="flex items-center gap-2">
        <button type="button" aria-expanded={open} onClick={toggle} className="flex items-center gap-1 font-medium text-muted hover:text-ink">
          <IconChevronRight size={14} className={`transition-transform ${open ? 'rotate-90' : ''}`} aria-hidden />
          {t('graph.local')}
          {open && firstRing > 0 ? <span className="text-faint">{firstRing}</span> : null}
        </button>
        {open && (
          <div className="ml-auto flex items-center gap-1">
            {([1, 2] as const).map((d) => (
              <button
                key={d}
                type="button"
                aria-label={t('graph.depth', { count: d })}
                aria-pressed={depth === d}
                onClick={() => {
                  choose(d);
                }}
                className={`h-6 w-6 rounded-md text-[12px] ${depth === d ? 'bg-active text-ink' : 'text-muted hover:bg-hover'}`}
              >
                {d}
              </button>
            ))}
            <button
              type="button"
              onClick={() => {
                useVaultStore.getState().setView({ type: 'graph' });
              }}
              className="h-6 rounded-md px-2 text-[12px] text-muted hover:bg-hover hover:text-ink"
            >
              {t('graph.openFull')}
            </button>
          </div>
        )}
      </div>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            key="content"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: 'auto', opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: reduced ? 0 : 0.16 }}
            className="overflow-hidden"
          >
            {hood && hood.rings.size <= 1 ? (
              <p className="py-3">{t('graph.localEmpty')}</p>
            ) : hood ? (
              <>
                <LocalCanvas rel={rel} hood={hood} graph={graph ?? empty} version={version} />
                {hood.hidden > 0 ? <p className="pt-1 text-[12px] text-faint">{t('graph.localHidden', { count: hood.hidden })}</p> : null}
              </>
            ) : (
              <div style={{ height: canvasHeight }} />
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </section>
  );
}

function LocalCanvas({ rel, hood, graph, version }: { rel: string; hood: ReturnType<typeof neighbourhood>; graph: LinkGraph; version: number }) {
  const t = useText();
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  const { width } = useSize(host);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hover, setHover] = useState(-1);
  const signature = neighbourhoodSignature(rel, hood);
  const known = width > 0;
  const grouping = readStorage(storageKeys.graphGroups) !== '0';

  // Laid out again only when the neighbourhood itself changes.
  const built = useMemo((): Built => {
    const titles = new Map(graph.nodes.map((n) => [n.rel, n.title]));
    const hues = grouping ? groupHues(hood.rings.keys()) : new Map<string, number>();
    const nodes: SimNode[] = [...hood.rings.keys()].map((r) => {
      const degree = hood.degree.get(r) ?? 0;
      const group = groupOf(r);
      return { rel: r, title: titles.get(r) ?? r, x: 0, y: 0, r: nodeRadius(degree), degree, isolated: degree === 0, group, hue: group !== null ? (hues.get(group) ?? null) : null };
    });
    const edges = indexEdges(nodes, hood.edges);
    localLayout(nodes, hood.rings, edges, width > 0 ? width / canvasHeight : 2);
    const neighbours = new Map<number, Set<number>>();
    for (const e of edges) {
      neighbours.set(e.a, (neighbours.get(e.a) ?? new Set()).add(e.b));
      neighbours.set(e.b, (neighbours.get(e.b) ?? new Set()).add(e.a));
    }
    const firstRing = new Set(nodes.flatMap((n, i) => (hood.rings.get(n.rel) === 1 ? [i] : [])));
    return { nodes, edges, firstRing, centre: nodes.findIndex((n) => n.rel === rel), neighbours };
    // The signature stands for the neighbourhood; the width counts once it is known.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature, known, grouping]);

  const transform = useMemo<Transform>(() => fitTransform(built.nodes, width, canvasHeight, 28, 0.3, 1.3) ?? { x: 0, y: 0, k: 1 }, [built, width]);
  const painter = useRef(new GraphPainter());
  const frame = useRef(0);

  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element || width <= 0) return;
    const draw = (now: number) => {
      frame.current = 0;
      const moving = painter.current.paint(
        element,
        {
          nodes: built.nodes,
          edges: built.edges,
          visible: () => true,
          transform,
          width,
          height: canvasHeight,
          hovered: hover,
          focused: built.centre,
          matches: noMatches,
          neighbours: built.neighbours.get(hover) ?? noMatches,
          hulls: false,
          alwaysLabel: built.firstRing,
          positions: 0,
        },
        now,
      );
      if (moving) frame.current = requestAnimationFrame(draw);
    };
    frame.current = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [built, transform, width, hover, version]);

  const nodeAt = (event: MouseEvent<HTMLCanvasElement>): number => {
    const box = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - box.left;
    const y = event.clientY - box.top;
    let best = -1;
    let bestDistance = Infinity;
    built.nodes.forEach((n, i) => {
      const d = Math.hypot(n.x * transform.k + transform.x - x, n.y * transform.k + transform.y - y);
      if (d <= Math.max(n.r + 3, 8) && d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    });
    return best;
  };

  return (
    <div ref={setHost} className="relative w-full" style={{ height: canvasHeight }}>
      <canvas
        ref={canvas}
        aria-label={t('graph.local')}
        data-local-canvas=""
        className="block h-full w-full"
        style={{ cursor: hover >= 0 && hover !== built.centre ? 'pointer' : 'default' }}
        onPointerMove={(event) => {
          setHover(nodeAt(event));
        }}
        onPointerLeave={() => {
          setHover(-1);
        }}
        onClick={(event) => {
          const at = nodeAt(event);
          const node = built.nodes[at];
          if (node && at !== built.centre) openNoteFromGraph(node.rel);
        }}
      />
    </div>
  );
}

const noMatches: ReadonlySet<number> = new Set();
