// The tasks view's board: four status columns whose cards are dragged between and within
// columns; the rules of a drop live in the task model.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { IconPlus } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useMemo, useState } from 'react';

import type { Issue, IssueStatus } from '../api';
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import type { TaskActions } from './taskActions';
import { IssueMarks, PeekButton, StatusIcon, TitleText } from './TaskPieces';
import { dropAction, issueKey, statuses, type Columns, type DropTarget, type Progress } from './taskModel';
import { AddField, useGrowingLimit, useIsSelected, type RowHandlers, type SelectionCell, type ShownProps } from './taskRows';

const statusIds = new Set<string>(statuses);

/** The card under the pointer before its column; overlapping rectangles when the pointer is over neither. */
const cardsFirst: CollisionDetection = (args) => {
  const within = pointerWithin(args);
  const hits = within.length > 0 ? within : rectIntersection(args);
  const cards = hits.filter((hit) => !statusIds.has(String(hit.id)));
  return cards.length > 0 ? cards : hits;
};

export function Board(props: ShownProps & { columns: Columns; scope: string; adding: IssueStatus | null; setAdding: (status: IssueStatus | null) => void }) {
  const { columns, scope, adding, setAdding, actions, cell, handlers, staleOf, subtasks, today, reach } = props;
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const [dragged, setDragged] = useState<Issue | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const byKey = useMemo(() => new Map(statuses.flatMap((s) => columns[s].map((i) => [issueKey(i), i] as const))), [columns]);

  const overColumn = over === null ? null : statusIds.has(over) ? (over as IssueStatus) : (byKey.get(over)?.status ?? null);

  const onDragStart = (event: DragStartEvent) => {
    setDragged(byKey.get(String(event.active.id)) ?? null);
  };
  const onDragOver = (event: DragOverEvent) => {
    setOver(event.over ? String(event.over.id) : null);
  };
  const onDragEnd = (event: DragEndEvent) => {
    const issue = dragged;
    setDragged(null);
    setOver(null);
    if (!issue || !event.over) return;
    const id = String(event.over.id);
    const target: DropTarget | null = statusIds.has(id)
      ? { kind: 'column', status: id as IssueStatus }
      : byKey.has(id)
        ? { kind: 'card', issue: byKey.get(id) as Issue }
        : null;
    if (!target) return;
    void actions.drop(issue, dropAction(issue, target, columns));
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={cardsFirst}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragEnd={onDragEnd}
      onDragCancel={() => {
        setDragged(null);
        setOver(null);
      }}
    >
      <div className="grid grid-cols-4 items-start gap-3" data-board="">
        {statuses.map((status) => (
          <BoardColumn
            key={status}
            status={status}
            issues={columns[status]}
            scope={scope}
            adding={adding === status}
            setAdding={setAdding}
            actions={actions}
            highlighted={overColumn === status}
            over={over !== null && byKey.get(over)?.status === status ? over : null}
            cell={cell}
            handlers={handlers}
            staleOf={staleOf}
            subtasks={subtasks}
            today={today}
            reach={reach}
          />
        ))}
      </div>
      <DragOverlay dropAnimation={null}>
        {dragged && (
          <div className="rotate-1 shadow-xl">
            <CardBody issue={dragged} stale={staleOf(dragged)} subtasks={subtasks.get(issueKey(dragged))} today={today} selected={false} ringed={false} handlers={handlers} />
          </div>
        )}
      </DragOverlay>
    </DndContext>
  );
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
    highlighted: boolean;
    over: string | null;
  },
) {
  const t = useText();
  const { status, issues, scope, adding, setAdding, actions, highlighted, over, cell, handlers, staleOf, subtasks, today, reach } = props;
  const { setNodeRef } = useDroppable({ id: status });
  const [limit, extend, sentinel] = useGrowingLimit(scope);
  useEffect(() => {
    if (reach === null) return;
    const at = issues.findIndex((i) => issueKey(i) === reach);
    if (at >= 0) extend(at);
  }, [reach, issues, extend]);
  const statusText = t(`projects.status.${status}`);
  return (
    <section
      ref={setNodeRef}
      data-column={status}
      className={`flex min-h-[160px] flex-col gap-2 rounded-lg p-2 transition-colors ${highlighted ? 'bg-active' : 'bg-panel'}`}
    >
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
      {issues.slice(0, limit).map((issue) => (
        <Card
          key={issueKey(issue)}
          issue={issue}
          cell={cell}
          handlers={handlers}
          stale={staleOf(issue)}
          subtasks={subtasks.get(issueKey(issue))}
          today={today}
          ringed={over === issueKey(issue)}
        />
      ))}
      {limit < issues.length && <div ref={sentinel} className="h-8" />}
    </section>
  );
});

const Card = memo(function Card({
  issue,
  cell,
  handlers,
  stale,
  subtasks,
  today,
  ringed,
}: {
  issue: Issue;
  cell: SelectionCell;
  handlers: RowHandlers;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
  ringed: boolean;
}) {
  const key = issueKey(issue);
  const drag = useDraggable({ id: key });
  const drop = useDroppable({ id: key });
  const selected = useIsSelected(cell, key);
  const ref = useCallback(
    (node: HTMLElement | null) => {
      drag.setNodeRef(node);
      drop.setNodeRef(node);
    },
    // The two setters are stable for a card.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  return (
    <div
      ref={ref}
      {...drag.attributes}
      {...drag.listeners}
      data-issue-key={key}
      data-selected={selected || undefined}
      // Cards out of view are neither laid out nor painted until they come near it.
      style={{ opacity: drag.isDragging ? 0.4 : stale ? 0.6 : 1, contentVisibility: 'auto', containIntrinsicSize: 'auto 72px' }}
      onClick={() => {
        handlers.select(issue);
      }}
      onContextMenu={(event) => {
        handlers.menu(issue, event);
      }}
    >
      <CardBody issue={issue} stale={stale} subtasks={subtasks} today={today} selected={selected} ringed={ringed} handlers={handlers} />
    </div>
  );
});

const noteNameOf = (rel: string) => rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/i, '');

const CardBody = memo(function CardBody({
  issue,
  stale,
  subtasks,
  today,
  selected,
  ringed,
  handlers,
}: {
  issue: Issue;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
  selected: boolean;
  ringed: boolean;
  handlers: RowHandlers;
}) {
  const name = noteNameOf(issue.rel);
  return (
    <div
      className={`group rounded-md border bg-bg px-2.5 py-2 text-[13px] ${selected ? 'border-invert ring-1 ring-invert' : 'border-line'} ${ringed ? 'ring-2 ring-[var(--accent)]' : ''}`}
    >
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
