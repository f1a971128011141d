// The "/" and "@" menu under (or above) the caret. While it shows, the arrow keys, Enter, Tab and
// Escape are taken before the editor sees them; a query that leaves no item shows nothing and
// lets every key through.
import type { Editor } from '@tiptap/core';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useText } from '../text';
import { filterItems, itemHint, itemLabel, menuItemsFor, runItem, type MenuItem, type MenuState } from './slashMenu';

export interface SlashMenuProps {
  editor: Editor;
  menu: MenuState;
  onClose: () => void;
  onLinkToNote: (menu: MenuState) => void;
  noteLinks: boolean;
}

export function SlashMenu({ editor, menu, onClose, onLinkToNote, noteLinks }: SlashMenuProps) {
  useText();
  const items = useMemo(() => filterItems(menuItemsFor(menu.trigger, noteLinks), menu.query), [menu.trigger, menu.query, noteLinks]);
  const [selected, setSelected] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  // The selection goes back to the first row whenever the query changes.
  const [shownQuery, setShownQuery] = useState(menu.query);
  if (shownQuery !== menu.query) {
    setShownQuery(menu.query);
    setSelected(0);
  }

  const choose = (item: MenuItem) => {
    if (item.id === 'note-link') {
      onLinkToNote(menu);
      return;
    }
    onClose();
    runItem(editor, item, menu.range);
  };
  const chooseRef = useRef(choose);
  useLayoutEffect(() => {
    chooseRef.current = choose;
  });

  useEffect(() => {
    if (items.length === 0) return;
    const onKey = (event: KeyboardEvent) => {
      if (!editor.view.hasFocus()) return;
      let next: number | null = null;
      if (event.key === 'ArrowDown') next = (selected + 1) % items.length;
      else if (event.key === 'ArrowUp') next = (selected - 1 + items.length) % items.length;
      else if (event.key === 'Enter' || event.key === 'Tab') {
        const item = items[selected];
        if (item) chooseRef.current(item);
      } else if (event.key === 'Escape') onClose();
      else return;
      event.preventDefault();
      event.stopPropagation();
      if (next !== null) setSelected(next);
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
    };
  }, [editor, items, selected, onClose]);

  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  if (items.length === 0) return null;
  const now = new Date();
  return createPortal(
    <div
      ref={list}
      role="listbox"
      data-slash-menu={menu.trigger}
      className="slash-menu fixed z-[900] w-[340px] overflow-y-auto rounded-lg border border-border bg-menu p-1 text-[13px] shadow-lg"
      style={{
        left: menu.position.left,
        top: menu.position.top,
        maxHeight: 280,
        animation: `${menu.side === 'bottom' ? 'slash-menu-in-below' : 'slash-menu-in-above'} 0.12s ease-out`,
      }}
      onMouseDown={(e) => {
        e.preventDefault();
      }}
    >
      {items.map((item, index) => {
        const hint = itemHint(item, now);
        return (
          <div
            key={item.id}
            role="option"
            aria-selected={index === selected}
            data-item={item.id}
            className={`flex cursor-default items-center gap-2.5 rounded px-2 py-1.5 ${index === selected ? 'bg-hover' : ''}`}
            onMouseEnter={() => {
              setSelected(index);
            }}
            onMouseDown={(e) => {
              e.preventDefault();
              choose(item);
            }}
          >
            <span className="flex h-6 w-7 shrink-0 items-center justify-center rounded border border-border text-[11px] text-muted" aria-hidden="true">
              {item.icon}
            </span>
            <span className="min-w-0 flex-1 truncate text-ink">{itemLabel(item)}</span>
            {hint ? <span className="shrink-0 font-mono text-[11px] text-faint">{hint}</span> : null}
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
