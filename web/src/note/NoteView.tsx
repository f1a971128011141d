// Stand-in of the note view: the note's key.
import type { NoteTab } from '../tabs/tabs';
import { tabKey } from '../tabs/tabs';

export function NoteView({ tab, active }: { tab: NoteTab; active: boolean }) {
  return (
    <div data-note-view={tabKey(tab)} data-active={active} className="p-8 text-ink">
      {tabKey(tab)}
    </div>
  );
}
