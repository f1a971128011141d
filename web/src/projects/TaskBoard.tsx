// The tasks view's board: four status columns whose cards are dragged between and within
// columns; the rules of a drop live in the task model, where a dragged card would land in
// the board's hit test. A drag touches little of the page: the columns are the only
// droppables and the one draggable is lent to the card pressed, so a pointer move draws the
// floating copy and nothing else, once a frame; the card under the pointer, its column and
// the dragged card are kept in key cells that only the cards and columns they name read.
// Blocks of cards far from the view stand in the page as empty boxes of their height.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type ClientRect,
  type Collision,
  type CollisionDetection,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
  type PointerSensorProps,
} from '@dnd-kit/core';
import { IconPlus } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type PointerEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';

import type { Issue, IssueStatus } from '../api';
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import { dropTargets, hitOf, nearEdge, type Axes, type Box, type Hit, type Point, type Placed } from './boardHits';
import type { TaskActions } from './taskActions';
import { IssueMarks, PeekButton, StatusIcon, TitleText } from './TaskPieces';
import { dropAction, issueKey, statuses, type Columns, type DropTarget, type Progress } from './taskModel';
import { AddField, firstCards, keyCell, useGrowingLimit, useIsKey, type KeyCell, type RowHandlers, type ShownProps } from './taskRows';

const statusIds = new Set<string>(statuses);

type CollisionArgs = Parameters<CollisionDetection>[0];

type Coordinates = Parameters<PointerSensorProps['onMove']>[0];

/**
 * Moves of a drag that change nothing the drag itself keeps: `glide` answers whether a move
 * to the point is one (the lifted card is then put there, and the card under the pointer
 * ringed), `settle` puts the lifted card where a move the drag was told of left it.
 */
interface Glide {
  glide: (at: Coordinates) => boolean;
  settle: (at: Coordinates) => void;
}

/**
 * The pointer sensor with the drag's moves handed on once a frame, in the frame's own
 * callback. Each move the drag is told of draws the board's drag state again and leaves the
 * page's layout to be brought up to date; pointer events come faster than frames, and every
 * one the web view hit-tests or the drag measures after such a move lays the page out anew
 * (which grows with the cards in it). Moves kept for the frame are laid out once, just before
 * it is drawn. A move that leaves the column under the pointer and the scrolling as they were
 * only moves the lifted card and the ring: the drag's own state, drawn again, costs each
 * frame more than the rest of the drag together. The last move is handed on before the
 * drop, which lands where the pointer is.
 */
class FramePointerSensor extends PointerSensor {
  constructor(props: PointerSensorProps) {
    const { glide } = props.options as { glide?: Glide };
    let pending: Coordinates | null = null;
    // The last move only the lifted card followed: the drag is told of it before the drop.
    let glided: Coordinates | null = null;
    let frame = 0;
    const forget = () => {
      cancelAnimationFrame(frame);
      frame = 0;
      pending = null;
    };
    const handOn = (last: boolean) => {
      const at = pending ?? (last ? glided : null);
      forget();
      if (!at) return;
      if (!last && glide?.glide(at)) {
        glided = at;
        return;
      }
      glided = null;
      flushSync(() => {
        props.onMove(at);
      });
      glide?.settle(at);
    };
    super({
      ...props,
      onMove: (coordinates) => {
        pending = coordinates;
        if (frame === 0)
          frame = requestAnimationFrame(() => {
            handOn(false);
          });
      },
      onEnd: () => {
        handOn(true);
        props.onEnd();
      },
      onCancel: () => {
        forget();
        props.onCancel();
      },
    });
  }
}

/** The share of a scroller's height (or width) by its edges where a drag scrolls it. */
const scrollEdge = 0.2;

/** The one draggable's identifier: which card it stands for is known from the press. */
const cardDragId = 'card';

interface DragCells {
  /** The card being dragged. */
  dragged: KeyCell;
  /** The card under the pointer. */
  ringed: KeyCell;
  /** The column of the card or column under the pointer. */
  column: KeyCell;
}

