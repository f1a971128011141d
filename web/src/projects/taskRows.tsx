// The parts the tasks view's list and board share: small observable key cells (the selected
// issue; on the board also the dragged card and what it is over) that each row reads for
// itself, the handlers rows call, rows rendered a screenful at a time as the view scrolls,
// and the field that adds a task.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type MouseEvent } from 'react';

import type { Issue } from '../api';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { useText } from '../text';
import type { TaskActions } from './taskActions';
import type { Progress } from './taskModel';

export const firstRows = 30;
export const moreRows = 60;
/** Cards of a board column drawn at first: a tall window's screenful. The board's first
 *  frame is drawn and painted with four columns of them, so it stays as short as that. */
export const firstCards = 16;

// ---- One key (or none) in a small cell that each row reads for itself -------------------
// A change of the key draws again only the rows it concerns, not the list around them.

export function keyCell() {
  let value: string | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set: (next: string | null) => {
      if (next === value) return;
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
export type KeyCell = ReturnType<typeof keyCell>;

export function useIsKey(cell: KeyCell, key: string): boolean {
  return useSyncExternalStore(cell.subscribe, () => cell.get() === key);
}

export function useKey(cell: KeyCell): string | null {
  return useSyncExternalStore(cell.subscribe, cell.get);
}

export function showNoteAtTop(rel: string): void {
  const tab = { kind: 'vault' as const, rel };
  useVaultStore.getState().setView({ type: 'note', note: tab });
  useTabsStore.getState().requestScrollTop(tab);
}

/** The number of rows to render: a first screenful, more as a sentinel nears the view. */
export function useGrowingLimit(resetKey: unknown, first = firstRows): [number, (at: number) => void, (node: HTMLElement | null) => void] {
  const [limit, setLimit] = useState(first);
  const [seen, setSeen] = useState(resetKey);
  if (seen !== resetKey) {
    setSeen(resetKey);
    setLimit(first);
  }
  const observer = useRef<IntersectionObserver | null>(null);
  const sentinel = useCallback((node: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!node) return;
    observer.current = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setLimit((n) => n + moreRows);
      },
      { rootMargin: '400px' },
    );
    observer.current.observe(node);
  }, []);
  const reach = useCallback((at: number) => {
    setLimit((n) => (at < n ? n : at + moreRows));
  }, []);
  return [limit, reach, sentinel];
}

export interface RowHandlers {
  select: (issue: Issue) => void;
  open: (issue: Issue) => void;
  advance: (issue: Issue) => void;
  unattended: (issue: Issue) => void;
  peek: (issue: Issue) => void;
  menu: (issue: Issue, event: MouseEvent) => void;
}

export interface ShownProps {
  actions: TaskActions;
  cell: KeyCell;
  handlers: RowHandlers;
  staleOf: (issue: Issue) => boolean;
  subtasks: Map<string, Progress>;
  today: string;
  reach: string | null;
}

// ---- Add field -------------------------------------------------------------------------

export function AddField({ onAdd, onClose }: { onAdd: (text: string) => Promise<boolean>; onClose: () => void }) {
  const t = useText();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
  }, []);
  return (
    <input
      ref={field}
      data-add-field=""
      placeholder={t('projects.newPlaceholder')}
      className="w-full rounded-md border border-line bg-bg px-2 py-1.5 text-[13.5px] text-ink outline-none focus:border-faint"
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Escape') {
          event.preventDefault();
          onClose();
          return;
        }
        if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
        event.preventDefault();
        const input = event.currentTarget;
        const text = input.value.trim();
        if (text === '') {
          onClose();
          return;
        }
        input.value = '';
        void onAdd(text).then((ok) => {
          if (!ok && input.value === '') input.value = text;
        });
      }}
      onBlur={(event) => {
        if (event.currentTarget.value === '') onClose();
      }}
    />
  );
}
