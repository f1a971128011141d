// The tasks view's list: the tasks grouped by note, each row with its status, title and marks.
import { IconFileText, IconPlus } from '@tabler/icons-react';
import { memo, useEffect, type ReactNode } from 'react';

import type { Issue } from '../api';
import { useText } from '../text';
import { IssueMarks, PeekButton, StatusButton, TitleText } from './TaskPieces';
import { issueKey, type listGroups, type Progress } from './taskModel';
import { AddField, showNoteAtTop, useGrowingLimit, useIsKey, type RowHandlers, type KeyCell, type ShownProps } from './taskRows';

export function List(
  props: ShownProps & {
    issues: Issue[];
    groups: ReturnType<typeof listGroups>;
    scope: string;
    adding: boolean;
    setAdding: (on: boolean) => void;
    listKeys: string[];
    filter: 'open' | 'all';
  },
) {
  const t = useText();
  const { issues, groups, scope, adding, setAdding, actions, cell, handlers, staleOf, subtasks, today, listKeys, reach, filter } = props;
  const [limit, extend, sentinel] = useGrowingLimit(`${scope}|${filter}`);
  useEffect(() => {
    if (reach !== null) extend(listKeys.indexOf(reach));
  }, [reach, listKeys, extend]);

  const addRow =
    scope === '' ? null : adding ? (
      <div className="mb-3">
        <AddField
          onAdd={(text) => actions.add(text, 'todo')}
          onClose={() => {
            setAdding(false);
          }}
        />
      </div>
    ) : (
      <button
        type="button"
        data-add-task=""
        className="mb-3 flex h-8 w-full items-center gap-2 rounded-md px-2 text-[13.5px] text-muted hover:bg-hover"
        onClick={() => {
          setAdding(true);
        }}
      >
        <IconPlus size={15} aria-hidden />
        {t('projects.addTask')}
      </button>
    );

  if (issues.length === 0) {
    return (
      <>
        {addRow}
        <div className="py-6 text-[13.5px] text-muted">
          <p>{t(scope === '' ? 'tasks.none' : 'projects.noIssues')}</p>
          <p className="mt-2 font-mono text-[12px] text-faint">{t('projects.syntax')}</p>
        </div>
      </>
    );
  }
  if (groups.length === 0) {
    return (
      <>
        {addRow}
        <p className="py-6 text-[13.5px] text-muted">{t('projects.allDone')}</p>
      </>
    );
  }

  let left = limit;
  const shown: ReactNode[] = [];
  for (const group of groups) {
    if (left <= 0) break;
    const rows = group.issues.slice(0, left);
    left -= rows.length;
    shown.push(
      <section key={`${group.rel}:${String(group.issues[0]?.line ?? 0)}`} className="mb-5">
        <button
          type="button"
          className="mb-1 flex items-center gap-1.5 rounded px-1 text-[12.5px] font-medium text-muted hover:text-ink"
          onClick={() => {
            showNoteAtTop(group.rel);
          }}
        >
          <IconFileText size={14} aria-hidden />
          {group.rel.replace(/\.md$/i, '')}
        </button>
        {rows.map((issue) => (
          <ListRow key={issueKey(issue)} issue={issue} cell={cell} handlers={handlers} stale={staleOf(issue)} subtasks={subtasks.get(issueKey(issue))} today={today} />
        ))}
      </section>,
    );
  }
  return (
    <>
      {addRow}
      {shown}
      {limit < listKeys.length && <div ref={sentinel} className="h-8" />}
    </>
  );
}

const ListRow = memo(function ListRow({
  issue,
  cell,
  handlers,
  stale,
  subtasks,
  today,
}: {
  issue: Issue;
  cell: KeyCell;
  handlers: RowHandlers;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
}) {
  const key = issueKey(issue);
  const selected = useIsKey(cell, key);
  return (
    <div
      data-issue-key={key}
      data-selected={selected || undefined}
      className={`group flex min-h-[32px] items-center gap-2 rounded-md px-2 py-1 text-[13.5px] ${selected ? 'bg-hover ring-1 ring-faint' : 'hover:bg-hover'}`}
      style={{ paddingLeft: 8 + 20 * issue.depth, opacity: stale ? 0.6 : 1 }}
      onClick={() => {
        handlers.select(issue);
      }}
      onContextMenu={(event) => {
        handlers.menu(issue, event);
      }}
    >
      <StatusButton
        issue={issue}
        onAdvance={() => {
          handlers.advance(issue);
        }}
        onMenu={(event) => {
          handlers.menu(issue, event);
        }}
      />
      <button
        type="button"
        className="min-w-0 flex-1 truncate text-left"
        onClick={(event) => {
          event.stopPropagation();
          handlers.select(issue);
          handlers.open(issue);
        }}
      >
        <TitleText issue={issue} />
      </button>
      <span className="flex shrink-0 items-center gap-2">
        <IssueMarks
          issue={issue}
          stale={stale}
          subtasks={subtasks}
          allTags
          markOverdue
          today={today}
          showNotes
          onUnattended={() => {
            handlers.unattended(issue);
          }}
        />
        <PeekButton
          onPeek={() => {
            handlers.peek(issue);
          }}
        />
      </span>
    </div>
  );
});