/** The cards drawn in a column, their boxes relative to the column's top left corner. */
function measureCards(column: HTMLElement): Placed[] {
  const base = column.getBoundingClientRect();
  return [...column.querySelectorAll<HTMLElement>('[data-issue-key]')].map((card) => {
    const box = card.getBoundingClientRect();
    return { key: card.dataset.issueKey ?? '', box: { left: box.left - base.left, top: box.top - base.top, width: box.width, height: box.height } };
  });
}

/** The drop target the collisions name: the column is the collision, the card its data. */
function hitIn(collisions: Collision[] | null): Hit | null {
  const first = collisions?.[0];
  if (!first) return null;
  const card = (first.data as { card?: string | null } | undefined)?.card ?? null;
  return { column: String(first.id), card };
}

export function Board(
  props: ShownProps & { columns: Columns; byKey: Map<string, Issue>; scope: string; adding: IssueStatus | null; setAdding: (status: IssueStatus | null) => void },
) {
  const { columns, byKey, scope, adding, setAdding, actions, cell, handlers, staleOf, subtasks, today, reach } = props;
  const [dragged, setDragged] = useState<Issue | null>(null);
  const [cells] = useState<DragCells>(() => ({ dragged: keyCell(), ringed: keyCell(), column: keyCell() }));
  const pressed = useRef<string | null>(null);
  const press = useCallback((key: string) => {
    pressed.current = key;
  }, []);

  // The drag scrolls a scroller when the pointer comes near the edges across which it
  // scrolls; asking the scroller where it stands lays the page out, so it is asked only then.
  // The scrollers' boxes are measured once a drag.
  const pointer = useRef<Point | null>(null);
  const scrollers = useRef(new Map<Element, { box: Box; axes: Axes } | null>());
  const autoScroll = useMemo(
    () => ({
      threshold: { x: scrollEdge, y: scrollEdge },
      canScroll: (element: Element) => {
        let scroller = scrollers.current.get(element);
        if (scroller === undefined) {
          const axes = { x: element.scrollWidth > element.clientWidth, y: element.scrollHeight > element.clientHeight };
          const box = element === document.scrollingElement ? { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight } : element.getBoundingClientRect();
          scroller = axes.x || axes.y ? { box, axes } : null;
          scrollers.current.set(element, scroller);
        }
        return scroller !== null && pointer.current !== null && nearEdge(scroller.box, pointer.current, scrollEdge, scroller.axes);
      },
    }),
    [],
  );
  // Whether the drag may scroll at the point: before the scrollers are known, it may.
  const pointerNearScroller = useCallback((at: Point | null) => {
    if (scrollers.current.size === 0 || at === null) return true;
    for (const scroller of scrollers.current.values()) if (scroller !== null && nearEdge(scroller.box, at, scrollEdge, scroller.axes)) return true;
    return false;
  }, []);

  // The cards of a column are measured when the drag first comes near it and again after
  // the column was measured anew (it grew or the view scrolled), never on a pointer move.
  const measured = useRef(new Map<string, { rect: ClientRect; cards: Placed[] }>());
  const cardColumns = useRef(new Map<string, string>());
  const hitAt = useCallback(({ droppableRects, droppableContainers, pointerCoordinates, collisionRect }: CollisionArgs): Hit | null => {
    const placed: Placed[] = [];
    for (const status of statuses) {
      const rect = droppableRects.get(status);
      if (rect) placed.push({ key: status, box: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } });
    }
    const cardsIn = (status: string) => {
      const rect = droppableRects.get(status);
      const known = measured.current.get(status);
      if (!rect) return [];
      if (known?.rect === rect) return known.cards;
      const node = droppableContainers.find((container) => container.id === status)?.node.current;
      const cards = node ? measureCards(node) : [];
      measured.current.set(status, { rect, cards });
      for (const card of cards) cardColumns.current.set(card.key, status);
      return cards;
    };
    return hitOf(dropTargets(placed, cardsIn, pointerCoordinates, collisionRect), (key) => statusIds.has(key), (key) => cardColumns.current.get(key));
  }, []);
  // What the drag was last told, to tell a move that changes what the drag keeps (the column
  // it is over, the scrolling) from one that changes no more than the card under the pointer.
  const told = useRef<{ args: CollisionArgs; hit: Hit | null; nearEdge: boolean } | null>(null);
  const collisions: CollisionDetection = useCallback(
    (args) => {
      pointer.current = args.pointerCoordinates;
      const hit = hitAt(args);
      told.current = { args, hit, nearEdge: pointerNearScroller(args.pointerCoordinates) };
      return hit ? [{ id: hit.column, data: { card: hit.card } }] : [];
    },
    [hitAt, pointerNearScroller],
  );

  // The lifted card's frame, and the point the drag started from: the card stands moved by
  // the pointer's way from there, as the drag itself draws it.
  const lifted = useRef<HTMLDivElement>(null);
  const origin = useRef<Point | null>(null);
  const place = useCallback((at: Point) => {
    const frame = lifted.current?.parentElement;
    const from = origin.current;
    if (!frame || !from) return false;
    frame.style.transform = `translate3d(${String(Math.round(at.x - from.x))}px, ${String(Math.round(at.y - from.y))}px, 0) scaleX(1) scaleY(1)`;
    return true;
  }, []);
  const glide = useMemo<Glide>(
    () => ({
      settle: place,
      glide: (at) => {
        const last = told.current;
        const from = last?.args.pointerCoordinates;
        if (!last || !from || last.nearEdge || pointerNearScroller(at)) return false;
        const dx = at.x - from.x;
        const dy = at.y - from.y;
        const rect = last.args.collisionRect;
        const moved = { ...rect, left: rect.left + dx, right: rect.right + dx, top: rect.top + dy, bottom: rect.bottom + dy };
        const hit = hitAt({ ...last.args, pointerCoordinates: at, collisionRect: moved });
        if ((hit?.column ?? null) !== (last.hit?.column ?? null) || !place(at)) return false;
        cells.ringed.set(hit?.card ?? null);
        return true;
      },
    }),
    [place, hitAt, pointerNearScroller, cells],
  );
  const sensors = useSensors(useSensor(FramePointerSensor, { activationConstraint: { distance: 5 }, glide }));

  const onDragStart = (event: DragStartEvent) => {
    const key = pressed.current;
    measured.current.clear();
    cardColumns.current.clear();
    scrollers.current.clear();
    told.current = null;
    const start = event.activatorEvent;
    origin.current = start instanceof MouseEvent ? { x: start.clientX, y: start.clientY } : null;
    cells.dragged.set(key);
    setDragged(key === null ? null : (byKey.get(key) ?? null));
  };
  // Told of every move (the card under the pointer changes within a column, where what the
  // drag is over stays the same) and of every change of what it is over (also when that
  // changes under a pointer standing still); the cells draw again only the cards and columns
  // that change.
  const onDragMove = (event: DragMoveEvent) => {
    const hit = hitIn(event.collisions);
    cells.ringed.set(hit?.card ?? null);
    cells.column.set(hit?.column ?? null);
  };
  const finish = () => {
    setDragged(null);
    pressed.current = null;
    cells.dragged.set(null);
    cells.ringed.set(null);
    cells.column.set(null);
  };
  const onDragEnd = (event: DragEndEvent) => {
    const issue = dragged;
    finish();
    const hit = hitIn(event.collisions);
    if (!issue || !hit) return;
    const onto = hit.card === null ? undefined : byKey.get(hit.card);
    const target: DropTarget | null = onto ? { kind: 'card', issue: onto } : hit.card === null && statusIds.has(hit.column) ? { kind: 'column', status: hit.column as IssueStatus } : null;
    if (!target) return;
    void actions.drop(issue, dropAction(issue, target, columns));
  };

  return (
    <DndContext autoScroll={autoScroll} sensors={sensors} collisionDetection={collisions} onDragStart={onDragStart} onDragMove={onDragMove} onDragOver={onDragMove} onDragEnd={onDragEnd} onDragCancel={finish}>
      <DragSurface onPress={press}>
        {statuses.map((status) => (
          <BoardColumn
            key={status}
            status={status}
            issues={columns[status]}
            scope={scope}
            adding={adding === status}
            setAdding={setAdding}
            actions={actions}
            cells={cells}
            cell={cell}
            handlers={handlers}
            staleOf={staleOf}
            subtasks={subtasks}
            today={today}
            reach={reach}
          />
        ))}
      </DragSurface>
      <DragOverlay dropAnimation={null}>
        {/* Its shadow is not blurred and it is not turned. The web view builds a drawing
            program the first time it draws a kind of thing, and where the drawing is done in
            software each takes tens of milliseconds: a blurred shadow, or text, corners and
            clips turned by a degree, were kinds the board had not drawn before, and the
            frames stood still for a quarter of a second to a second as the first drag began. */}
        {dragged && (
          <div ref={lifted} className="rounded-md shadow-[0_5px_0_-1px_rgb(0_0_0/0.18)]">
            <CardBody issue={dragged} stale={staleOf(dragged)} subtasks={subtasks.get(issueKey(dragged))} today={today} handlers={handlers} />
          </div>
        )}
      </DragOverlay>
    </DndContext>
  );
}

