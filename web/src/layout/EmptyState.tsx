// What the pane area shows when nothing is open: the icon, a line of text and four ways
// to start.
import { IconBooks, IconCalendarPlus, IconFilePlus, IconSearch } from '@tabler/icons-react';
import type { ReactNode } from 'react';

import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { shortcutLabel, useText } from '../text';

function Action({ icon, label, shortcut, onClick }: { icon: ReactNode; label: string; shortcut?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="press flex h-9 items-center gap-2 rounded-md border border-line px-3 text-[13px] text-ink transition-colors hover:bg-hover"
    >
      <span className="text-muted">{icon}</span>
      {label}
      {shortcut && <span className="text-[11px] text-faint">{shortcut}</span>}
    </button>
  );
}

export function EmptyState() {
  const t = useText();
  return (
    <div data-empty-state className="flex h-full w-full flex-col items-center justify-center gap-3 text-center">
      <img src="/tamsel-icon.png" alt="" width={64} height={64} className="h-16 w-16" />
      <h2 className="mt-2 text-[17px] font-semibold text-ink">{t('editor.emptyTitle')}</h2>
      <p className="text-[13px] text-muted">{t('editor.emptyDetail')}</p>
      <div className="mt-4 flex flex-wrap justify-center gap-2">
        <Action
          icon={<IconSearch size={15} />}
          label={t('common.search')}
          shortcut={shortcutLabel('⌘K')}
          onClick={() => {
            useUiStore.getState().setPaletteOpen(true);
          }}
        />
        <Action
          icon={<IconFilePlus size={15} />}
          label={t('common.newNote')}
          shortcut={shortcutLabel('⌘N')}
          onClick={() => {
            void useVaultStore.getState().createNote('');
          }}
        />
        <Action
          icon={<IconBooks size={15} />}
          label={t('library.title')}
          onClick={() => {
            useVaultStore.getState().setView({ type: 'library' });
          }}
        />
        <Action
          icon={<IconCalendarPlus size={15} />}
          label={t('daily.new')}
          shortcut={shortcutLabel('⌘J')}
          onClick={() => {
            void useVaultStore.getState().openDailyNote();
          }}
        />
      </div>
    </div>
  );
}
