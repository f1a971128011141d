// What the agent that finished a task changed for it: the notes it wrote between claiming and
// closing the task, each with its line diff as the agent left it.
import { useEffect, useMemo, useState } from 'react';

import { api, type Issue, type TaskChange } from '../api';
import { AgentMark } from '../components/AgentMark';
import { Button } from '../components/Button';
import { DiffRows } from '../components/DiffRows';
import { diffCounts, foldUnchanged, lineDiff } from '../components/lineDiff';
import { ModalDialog } from '../components/ModalDialog';
import { useText } from '../text';
import { DiffLegend } from './ChangesDialog';
import { closedMs, noteName } from './model';
import { openVaultNote } from './openNote';
import { useTaskChangesStore } from './taskChangesStore';

/** What the back end has on record for a task: null when nothing is. */
async function taskChangesOf(task: Issue): Promise<TaskChange[] | null> {
  const closed = closedMs(task.closed);
  if (task.doneBy === null || closed === null) return null;
  try {
    return await api.taskChanges(task.doneBy, task.rel, task.title, closed);
  } catch {
    return null;
  }
}

export function TaskChangesDialog({ task, onClose }: { task: Issue | null; onClose: () => void }) {
  const t = useText();
  const [held, setHeld] = useState(task);
  if (task !== null && task !== held) setHeld(task);
  const shown = task ?? held;
  const name = shown?.doneBy ?? '';
  const title = t('projects.changesTitle', { name });
  return (
    <ModalDialog open={task !== null} onClose={onClose} label={title}>
      {shown && (
        <div data-task-changes={`${shown.rel}:${String(shown.line)}`} className="flex h-[68vh] w-[860px] max-w-[92vw] flex-col gap-3 p-5">
          <div className="flex min-w-0 items-center gap-2">
            {shown.doneBy !== null && <AgentMark name={shown.doneBy} size={15} />}
            <h2 className="shrink-0 text-[15px] font-semibold">{title}</h2>
            <span className="min-w-0 truncate text-[13px] text-muted">{shown.title}</span>
          </div>
          <TaskChangesBody key={`${shown.rel}:${String(shown.line)}:${shown.text}`} task={shown} onClose={onClose} />
        </div>
      )}
    </ModalDialog>
  );
}

function TaskChangesBody({ task, onClose }: { task: Issue; onClose: () => void }) {
  const t = useText();
  const [changes, setChanges] = useState<TaskChange[] | null | undefined>(undefined);
  const [selected, setSelected] = useState(0);
  useEffect(() => {
    let live = true;
    void taskChangesOf(task).then((answer) => {
      if (live) setChanges(answer);
    });
    return () => {
      live = false;
    };
  }, [task]);
  const diffs = useMemo(
    () => (changes ?? []).map((change) => (change.before === null || change.after === null ? null : lineDiff(change.before, change.after))),
    [changes],
  );

  if (changes === undefined) return null;
  if (changes === null) return <p className="text-[13px] text-muted">{t('projects.changesUnknown')}</p>;
  if (changes.length === 0) return <p className="text-[13px] text-muted">{t('projects.changesNone')}</p>;
  const current = changes[selected] ?? changes[0];
  const rows = diffs[selected] ?? null;
  const open = (rel: string) => {
    onClose();
    openVaultNote(rel);
  };
  return (
    <div className="flex min-h-0 flex-1 gap-3">
      <ul role="listbox" aria-label={t('projects.changesTitle', { name: task.doneBy ?? '' })} className="w-[220px] shrink-0 overflow-auto">
        {changes.map((change, index) => {
          const diff = diffs[index];
          const counts = diff ? diffCounts(diff) : null;
          return (
            <li
              key={change.rel}
              role="option"
              aria-selected={index === selected}
              data-change-rel={change.rel}
              title={change.rel}
              className={`cursor-default rounded-md px-2 py-1.5 text-[13px] ${index === selected ? 'bg-hover text-ink' : 'text-muted hover:bg-hover'}`}
              onClick={() => {
                setSelected(index);
              }}
              onDoubleClick={() => {
                open(change.rel);
              }}
            >
              <div className="truncate">{noteName(change.rel)}</div>
              <div className="text-[11.5px] text-faint">
                {counts ? `+${String(counts.added)} −${String(counts.removed)}` : t('projects.changesPruned')}
              </div>
            </li>
          );
        })}
      </ul>
      {current && (
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <div className="flex items-center gap-2">
            <div className="flex-1">
              <DiffLegend after={t('projects.changesAfter')} />
            </div>
            <Button
              size="sm"
              variant="outline"
              onClick={() => {
                open(current.rel);
              }}
            >
              {t('projects.changesOpen')}
            </Button>
          </div>
          <div className="min-h-0 flex-1 overflow-auto rounded-md border border-line-soft bg-bg p-3 font-mono text-[12.5px] leading-relaxed">
            {rows ? <DiffRows rows={foldUnchanged(rows)} /> : <p className="font-sans text-muted">{t('projects.changesPruned')}</p>}
          </div>
        </div>
      )}
    </div>
  );
}

/** The main window's one task changes dialog, for the task the tasks views asked for. */
export function TaskChangesHost() {
  const task = useTaskChangesStore((s) => s.task);
  return (
    <TaskChangesDialog
      task={task}
      onClose={() => {
        useTaskChangesStore.getState().close();
      }}
    />
  );
}