/** The board's grid, where a press on a card hands it the draggable before the drag can start. */
function DragSurface({ onPress, children }: { onPress: (key: string) => void; children: ReactNode }) {
  const { setNodeRef, listeners } = useDraggable({ id: cardDragId });
  const startDrag = listeners?.onPointerDown as ((event: PointerEvent) => void) | undefined;
  return (
    <div
      className="grid grid-cols-4 items-start gap-3"
      data-board=""
      onPointerDown={(event) => {
        const card = event.target instanceof Element ? event.target.closest<HTMLElement>('[data-issue-key]') : null;
        if (!card || !event.currentTarget.contains(card)) return;
        onPress(card.dataset.issueKey ?? '');
        setNodeRef(card);
        startDrag?.(event);
        if (event.isPrimary && event.button === 0) takePress(event);
      }}
    >
      {children}
    </div>
  );
}

/**
 * Takes a press on a card from the web view, which would otherwise start a text selection
 * and watch for a native drag: with a press held, each pointer move then cost it a pass over
 * every card in the page, and a drag of a thousand cards drew a few frames a second. What the
 * press would have done to the focus and the selection is done here; the click still comes.
 */
function takePress(event: PointerEvent<HTMLElement>) {
  event.preventDefault();
  const focusable = event.target instanceof Element ? event.target.closest<HTMLElement>('button, input, textarea, select, a[href], [tabindex]') : null;
  if (focusable && event.currentTarget.contains(focusable)) focusable.focus({ preventScroll: true });
  else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  window.getSelection()?.removeAllRanges();
}

