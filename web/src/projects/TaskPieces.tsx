// The pieces a task row or card is drawn from: the status icon, the title with its links,
// and the small marks for notes, sub-tasks, the working agent, tags, due date, stamps and
// priority.
import {
  IconAntennaBarsOff,
  IconCircle,
  IconCircleCheck,
  IconCircleHalf2,
  IconCircleX,
  IconClock,
  IconEye,
  IconFlag,
  IconFlagFilled,
  IconNotes,
  IconSubtask,
} from '@tabler/icons-react';
import type { MouseEvent } from 'react';

import { useTaskChangesStore } from '../activity/taskChangesStore';
import type { Issue, IssueStatus } from '../api';
import { AgentMark } from '../components/AgentMark';
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import { isOpen, titleParts, type Progress } from './taskModel';

export function StatusIcon({ status, size = 16 }: { status: IssueStatus; size?: number }) {
  switch (status) {
    case 'todo':
      return <IconCircle size={size} stroke={1.7} className="text-todo" aria-hidden />;
    case 'doing':
      return <IconCircleHalf2 size={size} stroke={1.7} className="text-[var(--accent)]" aria-hidden />;
    case 'done':
      return <IconCircleCheck size={size} stroke={1.7} className="text-success" aria-hidden />;
    case 'canceled':
      return <IconCircleX size={size} stroke={1.7} className="text-faint" aria-hidden />;
  }
}

export function StatusButton({ issue, onAdvance, onMenu }: { issue: Issue; onAdvance: () => void; onMenu: (event: MouseEvent) => void }) {
  const t = useText();
  return (
    <Tooltip label={t('projects.setStatus', { status: t(`projects.status.${issue.status}`) })}>
      <button
        type="button"
        data-status-button={issue.status}
        className="flex h-5 w-5 shrink-0 items-center justify-center rounded hover:bg-hover"
        onClick={(event) => {
          event.stopPropagation();
          onAdvance();
        }}
        onContextMenu={onMenu}
      >
        <StatusIcon status={issue.status} />
      </button>
    </Tooltip>
  );
}

export function TitleText({ issue, lines }: { issue: Issue; lines?: number }) {
  const closed = !isOpen(issue);
  const linkLook = closed ? `text-faint ${issue.status === 'canceled' ? 'line-through' : ''}` : 'text-[var(--accent)]';
  const clamp = lines ? { display: '-webkit-box', WebkitLineClamp: lines, WebkitBoxOrient: 'vertical' as const, overflow: 'hidden' } : undefined;
  return (
    <span data-issue-title="" className={closed ? 'text-muted' : 'text-ink'} style={clamp}>
      {titleParts(issue.title).map((part, i) =>
        part.kind === 'link' ? (
          <span key={i} className={linkLook}>
            {part.text}
          </span>
        ) : (
          <span key={i} className={issue.status === 'canceled' ? 'line-through' : ''}>
            {part.text}
          </span>
        ),
      )}
    </span>
  );
}

const monthDay = (stamp: string) => stamp.slice(5, 10);

export interface PieceProps {
  issue: Issue;
  stale: boolean;
  subtasks: Progress | undefined;
  /** Every tag (list) or the first two (card). */
  allTags: boolean;
  /** Draws the due date bold when it has passed (list). */
  markOverdue: boolean;
  today: string;
  showNotes: boolean;
  onUnattended: () => void;
}

