// The library's scrolling shelf: the grid of cards of one listing, rendered only for the rows
// near the visible area, a row at a time. It keeps the scroll position and the view's size to
// itself, so that scrolling re-renders this shelf and the rows coming near, never the view
// around it (its drag-and-drop context, header and crumbs). The head texts of the previews
// are read in batches ahead of the rendered rows, so that a card is drawn once, with its
// preview, rather than drawn empty and again when its text comes.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';

import type { TreeNode } from '../api';
import { mayMove } from '../stores/vaultStore';
import { useText } from '../text';
import { useHeadStore } from './headStore';
import { FolderCard, NoteCard, type CardActions } from './LibraryCards';
import { gridMetrics, rowsNear, sidePadding, widenRows, type GridMetrics, type RowRange } from './libraryModel';

/** Rows within this distance of the visible area are rendered: far enough that a fast scroll
 *  starts with rows already painted, which the web view is slow to do for the first new
 *  layers of a scroll. */
const nearPx = 1600;
/** A folder's first frame renders only the rows in view: the rows further within reach
 *  join once that frame is on screen, so that opening a folder paints a screenful of cards
 *  and not twice as many. */
const firstFramePx = 0;
/** A read of heads starts once a row within this distance beyond the rendered rows has none,
 *  so that its text is in before the row comes near enough to be rendered. */
const readPx = nearPx;
/** The heads read with those: the rows within this distance beyond the rendered rows, so that
 *  a steady scroll asks only now and then. */
const aheadPx = readPx + 3 * nearPx;
const noCovers: TreeNode[] = [];

export interface ShelfProps {
  /** The folder shown: a new one starts with the rows in view. */
  folder: string;
  /** The scrolling element, which the view brings back to the top when it opens a folder. */
  scroller: RefObject<HTMLDivElement | null>;
  entries: readonly TreeNode[];
  /** Each folder's cover notes, the same arrays while the listing stays. */
  covers: ReadonlyMap<string, TreeNode[]>;
  /** Whether the view is shown: a hidden view reads no heads. */
  active: boolean;
  vaultRoot: string;
  pinned: readonly string[];
  renaming: string | null;
  menuRel: string | null;
  dragged: TreeNode | null;
  actions: CardActions;
}

export const LibraryShelf = memo(function LibraryShelf({ folder, scroller, entries, covers, active, vaultRoot, pinned, renaming, menuRel, dragged, actions }: ShelfProps) {
  const t = useText();
  const folders = useMemo(() => entries.some((n) => n.kind === 'folder'), [entries]);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const metrics = useMemo(() => gridMetrics(size.width, folders), [size.width, folders]);
  const rowStep = metrics.rowHeight + metrics.gap;
  // The rows of cards, each the same array while the listing and the columns stay.
  const rows = useMemo(() => {
    const out: TreeNode[][] = [];
    for (let i = 0; i < entries.length; i += metrics.columns) out.push(entries.slice(i, i + metrics.columns));
    return out;
  }, [entries, metrics.columns]);

  // The rendered rows change only when a row comes near or goes away; a scroll event reads
  // nothing but the scroll offset (the view's size comes from the resize observer).
  const [near, setNear] = useState<RowRange>({ first: 0, last: -1 });
  const [reach, setReach] = useState(firstFramePx);
  const [shownFolder, setShownFolder] = useState(folder);
  if (shownFolder !== folder) {
    setShownFolder(folder);
    setReach(firstFramePx);
  }
  const grid = useRef({ top: 0, height: 0, rowStep, rowCount: rows.length, reach });
  const placeRows = useCallback(() => {
    const { top, height, rowStep: step, rowCount, reach: margin } = grid.current;
    const next = rowsNear(top, height, step, rowCount, margin);
    setNear((old) => (old.first === next.first && old.last === next.last ? old : next));
  }, []);
  useLayoutEffect(() => {
    grid.current = { ...grid.current, height: size.height, rowStep, rowCount: rows.length, reach };
    placeRows();
  }, [size.height, rowStep, rows.length, reach, placeRows]);
  // A message posted from an animation frame arrives once that frame is rendered.
  useEffect(() => {
    if (reach === nearPx) return;
    let channel: MessageChannel | null = null;
    const frame = requestAnimationFrame(() => {
      channel = new MessageChannel();
      channel.port1.onmessage = () => {
        setReach(nearPx);
      };
      channel.port2.postMessage(0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (channel) channel.port1.onmessage = null;
    };
  }, [reach]);
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    setSize({ width: box.clientWidth, height: box.clientHeight });
    const watch = new ResizeObserver(([entry]) => {
      if (!entry) return;
      const { width, height } = entry.contentRect;
      setSize((old) => (old.width === width && old.height === height ? old : { width, height }));
    });
    watch.observe(box);
    const onScroll = () => {
      grid.current.top = box.scrollTop;
      placeRows();
    };
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      watch.disconnect();
      box.removeEventListener('scroll', onScroll);
    };
  }, [scroller, placeRows]);

  // The head texts of the notes and first covers in the rendered rows and the rows just
  // beyond them, read together with those of the rows further on.
  useEffect(() => {
    if (!active || near.last < near.first) return;
    const wanted = (px: number) => {
      const range = widenRows(near, px, rowStep, rows.length);
      return rows
        .slice(range.first, range.last + 1)
        .flat()
        .flatMap((n) => (n.kind === 'note' ? [n] : (covers.get(n.rel) ?? []).slice(0, 1)));
    };
    void useHeadStore.getState().load(wanted(readPx), wanted(aheadPx));
  }, [active, near, rows, rowStep, covers]);

  // The scroller takes its size from the view and keeps its layout and painting to itself
  // (`contain: strict`). That also makes it a stacking context, which its row layers need:
  // under a scroller that is none, the web view stalled one frame early in every fast scroll
  // for 50–130 ms, clearing large new buffers, and its other frames were slower too.
  return (
    <div ref={scroller} data-library-scroll="" className="h-full overflow-y-auto" style={{ contain: 'strict' }}>
      {entries.length === 0 ? (
        <p className="px-6 py-8 text-[13px] text-muted">{t('library.empty')}</p>
      ) : size.width > 0 ? (
        <div className="relative" style={{ height: rows.length * rowStep - metrics.gap + 2 * sidePadding }}>
          {rows.slice(near.first, near.last + 1).map((cells, i) => (
            <LibraryRow
              key={near.first + i}
              index={near.first + i}
              cells={cells}
              metrics={metrics}
              covers={covers}
              vaultRoot={vaultRoot}
              pinned={pinned}
              renaming={renaming}
              menuRel={menuRel}
              dragged={dragged}
              actions={actions}
            />
          ))}
        </div>
      ) : null}
    </div>
  );
});