// Columns and cards draw again only when their own look changes: a drag that moves from card
// to card touches the two cards and their columns, not the whole board.
const BoardColumn = memo(function BoardColumn(
  props: Omit<ShownProps, 'actions'> & {
    status: IssueStatus;
    issues: Issue[];
    scope: string;
    adding: boolean;
    setAdding: (status: IssueStatus | null) => void;
    actions: TaskActions;
    cells: DragCells;
  },
) {
  const t = useText();
  const { status, issues, scope, adding, setAdding, actions, cells, cell, handlers, staleOf, subtasks, today, reach } = props;
  const [limit, extend, sentinel] = useGrowingLimit(scope, firstCards);
  const [far, observeBlock, bringNear] = useFarBlocks(scope);
  useEffect(() => {
    if (reach === null) return;
    const at = issues.findIndex((i) => issueKey(i) === reach);
    if (at < 0) return;
    extend(at);
    bringNear(Math.floor(at / blockSize));
  }, [reach, issues, extend, bringNear]);
  const shown = issues.slice(0, limit);
  const blocks: ReactNode[] = [];
  for (let block = 0; block * blockSize < shown.length; block++) {
    const cards = shown.slice(block * blockSize, (block + 1) * blockSize);
    const height = far.get(block);
    blocks.push(
      <div
        key={block}
        ref={observeBlock}
        data-block={block}
        data-far-cards={height === undefined ? undefined : cards.length}
        className="flex flex-col gap-2"
        style={height === undefined ? undefined : { height }}
      >
        {height === undefined &&
          cards.map((issue) => (
            <Card
              key={issueKey(issue)}
              issue={issue}
              cell={cell}
              cells={cells}
              handlers={handlers}
              stale={staleOf(issue)}
              subtasks={subtasks.get(issueKey(issue))}
              today={today}
            />
          ))}
      </div>,
    );
  }
  const statusText = t(`projects.status.${status}`);
  return (
    <ColumnFrame status={status} column={cells.column}>
      <header className="flex h-7 items-center gap-1.5 px-1 text-[12.5px] font-medium text-muted">
        <StatusIcon status={status} size={14} />
        <span className="text-ink">{statusText}</span>
        <span data-column-count="" className="text-faint">
          {issues.length}
        </span>
        <span className="flex-1" />
        {scope !== '' && (
          <Tooltip label={t('projects.addTo', { status: statusText })}>
            <button
              type="button"
              data-add-to={status}
              className="rounded p-0.5 hover:bg-hover"
              onClick={() => {
                setAdding(status);
              }}
            >
              <IconPlus size={14} aria-hidden />
            </button>
          </Tooltip>
        )}
      </header>
      {adding && (
        <AddField
          onAdd={(text) => actions.add(text, status)}
          onClose={() => {
            setAdding(null);
          }}
        />
      )}
      {blocks}
      {limit < issues.length && <div ref={sentinel} className="h-8" />}
    </ColumnFrame>
  );
});

