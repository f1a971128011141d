// The tags dialog the tree header opens: the vault's tags with their note counts, and for
// a chosen tag its notes; choosing a note closes the dialog and shows the note at its top.
// Failed reads show as empty lists: the dialog only displays what the back end knows.
import { IconArrowLeft, IconFileText, IconHash } from '@tabler/icons-react';
import { useEffect, useState } from 'react';

import { api, type TagCount } from '../api';
import { ModalDialog } from '../components/ModalDialog';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { useText } from '../text';

function stripMd(rel: string): string {
  return rel.endsWith('.md') ? rel.slice(0, -3) : rel;
}

function openFromTags(rel: string): void {
  useUiStore.getState().setTagsOpen(false);
  // After the dialog has let go of the focus, so that the note keeps it.
  setTimeout(() => {
    const store = useVaultStore.getState();
    store.expandTo(rel);
    store.setView({ type: 'note', note: { kind: 'vault', rel } });
    useTabsStore.getState().requestScrollTop({ kind: 'vault', rel });
  }, 0);
}

export function TagsDialog() {
  const open = useUiStore((s) => s.tagsOpen);
  const ready = useVaultStore((s) => s.status === 'ready');
  const t = useText();
  return (
    <ModalDialog
      open={open && ready}
      onClose={() => {
        useUiStore.getState().setTagsOpen(false);
      }}
      align="top"
      label={t('tags.aria')}
    >
      <TagsPanel />
    </ModalDialog>
  );
}

function TagsPanel() {
  const t = useText();
  const [tags, setTags] = useState<TagCount[] | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [notes, setNotes] = useState<string[] | null>(null);

  useEffect(() => {
    let live = true;
    api.listTags().then(
      (list) => {
        if (live) setTags(list);
      },
      () => {
        if (live) setTags([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (chosen === null) return;
    let live = true;
    api.notesWithTag(chosen).then(
      (list) => {
        if (live) setNotes(list);
      },
      () => {
        if (live) setNotes([]);
      },
    );
    return () => {
      live = false;
    };
  }, [chosen]);

  const rowClass = 'flex w-full items-center gap-2 rounded-md px-3 py-1.5 text-left text-[13px] hover:bg-hover focus:bg-hover focus:outline-none';
  return (
    <div className="flex w-[480px] max-w-[calc(100vw-32px)] flex-col" data-tags-dialog="">
      <header className="flex h-11 items-center gap-2 border-b border-border px-3">
        {chosen === null ? (
          <h2 className="text-[14px] font-semibold">{t('tags.title')}</h2>
        ) : (
          <>
            <button
              type="button"
              aria-label={t('tags.back')}
              title={t('tags.back')}
              className="flex h-7 w-7 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink"
              onClick={() => {
                setChosen(null);
                setNotes(null);
              }}
            >
              <IconArrowLeft size={16} stroke={1.8} />
            </button>
            <h2 className="truncate text-[14px] font-semibold">#{chosen}</h2>
          </>
        )}
      </header>
      <div className="overflow-y-auto p-1.5" style={{ maxHeight: '56vh' }}>
        {chosen === null ? (
          tags === null ? null : tags.length === 0 ? (
            <p className="px-3 py-4 text-[13px] text-muted">{t('tags.empty')}</p>
          ) : (
            <ul>
              {tags.map((tag) => (
                <li key={tag.tag}>
                  <button
                    type="button"
                    data-tag={tag.tag}
                    className={rowClass}
                    onClick={() => {
                      setNotes(null);
                      setChosen(tag.tag);
                    }}
                  >
                    <IconHash size={14} stroke={1.8} className="shrink-0 text-muted" aria-hidden />
                    <span className="min-w-0 flex-1 truncate">{tag.tag}</span>
                    <span className="shrink-0 text-[12px] text-muted">
                      {t('tags.notes', { count: tag.count })}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )
        ) : (
          <ul>
            {(notes ?? []).map((rel) => (
              <li key={rel}>
                <button
                  type="button"
                  data-tag-note={rel}
                  className={rowClass}
                  onClick={() => {
                    openFromTags(rel);
                  }}
                >
                  <IconFileText size={14} stroke={1.8} className="shrink-0 text-muted" aria-hidden />
                  <span className="min-w-0 flex-1 truncate">{stripMd(rel)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