/** A row takes the shelf's card state as it is, beside its own place and cards. */
interface RowProps extends Pick<ShelfProps, 'covers' | 'vaultRoot' | 'pinned' | 'renaming' | 'menuRel' | 'dragged' | 'actions'> {
  index: number;
  cells: readonly TreeNode[];
  metrics: GridMetrics;
}

/** One row of cards; a row whose props stay the same is not rendered again while the view
 *  scrolls. Note cards sit at the bottom of the row. Each row is a layer of its own, painted
 *  once: its cards' soft shadows and rounded faces are slow to paint, and a scroll then only
 *  moves what was painted instead of painting every card in view again. A layer a row, not a
 *  card: the web view composites every layer each frame, and where it does so on the
 *  processor, a layer for each of some forty cards made the scroll's frames slower. */
const LibraryRow = memo(function LibraryRow({ index, cells, metrics, covers, vaultRoot, pinned, renaming, menuRel, dragged, actions }: RowProps) {
  const { columnWidth: width, gap, rowHeight, noteHeight } = metrics;
  return (
    <div data-library-row={index} className="absolute right-0 left-0" style={{ top: sidePadding + index * (rowHeight + gap), height: rowHeight, willChange: 'transform' }}>
      {cells.map((node, column) => {
        const left = sidePadding + column * (width + gap);
        if (node.kind === 'folder') {
          return (
            <div key={node.rel} className="absolute top-0" style={{ left }}>
              <FolderCard
                node={node}
                covers={covers.get(node.rel) ?? noCovers}
                vaultRoot={vaultRoot}
                width={width}
                height={rowHeight}
                renaming={renaming === node.rel}
                menuOpen={menuRel === node.rel}
                dragging={dragged?.rel === node.rel}
                dropEnabled={dragged !== null && mayMove(dragged.rel, node.rel)}
                actions={actions}
              />
            </div>
          );
        }
        return (
          <div key={node.rel} className="absolute" style={{ left, top: rowHeight - noteHeight }}>
            <NoteCard
              node={node}
              vaultRoot={vaultRoot}
              width={width}
              height={noteHeight}
              pinned={pinned.includes(node.rel)}
              renaming={renaming === node.rel}
              menuOpen={menuRel === node.rel}
              dragging={dragged?.rel === node.rel}
              actions={actions}
            />
          </div>
        );
      })}
    </div>
  );
});