/** The marks after a title, in the order they stand on rows and cards. */
export function IssueMarks({ issue, stale, subtasks, allTags, markOverdue, today, showNotes, onUnattended }: PieceProps) {
  const t = useText();
  const tags = allTags ? issue.tags : issue.tags.slice(0, 2);
  const stamp = (issue.status === 'done' || issue.status === 'canceled') && issue.closed !== null ? issue.closed : issue.created;
  const stampHint = [
    issue.created !== null ? t('projects.stampCreated', { time: issue.created.replace('T', ' ') }) : null,
    issue.closed !== null && issue.status === 'done' ? t('projects.stampDone', { time: issue.closed.replace('T', ' ') }) : null,
    issue.closed !== null && issue.status === 'canceled' ? t('projects.stampCanceled', { time: issue.closed.replace('T', ' ') }) : null,
  ]
    .filter((line) => line !== null)
    .join('\n');
  return (
    <>
      {showNotes && issue.notes.length > 0 && (
        <Tooltip label={issue.notes.join('\n')}>
          <span aria-label={t('projects.notes', { count: issue.notes.length })} className="flex items-center gap-0.5 text-[11.5px] text-faint">
            <IconNotes size={13} aria-hidden />
            {issue.notes.length}
          </span>
        </Tooltip>
      )}
      {subtasks && (
        <Tooltip label={t('projects.subtasks', { done: subtasks.done, total: subtasks.total })}>
          <span data-subtasks="" className="flex items-center gap-0.5 text-[11.5px] text-faint">
            <IconSubtask size={13} aria-hidden />
            {subtasks.done}/{subtasks.total}
          </span>
        </Tooltip>
      )}
      {issue.agent !== null &&
        (stale ? (
          <Tooltip label={t('projects.claimStaleHint', { name: issue.agent })}>
            <button
              type="button"
              data-claim-stale={issue.agent}
              className="flex items-center gap-1 rounded-full border border-dashed border-line px-1.5 text-[11.5px] text-muted hover:bg-hover"
              onClick={(event) => {
                event.stopPropagation();
                onUnattended();
              }}
            >
              <IconAntennaBarsOff size={12} aria-hidden />
              <AgentMark name={issue.agent} />
              {t('projects.claimStale')}
            </button>
          </Tooltip>
        ) : (
          <Tooltip label={t('projects.agentWorking', { name: issue.agent })}>
            <span data-agent={issue.agent} className="flex items-center gap-1 rounded-full bg-hover px-1.5 text-[11.5px] text-ink">
              <AgentMark name={issue.agent} />
              {issue.agent}
            </span>
          </Tooltip>
        ))}
      {issue.doneBy !== null && (
        <Tooltip label={t('projects.changesHint', { name: issue.doneBy })}>
          <button
            type="button"
            data-done-by={issue.doneBy}
            className="flex items-center gap-1 rounded-full px-1.5 text-[11.5px] text-faint hover:bg-hover hover:text-ink"
            onClick={(event) => {
              event.stopPropagation();
              useTaskChangesStore.getState().show(issue);
            }}
          >
            <AgentMark name={issue.doneBy} />
            {issue.doneBy}
          </button>
        </Tooltip>
      )}
      {tags.map((tag) => (
        <span key={tag} className="text-[11.5px] text-faint">
          #{tag}
        </span>
      ))}
      {issue.due !== null && (
        <span className={`text-[11.5px] ${markOverdue && isOpen(issue) && issue.due < today ? 'font-semibold text-ink' : 'text-faint'}`}>{monthDay(issue.due)}</span>
      )}
      {stamp !== null && (
        <Tooltip label={stampHint}>
          <span className="flex items-center gap-0.5 text-[11.5px] text-faint">
            {issue.status === 'done' && issue.closed !== null ? (
              <IconCircleCheck size={12} aria-hidden />
            ) : issue.status === 'canceled' && issue.closed !== null ? (
              <IconCircleX size={12} aria-hidden />
            ) : (
              <IconClock size={12} aria-hidden />
            )}
            {monthDay(stamp)}
          </span>
        </Tooltip>
      )}
      {issue.priority !== null && (
        <Tooltip label={t(`projects.priority.${issue.priority}`)}>
          <span data-priority={issue.priority} className={issue.priority === 'urgent' || issue.priority === 'high' ? 'text-danger' : 'text-faint'}>
            {issue.priority === 'urgent' || issue.priority === 'high' ? <IconFlagFilled size={13} aria-hidden /> : <IconFlag size={13} aria-hidden />}
          </span>
        </Tooltip>
      )}
    </>
  );
}

export function PeekButton({ onPeek }: { onPeek: () => void }) {
  const t = useText();
  return (
    <Tooltip label={t('projects.preview')}>
      <button
        type="button"
        data-peek-button=""
        className="flex h-5 w-5 shrink-0 items-center justify-center rounded text-faint opacity-0 group-hover:opacity-100 hover:bg-hover focus:opacity-100"
        onClick={(event) => {
          event.stopPropagation();
          onPeek();
        }}
      >
        <IconEye size={14} aria-hidden />
      </button>
    </Tooltip>
  );
}
