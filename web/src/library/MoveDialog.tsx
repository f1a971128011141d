// The move-to dialog of the library and the note tree: a filtered list of the folders the
// entries may go into (never a moved folder or a folder inside one). Choosing one moves
// every entry there and closes the dialog.
import { IconFolder, IconHome } from '@tabler/icons-react';
import { useMemo, useState } from 'react';

import { ModalDialog } from '../components/ModalDialog';
import { relName } from '../components/names';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { moveDestinations } from './libraryModel';

export function MoveDialog({ entries, onClose }: { entries: readonly string[] | null; onClose: () => void }) {
  const t = useText();
  return (
    <ModalDialog open={entries !== null && entries.length > 0} onClose={onClose} align="top" label={t('library.moveTo')}>
      {entries && <MovePanel entries={entries} onClose={onClose} />}
    </ModalDialog>
  );
}

function MovePanel({ entries, onClose }: { entries: readonly string[]; onClose: () => void }) {
  const t = useText();
  const tree = useVaultStore((s) => s.tree);
  const name = useVaultStore((s) => s.name);
  const [filter, setFilter] = useState('');
  const rootLabel = name || t('library.title');
  const list = useMemo(() => moveDestinations(tree, entries, rootLabel, filter), [tree, entries, rootLabel, filter]);
  const first = entries[0] ?? '';
  const title = entries.length === 1 ? t('library.moveTitle', { name: relName(first) }) : t('library.moveManyTitle', { count: entries.length });
  return (
    <div data-move-dialog="" style={{ width: 440 }} className="flex flex-col p-4">
      <h2 className="mb-3 text-[15px] font-semibold">{title}</h2>
      <input
        value={filter}
        placeholder={t('library.moveFilter')}
        aria-label={t('library.moveFilter')}
        onChange={(event) => {
          setFilter(event.target.value);
        }}
        className="mb-2 h-8 rounded-md border border-line bg-bg px-2 text-[13px] text-ink outline-none focus:border-faint"
      />
      <ul className="overflow-y-auto" style={{ maxHeight: '48vh' }}>
        {list.length === 0 ? <li className="px-2 py-2 text-[13px] text-muted">{t('library.moveNone')}</li> : null}
        {list.map((d) => (
          <li key={d.rel === '' ? ':root' : d.rel}>
            <button
              type="button"
              data-destination={d.rel}
              onClick={() => {
                onClose();
                void useVaultStore.getState().moveEntries(entries, d.rel);
              }}
              className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-[13px] text-ink hover:bg-hover"
            >
              {d.rel === '' ? <IconHome size={15} className="text-muted" aria-hidden /> : <IconFolder size={15} className="text-muted" aria-hidden />}
              <span className="truncate">{d.label}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
