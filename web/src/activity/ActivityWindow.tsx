// "Agent activity": what agents did in this vault, day by day and stretch by stretch, with the
// notes still waiting for the user's review on top, the diff of any write and the switch that
// follows agents from note to note.
import { useEffect, useState } from 'react';

import { api, errorMessage, trackUsage, type Event } from '../api';
import { AgentMark } from '../components/AgentMark';
import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { notify, notifyError } from '../components/toast';
import { Tooltip } from '../components/Tooltip';
import { useText } from '../text';
import { useActivityStore } from './activityStore';
import { ChangesDialog } from './ChangesDialog';
import {
  activitySegments,
  clockTime,
  dayHeading,
  durationText,
  eventCategory,
  eventRel,
  eventSentence,
  noteName,
  stretchHeadline,
  type ChangeMark,
  type Stretch,
} from './model';
import { openVaultNote } from './openNote';
import { useReviewStore } from './reviewStore';

/** How many of the newest events the window tells the story of. */
export const activityWindowEvents = 400;

export function ActivityWindow() {
  const t = useText();
  const open = useActivityStore((s) => s.windowOpen);
  const close = () => {
    useActivityStore.getState().setWindowOpen(false);
  };
  // The change dialog lies outside the window's own dialog, so that each keeps its keys.
  const [change, setChange] = useState<ChangeMark | null>(null);
  return (
    <>
      <ModalDialog open={open} onClose={close} label={t('activity.title')}>
        <ActivityBody onClose={close} onChange={setChange} />
      </ModalDialog>
      <ChangesDialog
        mark={change}
        onClose={() => {
          setChange(null);
        }}
      />
    </>
  );
}

function ActivityBody({ onClose, onChange }: { onClose: () => void; onChange: (mark: ChangeMark) => void }) {
  const t = useText();
  const seq = useActivityStore((s) => s.seq);
  const follow = useActivityStore((s) => s.follow);
  const [events, setEvents] = useState<Event[] | null>(null);

  useEffect(() => {
    let live = true;
    trackUsage('agent_activity');
    api.agentActivity(activityWindowEvents).then(
      (list) => {
        if (live) setEvents(list);
      },
      () => {
        if (live) setEvents([]);
      },
    );
    return () => {
      live = false;
    };
  }, [seq]);

  const openNote = (rel: string) => {
    onClose();
    openVaultNote(rel);
  };
  const seeChanges = async (event: Extract<Event, { kind: 'write' }>) => {
    try {
      const [before, after] = await api.agentWriteChange(event.rel, event.before ?? undefined, event.at);
      if (before === null || after === null) {
        notify(t('projects.changesPruned'));
        return;
      }
      onChange({ rel: event.rel, by: event.agent, before, after, at: event.at });
    } catch (error) {
      notifyError(errorMessage(error));
    }
  };

  const stretches = activitySegments(events ?? []);
  return (
    <div data-activity-window className="flex max-h-[72vh] w-[660px] max-w-[92vw] flex-col">
      <div className="flex items-center gap-3 border-b border-line-soft px-5 py-3">
        <h2 className="flex-1 text-[15px] font-semibold">{t('activity.title')}</h2>
        <Tooltip label={t('activity.followHint')}>
          <label className="flex items-center gap-1.5 text-[12.5px] text-muted">
            <input
              type="checkbox"
              data-follow-agents
              checked={follow}
              onChange={(e) => {
                useActivityStore.getState().setFollow(e.target.checked);
              }}
            />
            {t('activity.follow')}
          </label>
        </Tooltip>
      </div>
      <div className="min-h-0 flex-1 overflow-auto px-5 py-3">
        <ReviewSection onOpen={openNote} />
        {events !== null && events.length === 0 && <p className="py-6 text-center text-[13px] text-muted">{t('activity.empty')}</p>}
        {stretches.map((stretch, index) => {
          const day = dayHeading(stretch.end);
          const previous = stretches[index - 1];
          const newDay = previous === undefined || dayHeading(previous.end) !== day;
          return (
            <div key={`${stretch.agent}-${String(stretch.start)}-${String(index)}`}>
              {newDay && <h3 className="mt-3 mb-1 text-[11.5px] font-semibold tracking-wide text-faint uppercase">{day}</h3>}
              <StretchBlock stretch={stretch} onOpen={openNote} onChanges={seeChanges} />
            </div>
          );
        })}
      </div>
      <p className="border-t border-line-soft px-5 py-2.5 text-[11.5px] text-faint">{t('activity.where')}</p>
    </div>
  );
}

