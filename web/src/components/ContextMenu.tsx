// A menu at a point: kept 8 px inside the window, at least 168 px wide, scrolling when
// taller than the window. The first item takes the focus; arrows, Home and End move it;
// Escape or a press outside closes; choosing an item closes the menu, then runs the item.
import { useLayoutEffect, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface ContextMenuItem {
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  /** Shown, but choosing it does nothing. */
  disabled?: boolean;
  onSelect: () => void;
}

const margin = 8;

/** The position that keeps a box of `size` `margin` px inside a window of `view`. */
export function fitInside(
  at: { x: number; y: number },
  size: { width: number; height: number },
  view: { width: number; height: number },
): { x: number; y: number } {
  const x = Math.max(margin, Math.min(at.x, view.width - margin - size.width));
  const y = Math.max(margin, Math.min(at.y, view.height - margin - size.height));
  return { x, y };
}

export function ContextMenu({
  position,
  items,
  onClose,
}: {
  position: { x: number; y: number };
  items: ContextMenuItem[];
  onClose: () => void;
}) {
  const menu = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState(position);

  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (!box) return;
    setAt(fitInside(position, box, { width: window.innerWidth, height: window.innerHeight }));
  }, [position]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    });
    const outside = (event: Event) => {
      if (menu.current && event.target instanceof Node && menu.current.contains(event.target)) return;
      onClose();
    };
    document.addEventListener('mousedown', outside, true);
    document.addEventListener('contextmenu', outside, true);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('mousedown', outside, true);
      document.removeEventListener('contextmenu', outside, true);
    };
  }, [onClose]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    const entries = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    if (entries.length === 0) return;
    const current = entries.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === 'ArrowDown') next = (current + 1) % entries.length;
    else if (event.key === 'ArrowUp') next = (current - 1 + entries.length) % entries.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = entries.length - 1;
    else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      return;
    }
    if (next !== null) {
      event.preventDefault();
      entries[next]?.focus();
    }
  };

  return createPortal(
    <div
      ref={menu}
      role="menu"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      className="fixed z-[900] min-w-[168px] overflow-y-auto rounded-lg border border-border bg-menu p-1 text-[13px] shadow-lg"
      style={{ left: at.x, top: at.y, maxHeight: 'calc(100vh - 16px)' }}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          aria-disabled={item.disabled || undefined}
          className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left whitespace-pre hover:bg-hover focus:bg-hover focus:outline-none ${item.danger ? 'text-danger' : ''} ${item.disabled ? 'text-faint' : ''}`}
          onClick={() => {
            if (item.disabled) return;
            onClose();
            item.onSelect();
          }}
        >
          {item.icon}
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
