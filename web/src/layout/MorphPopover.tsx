// The header's menus: a panel anchored under its trigger, aligned to the trigger's right
// edge 6 px below it, revealed from the trigger's corner. The first item takes the focus;
// Up and Down move with wrap-around, Home and End jump, Escape closes and gives the focus
// back to the trigger, a press outside closes.
import { AnimatePresence, motion, useReducedMotion } from 'motion/react';
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface MenuEntry {
  id: string;
  label: string;
  icon?: ReactNode;
  shortcut?: string;
  danger?: boolean;
  run: () => void;
}
export type MenuLine = MenuEntry | { divider: true } | { heading: string };

interface Props {
  open: boolean;
  onClose: () => void;
  trigger: HTMLElement | null;
  items: readonly MenuLine[];
  label: string;
}

const itemSelector = '[role="menuitem"]';

export function MorphPopover({ open, onClose, trigger, items, label }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion() ?? false;
  const rect = open && trigger ? trigger.getBoundingClientRect() : null;
  const place = rect ? { top: rect.bottom + 6, right: window.innerWidth - rect.right } : null;

  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => {
      panel.current?.querySelector<HTMLElement>(itemSelector)?.focus();
    });
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node;
      if (panel.current?.contains(target) || trigger?.contains(target)) return;
      onClose();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open, onClose, trigger]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const all = [...(panel.current?.querySelectorAll<HTMLElement>(itemSelector) ?? [])];
    const at = all.indexOf(document.activeElement as HTMLElement);
    const go = (i: number) => {
      event.preventDefault();
      all[(i + all.length) % all.length]?.focus();
    };
    if (event.key === 'ArrowDown') go(at + 1);
    else if (event.key === 'ArrowUp') go(at < 0 ? all.length - 1 : at - 1);
    else if (event.key === 'Home') go(0);
    else if (event.key === 'End') go(all.length - 1);
    else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      trigger?.focus();
    }
  };

  const hidden = reduced ? { opacity: 0 } : { opacity: 0, scale: 0.96, clipPath: 'inset(0 0 100% 100% round 6px)' };
  const shown = reduced ? { opacity: 1 } : { opacity: 1, scale: 1, clipPath: 'inset(0 0 0% 0% round 6px)' };

  return (
    <AnimatePresence>
      {open && place && (
        <motion.div
          ref={panel}
          role="menu"
          aria-label={label}
          tabIndex={-1}
          onKeyDown={onKeyDown}
          initial={hidden}
          animate={shown}
          exit={hidden}
          transition={{ duration: 0.18, ease: [0.16, 1, 0.3, 1] }}
          style={{ top: place.top, right: place.right, transformOrigin: 'top right' }}
          className="fixed z-50 min-w-[200px] rounded-md border border-line bg-menu py-1 text-[13px] text-ink shadow-lg"
        >
          {items.map((line, i) => {
            if ('divider' in line) return <div key={`d${String(i)}`} role="separator" className="my-1 h-px bg-line-soft" />;
            if ('heading' in line)
              return (
                <div key={`h${String(i)}`} className="px-3 pt-2 pb-1 text-[11px] font-medium text-faint uppercase">
                  {line.heading}
                </div>
              );
            return (
              <button
                key={line.id}
                type="button"
                role="menuitem"
                data-menu-item={line.id}
                className={`flex w-full items-center gap-2 px-3 py-1.5 text-left outline-none hover:bg-hover focus:bg-hover ${line.danger ? 'text-danger' : ''}`}
                onClick={() => {
                  onClose();
                  line.run();
                }}
              >
                {line.icon}
                <span className="flex-1 truncate">{line.label}</span>
                {line.shortcut && <span className="text-[11.5px] text-faint">{line.shortcut}</span>}
              </button>
            );
          })}
        </motion.div>
      )}
    </AnimatePresence>
  );
}
