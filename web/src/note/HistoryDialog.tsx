// The history dialog of a vault note: the snapshots the back end keeps (newest first, with time,
// size and the agent whose changes each holds), the line diff from a chosen snapshot to the
// current text, and the two-step restore. A restore that fails leaves the dialog open with the
// failure's message in a toast.
import { useEffect, useState } from 'react';

import { api, type HistoryEntry } from '../api';
import { AgentMark } from '../components/AgentMark';
import { Button } from '../components/Button';
import { DiffRows } from '../components/DiffRows';
import { lineDiff, type DiffRow } from '../components/lineDiff';
import { ModalDialog } from '../components/ModalDialog';
import { showError } from '../components/toast';
import { useLanguageStore, useText } from '../text';
import { entrySize, entryTime, restoreSnapshot, RestoreStopped } from './history';

export interface HistoryDialogProps {
  rel: string;
  onClose: () => void;
  /** Saves the note's unsaved text; throws `RestoreStopped` when it stays unsaved. */
  flushCurrent: () => Promise<void>;
  /** The restored text is on disk: the view takes it over. */
  onRestored: () => void | Promise<void>;
}

export function HistoryDialog({ rel, onClose, flushCurrent, onRestored }: HistoryDialogProps) {
  const t = useText();
  const language = useLanguageStore((state) => state.language);
  const locale = language === 'zh-CN' ? 'zh-CN' : 'en';
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [chosen, setChosen] = useState<number | null>(null);
  const [rows, setRows] = useState<DiffRow[]>([]);
  const [armed, setArmed] = useState(false);
  const [restoring, setRestoring] = useState(false);

  useEffect(() => {
    let live = true;
    // Shown only: a failure lists nothing.
    api.noteHistory(rel).then(
      (list) => {
        if (live) setEntries(list);
      },
      () => {
        if (live) setEntries([]);
      },
    );
    return () => {
      live = false;
    };
  }, [rel]);

  useEffect(() => {
    if (chosen === null) return;
    let live = true;
    Promise.all([api.readHistorySnapshot(rel, chosen), api.readNote(rel)]).then(
      ([snapshot, current]) => {
        if (live) setRows(lineDiff(snapshot, current));
      },
      () => {
        if (live) setRows([]);
      },
    );
    return () => {
      live = false;
    };
  }, [rel, chosen]);

  const restore = async (timestamp: number) => {
    setRestoring(true);
    try {
      await restoreSnapshot(
        {
          flushCurrent,
          snapshotNote: (note) => api.snapshotNote(note),
          readSnapshot: (note, at) => api.readHistorySnapshot(note, at),
          writeNote: (note, text) => api.writeNote(note, text),
          restored: onRestored,
        },
        rel,
        timestamp,
      );
      onClose();
    } catch (error) {
      // The saver has already said why an unsaved edit stopped the restore.
      if (!(error instanceof RestoreStopped)) showError(error);
      setArmed(false);
      setRestoring(false);
    }
  };

  return (
    <ModalDialog open onClose={onClose} label={t('history.title')}>
      <div data-history-dialog="" className="flex w-[860px] max-w-[calc(100vw-32px)] flex-col" style={{ height: '68vh' }}>
        <header className="flex items-baseline gap-3 border-b border-line-soft px-5 py-3">
          <h2 className="text-[15px] font-semibold">{t('history.title')}</h2>
          {entries.length > 0 ? <span className="text-[12px] text-muted">{t('history.count', { count: entries.length })}</span> : null}
          <span className="flex-1" />
          <Button variant="ghost" size="sm" onClick={onClose}>
            {t('common.close')}
          </Button>
        </header>
        {entries.length === 0 ? (
          <p className="px-5 py-6 text-[13px] text-muted">{t('history.empty')}</p>
        ) : (
          <div className="flex min-h-0 flex-1">
            <ul className="w-[240px] shrink-0 overflow-y-auto border-r border-line-soft p-1.5" role="listbox" aria-label={t('history.title')}>
              {entries.map((entry) => (
                <li key={entry.timestamp}>
                  <button
                    type="button"
                    role="option"
                    aria-selected={chosen === entry.timestamp}
                    data-history-entry={entry.timestamp}
                    className={`flex w-full flex-col rounded-md px-2.5 py-1.5 text-left hover:bg-hover ${chosen === entry.timestamp ? 'bg-active' : ''}`}
                    onClick={() => {
                      setChosen(entry.timestamp);
                      setArmed(false);
                    }}
                  >
                    <span className="text-[13px] text-ink">{entryTime(entry.timestamp, locale)}</span>
                    <span className="flex items-center gap-1.5 text-[11.5px] text-muted">
                      {entrySize(entry.size)}
                      {/* The back end leaves the agent out when nobody is named. */}
                      {entry.agent ? (
                        <span className="flex min-w-0 items-center gap-1" title={t('history.byAgent', { who: entry.agent })}>
                          <AgentMark name={entry.agent} />
                          <span className="truncate">{t('history.byAgent', { who: entry.agent })}</span>
                        </span>
                      ) : null}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
            <div className="flex min-w-0 flex-1 flex-col">
              {chosen === null ? (
                <p className="px-5 py-6 text-[13px] text-muted">{t('history.pickSnapshot')}</p>
              ) : (
                <>
                  <div className="flex items-center gap-3 border-b border-line-soft px-4 py-2">
                    <span className="text-[12px] text-muted">
                      {'− '}
                      {t('history.legendSnapshot')}
                      {' · + '}
                      {t('history.legendCurrent')}
                    </span>
                    <span className="flex-1" />
                    <Button
                      size="sm"
                      variant={armed ? 'danger' : 'secondary'}
                      data-history-restore=""
                      disabled={restoring}
                      onMouseLeave={() => {
                        setArmed(false);
                      }}
                      onClick={() => {
                        if (armed) void restore(chosen);
                        else setArmed(true);
                      }}
                    >
                      {armed ? t('history.confirmRestore') : t('history.restore')}
                    </Button>
                  </div>
                  <div data-history-diff="" className="min-h-0 flex-1 overflow-auto px-4 py-2 font-mono text-[12.5px] leading-relaxed">
                    <DiffRows rows={rows} />
                  </div>
                </>
              )}
            </div>
          </div>
        )}
      </div>
    </ModalDialog>
  );
}