function ReviewSection({ onOpen }: { onOpen: (rel: string) => void }) {
  const t = useText();
  const pending = useReviewStore((s) => s.pending);
  const rows = Object.entries(pending).sort((a, b) => b[1].at - a[1].at);
  if (rows.length === 0) return null;
  return (
    <section data-review className="mb-3 rounded-lg border border-line-soft p-3">
      <div className="mb-1 flex items-center gap-2">
        <Tooltip label={t('review.hint')}>
          <h3 className="flex-1 text-[13px] font-semibold">
            {t('review.title')}
            <span className="font-normal text-muted">{` · ${String(rows.length)}`}</span>
          </h3>
        </Tooltip>
        <div className="flex-1" />
        <Button
          size="sm"
          variant="ghost"
          onClick={() => {
            useReviewStore.getState().markAllSeen();
          }}
        >
          {t('review.allSeen')}
        </Button>
      </div>
      {rows.map(([rel, write]) => (
        <button
          key={rel}
          type="button"
          data-review-row={rel}
          title={rel}
          className="flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-[13px] hover:bg-hover"
          onClick={() => {
            onOpen(rel);
          }}
        >
          <span aria-hidden className="h-1.5 w-1.5 shrink-0 rounded-full bg-[var(--accent)]" />
          <span className="min-w-0 flex-1 truncate">{noteName(rel)}</span>
          <AgentMark name={write.agent} size={12} />
          <span className="shrink-0 whitespace-nowrap text-[11.5px] text-faint">{clockTime(write.at)}</span>
        </button>
      ))}
    </section>
  );
}

function StretchBlock({
  stretch,
  onOpen,
  onChanges,
}: {
  stretch: Stretch;
  onOpen: (rel: string) => void;
  onChanges: (event: Extract<Event, { kind: 'write' }>) => Promise<void>;
}) {
  const t = useText();
  const headline = stretchHeadline(stretch, t);
  return (
    <div data-stretch={stretch.agent} className="mb-2">
      <div className="flex items-center gap-2 py-1 text-[13px]">
        <AgentMark name={stretch.agent} size={14} />
        <span className="shrink-0 font-medium">{stretch.agent}</span>
        <span className={`min-w-0 flex-1 truncate text-muted ${headline.italic ? 'italic' : ''}`}>{headline.text}</span>
        <span className="shrink-0 text-[11.5px] text-faint">
          {`${clockTime(stretch.start)} · ${durationText(stretch.end - stretch.start, t)}`}
        </span>
      </div>
      {stretch.events.map((event, index) => {
        const rel = eventRel(event);
        const category = eventCategory(event);
        return (
          <div
            key={`${String(event.at)}-${String(index)}`}
            data-event={category}
            className={`group flex h-7 items-center gap-2 rounded-md pr-1 pl-6 text-[12.5px] hover:bg-hover ${category === 'refused' ? 'opacity-50' : ''}`}
          >
            <span className="w-16 shrink-0 whitespace-nowrap text-[11.5px] text-faint">{clockTime(event.at)}</span>
            <span className="min-w-0 flex-1 truncate" title={rel ?? undefined}>
              {eventSentence(event, t)}
            </span>
            <span className="hidden shrink-0 items-center gap-1 group-focus-within:flex group-hover:flex">
              {event.kind === 'write' && (
                <button
                  type="button"
                  data-see-changes={event.rel}
                  className="rounded px-1.5 py-0.5 text-[11.5px] text-muted hover:bg-paper hover:text-ink"
                  onClick={() => {
                    void onChanges(event);
                  }}
                >
                  {t('activity.changes')}
                </button>
              )}
              {rel !== null && category !== 'delete' && (
                <button
                  type="button"
                  data-open-note={rel}
                  className="max-w-[160px] truncate rounded px-1.5 py-0.5 text-[11.5px] text-muted hover:bg-paper hover:text-ink"
                  onClick={() => {
                    onOpen(rel);
                  }}
                >
                  {noteName(rel)}
                </button>
              )}
            </span>
          </div>
        );
      })}
    </div>
  );
}
