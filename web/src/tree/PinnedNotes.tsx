// The pinned notes above the tree, in pinning order; drawn only while something is pinned.
// Choosing one opens the tree down to it and shows it; the × on hover unpins it.
import { IconPin, IconX } from '@tabler/icons-react';
import { useMemo } from 'react';

import { allNotes, useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';

function showPinned(rel: string): void {
  const store = useVaultStore.getState();
  store.expandTo(rel);
  store.setView({ type: 'note', note: { kind: 'vault', rel } });
}

export function PinnedNotes() {
  const t = useText();
  const pinned = useVaultStore((s) => s.pinned);
  const tree = useVaultStore((s) => s.tree);
  const shown = useVaultStore((s) => (s.view?.type === 'note' && s.view.note.kind === 'vault' ? s.view.note.rel : null));
  const names = useMemo(() => new Map(allNotes(tree).map((n) => [n.rel, n.name])), [tree]);
  if (pinned.length === 0) return null;
  return (
    <section className="shrink-0 pb-1" data-pinned="">
      <h2 className="px-3 pt-2 pb-1 text-[11.5px] font-semibold tracking-wide text-muted">{t('pinned.title')}</h2>
      <ul>
        {pinned.map((rel) => (
          <li key={rel} className="group relative mx-1">
            <div
              role="button"
              tabIndex={0}
              data-pinned-rel={rel}
              className={`flex h-[30px] cursor-default items-center gap-1.5 rounded-md pr-7 pl-2 text-[13px] outline-none hover:bg-hover focus-visible:ring-2 focus-visible:ring-accent ${shown === rel ? 'bg-hover' : ''}`}
              onClick={() => {
                showPinned(rel);
              }}
              onKeyDown={(event) => {
                if (event.key !== 'Enter') return;
                event.preventDefault();
                showPinned(rel);
              }}
            >
              <IconPin size={14} stroke={1.7} className="shrink-0 opacity-70" aria-hidden />
              <span className="min-w-0 flex-1 truncate">{names.get(rel) ?? rel.replace(/\.md$/, '')}</span>
            </div>
            <button
              type="button"
              aria-label={t('pinned.remove')}
              title={t('pinned.remove')}
              className="absolute top-1/2 right-1 flex h-5 w-5 -translate-y-1/2 items-center justify-center rounded text-muted opacity-0 group-hover:opacity-100 hover:bg-paper hover:text-ink focus-visible:opacity-100"
              onClick={() => {
                void useVaultStore.getState().togglePin(rel);
              }}
            >
              <IconX size={12} stroke={2} />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
