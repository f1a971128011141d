// "What {who} changed": the line diff of one change to a note, before and after.
import { useState } from 'react';

import { AgentMark } from '../components/AgentMark';
import { DiffRows } from '../components/DiffRows';
import { foldUnchanged, lineDiff } from '../components/lineDiff';
import { ModalDialog } from '../components/ModalDialog';
import { useText } from '../text';
import { clockTime, type ChangeMark } from './model';

export function DiffLegend({ after }: { after: string }) {
  const t = useText();
  return (
    <div className="text-[11.5px] text-muted">
      <span className="diff-del px-0.5">− </span>
      {t('projects.changesBefore')}
      {' · '}
      <span className="diff-add px-0.5">+ </span>
      {after}
    </div>
  );
}

export function ChangesDialog({ mark, onClose }: { mark: ChangeMark | null; onClose: () => void }) {
  const t = useText();
  // The last mark stays drawn while the dialog fades out.
  const [held, setHeld] = useState(mark);
  if (mark !== null && mark !== held) setHeld(mark);
  const shown = mark ?? held;
  const who = shown?.by ?? t('save.someone');
  const title = t('changes.title', { who });
  return (
    <ModalDialog open={mark !== null} onClose={onClose} label={title}>
      {shown && (
        <div data-changes-dialog={shown.rel} className="flex w-[760px] max-w-[92vw] flex-col gap-3 p-5">
          <div className="flex items-center gap-2">
            {shown.by !== null && <AgentMark name={shown.by} size={15} />}
            <h2 className="min-w-0 flex-1 truncate text-[15px] font-semibold">{title}</h2>
            <span className="shrink-0 text-[12px] text-muted">{clockTime(shown.at)}</span>
          </div>
          <DiffLegend after={t('changes.after')} />
          <div className="max-h-[70vh] overflow-auto rounded-md border border-line-soft bg-bg p-3 font-mono text-[12.5px] leading-relaxed">
            <DiffRows rows={foldUnchanged(lineDiff(shown.before, shown.after))} />
          </div>
        </div>
      )}
    </ModalDialog>
  );
}