/** Cards of a column kept together: a block far from the view is drawn as an empty box. */
const blockSize = 30;
/** How far beyond the view a block still holds its cards, so that scrolling finds them drawn. */
const nearMargin = '1500px 0px';

/**
 * The blocks of a column that lie far from the view, by their index, with the height they
 * had when they went: the page then holds about the cards near the view however far the
 * column has been scrolled, and what a drag, a hover or a layout costs does not grow with the
 * cards already seen. Blocks are watched against the tasks view's scroller.
 */
function useFarBlocks(resetKey: unknown): [ReadonlyMap<number, number>, (node: HTMLElement | null) => () => void, (block: number) => void] {
  const [far, setFar] = useState<ReadonlyMap<number, number>>(() => new Map());
  const [seen, setSeen] = useState(resetKey);
  if (seen !== resetKey) {
    setSeen(resetKey);
    setFar(new Map());
  }
  const observer = useRef<IntersectionObserver | null>(null);
  const watch = useCallback((node: HTMLElement | null) => {
    if (!node) return () => {};
    if (!observer.current) {
      observer.current = new IntersectionObserver(
        (entries) => {
          setFar((before) => {
            let after: Map<number, number> | null = null;
            for (const entry of entries) {
              const block = Number((entry.target as HTMLElement).dataset.block);
              if (!entry.isIntersecting === before.has(block)) continue;
              after ??= new Map(before);
              if (entry.isIntersecting) after.delete(block);
              else after.set(block, entry.boundingClientRect.height);
            }
            return after ?? before;
          });
        },
        { root: node.closest('[data-tasks-scroller]'), rootMargin: nearMargin },
      );
    }
    observer.current.observe(node);
    return () => {
      observer.current?.unobserve(node);
    };
  }, []);
  useEffect(
    () => () => {
      observer.current?.disconnect();
      observer.current = null;
    },
    [],
  );
  const bringNear = useCallback((block: number) => {
    setFar((before) => {
      if (!before.has(block)) return before;
      const after = new Map(before);
      after.delete(block);
      return after;
    });
  }, []);
  return [far, watch, bringNear];
}

