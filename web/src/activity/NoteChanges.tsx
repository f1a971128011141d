// The change dialog of a note pane: a press on one of the pane's change marks asks for it
// with the mark; the pane that shows that note opens it (once, also when a split shows the
// note twice).
import { useEffect, useState } from 'react';

import { onPageEvent } from '../api';
import { ChangesDialog } from './ChangesDialog';
import type { ChangeMark } from './model';

const answered = new WeakSet<object>();

function asChangeMark(detail: unknown): ChangeMark | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const mark = detail as Partial<ChangeMark>;
  if (typeof mark.rel !== 'string' || typeof mark.before !== 'string' || typeof mark.after !== 'string' || typeof mark.at !== 'number') return null;
  return { rel: mark.rel, by: typeof mark.by === 'string' ? mark.by : null, before: mark.before, after: mark.after, at: mark.at };
}

export function NoteChanges({ rel }: { rel: string }) {
  const [mark, setMark] = useState<ChangeMark | null>(null);
  useEffect(
    () =>
      onPageEvent('tamsel:show-change', (detail) => {
        const shown = asChangeMark(detail);
        if (shown === null || shown.rel !== rel || answered.has(detail as object)) return;
        answered.add(detail as object);
        setMark(shown);
      }),
    [rel],
  );
  return (
    <ChangesDialog
      mark={mark}
      onClose={() => {
        setMark(null);
      }}
    />
  );
}
