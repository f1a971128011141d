// The picker that links a note, or one of its headings, in place of the "/" menu's range.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { api } from '../api';
import { allNotes, useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { noteHeadings } from './noteHeadings';

export interface NoteLinkPickerProps {
  position: { left: number; top: number };
  side: 'bottom' | 'top';
  currentRel: string | null;
  onPick: (rel: string, title: string, heading?: string) => void;
  onClose: () => void;
}

const shown = 8;
const titleOf = (rel: string) => (rel.split('/').pop() ?? rel).replace(/\.md$/i, '');
const folderOf = (rel: string) => rel.split('/').slice(0, -1).join(' / ');

export function NoteLinkPicker({ position, side, currentRel, onPick, onClose }: NoteLinkPickerProps) {
  const t = useText();
  const tree = useVaultStore((s) => s.tree);
  const recent = useVaultStore((s) => s.recentNotes);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const [headingsOf, setHeadingsOf] = useState<{ rel: string; headings: string[] } | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const candidates = useMemo(() => {
    const notes = allNotes(tree).map((n) => n.rel).filter((rel) => rel !== currentRel);
    const q = query.trim().toLowerCase();
    if (q) return notes.filter((rel) => rel.toLowerCase().includes(q)).slice(0, shown);
    const known = new Set(notes);
    const first = recent.filter((rel) => known.has(rel));
    const firstSet = new Set(first);
    return [...first, ...notes.filter((rel) => !firstSet.has(rel))].slice(0, shown);
  }, [tree, recent, currentRel, query]);

  useEffect(() => {
    input.current?.focus();
  }, []);

  const rows: Array<{ key: string; label: string; detail?: string; pick: () => void }> = headingsOf
    ? [
        { key: '', label: t('editor.wholeNote'), pick: () => { onPick(headingsOf.rel, titleOf(headingsOf.rel)); } },
        ...headingsOf.headings.map((h, i) => ({ key: `${String(i)}:${h}`, label: h, pick: () => { onPick(headingsOf.rel, titleOf(headingsOf.rel), h); } })),
      ]
    : candidates.map((rel) => ({
        key: rel,
        label: titleOf(rel),
        detail: folderOf(rel) || undefined,
        pick: () => {
          api
            .readNote(rel)
            .then((text) => {
              const headings = noteHeadings(text);
              if (headings.length === 0) onPick(rel, titleOf(rel));
              else {
                setHeadingsOf({ rel, headings });
                setSelected(0);
              }
            })
            .catch(() => {
              onPick(rel, titleOf(rel));
            });
        },
      }));

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' && rows.length) setSelected((selected + 1) % rows.length);
    else if (event.key === 'ArrowUp' && rows.length) setSelected((selected - 1 + rows.length) % rows.length);
    else if (event.key === 'Enter') rows[selected]?.pick();
    else if (event.key === 'Escape') {
      if (headingsOf) {
        setHeadingsOf(null);
        setSelected(0);
      } else onClose();
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };

  return createPortal(
    <div
      data-note-link-picker=""
      className="fixed z-[900] w-[268px] rounded-lg border border-border bg-menu p-1 text-[13px] shadow-lg"
      data-side={side}
      style={{ left: position.left, top: position.top }}
      onMouseDown={(e) => {
        if (e.target !== input.current) e.preventDefault();
      }}
    >
      <input
        ref={input}
        value={query}
        placeholder={t('editor.linkToNote')}
        spellCheck={false}
        className="mb-1 w-full rounded bg-transparent px-2 py-1.5 text-ink outline-none placeholder:text-faint"
        onChange={(e) => {
          setQuery(e.target.value);
          setSelected(0);
          setHeadingsOf(null);
        }}
        onKeyDown={onKeyDown}
        onBlur={onClose}
      />
      {rows.length === 0 ? (
        <div className="px-2 py-1.5 text-muted">{t('editor.noNotesMatch', { query: query.trim() })}</div>
      ) : (
        <div role="listbox">
          {rows.map((row, index) => (
            <div
              key={row.key}
              role="option"
              aria-selected={index === selected}
              className={`flex cursor-default items-baseline gap-2 rounded px-2 py-1.5 ${index === selected ? 'bg-hover' : ''}`}
              onMouseEnter={() => {
                setSelected(index);
              }}
              onMouseDown={(e) => {
                e.preventDefault();
                row.pick();
              }}
            >
              <span className="min-w-0 truncate text-ink">{row.label}</span>
              {row.detail ? <span className="min-w-0 truncate text-[11px] text-faint">{row.detail}</span> : null}
            </div>
          ))}
        </div>
      )}
    </div>,
    document.body,
  );
}