/** A column's frame: the droppable, highlighted while the drag is over it. What it holds is
 *  made by the column and stays as it is when only the drag changes. The highlight comes and
 *  goes at once: a fading colour paints the whole column again, cards and all, in every frame
 *  of the fade, and a drag crosses columns in the middle of its motion. */
function ColumnFrame({ status, column, children }: { status: IssueStatus; column: KeyCell; children: ReactNode }) {
  const { setNodeRef } = useDroppable({ id: status });
  const highlighted = useIsKey(column, status);
  return (
    <section
      ref={setNodeRef}
      data-column={status}
      className={`flex min-h-[160px] flex-col gap-2 rounded-lg p-2 ${highlighted ? 'bg-active' : 'bg-panel'}`}
    >
      {children}
    </section>
  );
}

const Card = memo(function Card({
  issue,
  cell,
  cells,
  handlers,
  stale,
  subtasks,
  today,
}: {
  issue: Issue;
  cell: KeyCell;
  cells: DragCells;
  handlers: RowHandlers;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
}) {
  const key = issueKey(issue);
  const selected = useIsKey(cell, key);
  const dragged = useIsKey(cells.dragged, key);
  const ringed = useIsKey(cells.ringed, key);
  return (
    <div
      data-issue-key={key}
      data-selected={selected || undefined}
      data-ringed={ringed || undefined}
      className="group/card"
      // Cards out of view are neither laid out nor painted until they come near it.
      style={{ opacity: dragged ? 0.4 : stale ? 0.6 : 1, contentVisibility: 'auto', containIntrinsicSize: 'auto 72px' }}
      onClick={() => {
        handlers.select(issue);
      }}
      onContextMenu={(event) => {
        handlers.menu(issue, event);
      }}
    >
      <CardBody issue={issue} stale={stale} subtasks={subtasks} today={today} handlers={handlers} />
    </div>
  );
});

const noteNameOf = (rel: string) => rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/i, '');

// What a card shows. Its selection and the drag's ring (which wins over the selection's) are
// drawn from the attributes of the card around it, so that a drag going from card to card
// leaves what the cards show as it is.
const CardBody = memo(function CardBody({
  issue,
  stale,
  subtasks,
  today,
  handlers,
}: {
  issue: Issue;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
  handlers: RowHandlers;
}) {
  const name = noteNameOf(issue.rel);
  return (
    <div className="group rounded-md border border-line bg-bg px-2.5 py-2 text-[13px] group-data-selected/card:border-invert group-data-selected/card:ring-1 group-data-selected/card:ring-invert group-data-ringed/card:ring-2! group-data-ringed/card:ring-[var(--accent)]!">
      {name !== 'Tasks' && name !== 'Backlog' && <div className="mb-0.5 truncate text-[11px] text-faint">{name}</div>}
      <div className="flex items-start gap-1.5">
        <button
          type="button"
          className="min-w-0 flex-1 text-left"
          onClick={(event) => {
            event.stopPropagation();
            handlers.select(issue);
            handlers.open(issue);
          }}
        >
          <TitleText issue={issue} lines={4} />
        </button>
        <PeekButton
          onPeek={() => {
            handlers.peek(issue);
          }}
        />
      </div>
      <div className="mt-1 flex flex-wrap items-center gap-x-2 gap-y-0.5 empty:hidden">
        <IssueMarks
          issue={issue}
          stale={stale}
          subtasks={subtasks}
          allTags={false}
          markOverdue={false}
          today={today}
          showNotes={false}
          onUnattended={() => {
            handlers.unattended(issue);
          }}
        />
      </div>
    </div>
  );
});
