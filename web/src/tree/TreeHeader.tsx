// The header above the note tree: the vault's name, the sort switch, and the buttons for
// the tags dialog, a new note and a new folder.
import { IconClock, IconFilePlus, IconFolderPlus, IconSortAZ, IconTag } from '@tabler/icons-react';
import type { ReactNode } from 'react';

import { Tooltip } from '../components/Tooltip';
import { useUiStore } from '../stores/uiStore';
import { folderForNewNotes, useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { newFolderName } from './platform';

function HeaderButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        className="flex h-6 w-6 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function TreeHeader() {
  const t = useText();
  const name = useVaultStore((s) => s.name);
  const sort = useVaultStore((s) => s.treeSort);
  const title = name === '' ? t('common.notes') : name;
  const sortLabel = t(sort === 'name' ? 'tree.sortName' : 'tree.sortModified');
  return (
    <div className="flex h-8 shrink-0 items-center gap-0.5 pr-2 pl-3" data-tree-header="">
      <Tooltip label={title}>
        <span className="min-w-0 flex-1 truncate text-[11.5px] font-semibold tracking-wide text-muted [font-variant:small-caps]">
          {title}
        </span>
      </Tooltip>
      <HeaderButton
        label={sortLabel}
        onClick={() => {
          const store = useVaultStore.getState();
          store.setTreeSort(store.treeSort === 'name' ? 'modified' : 'name');
        }}
      >
        {sort === 'name' ? <IconSortAZ size={15} stroke={1.7} /> : <IconClock size={15} stroke={1.7} />}
      </HeaderButton>
      <HeaderButton
        label={t('tags.title')}
        onClick={() => {
          useUiStore.getState().setTagsOpen(true);
        }}
      >
        <IconTag size={15} stroke={1.7} />
      </HeaderButton>
      <HeaderButton
        label={t('common.newNote')}
        onClick={() => {
          const store = useVaultStore.getState();
          void store.createNote(folderForNewNotes(store.view));
        }}
      >
        <IconFilePlus size={15} stroke={1.7} />
      </HeaderButton>
      <HeaderButton
        label={t('common.newFolder')}
        onClick={() => {
          void useVaultStore.getState().createFolder('', newFolderName);
        }}
      >
        <IconFolderPlus size={15} stroke={1.7} />
      </HeaderButton>
    </div>
  );
}
