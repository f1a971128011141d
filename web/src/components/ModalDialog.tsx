// The frame of the main window's dialogs: a layer over the whole window with a blurred
// backdrop, a panel that fades and rises in, and a focus that stays inside while it is
// open. A press on the backdrop or Escape asks to close; closing gives the focus back to
// the element that had it before.
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { cycleTarget, focusables } from './focus';
import { easeStandard, useReducedMotion } from './motion';

export function ModalDialog({
  open,
  onClose,
  children,
  align = 'center',
  label,
}: {
  open: boolean;
  onClose: () => void;
  children: ReactNode;
  align?: 'center' | 'top';
  label: string;
}) {
  return createPortal(
    <AnimatePresence>{open && <DialogLayer onClose={onClose} align={align} label={label}>{children}</DialogLayer>}</AnimatePresence>,
    document.body,
  );
}

function DialogLayer({
  onClose,
  children,
  align,
  label,
}: {
  onClose: () => void;
  children: ReactNode;
  align: 'center' | 'top';
  label: string;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion() ?? false;

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    // The panel takes the focus at once, so Escape closes it even before the next frame (which
    // a window in the background may not get soon); the first control takes it on that frame,
    // once content that mounts with the panel is there.
    panel.current?.focus();
    const frame = requestAnimationFrame(() => {
      const box = panel.current;
      if (!box) return;
      (focusables(box)[0] ?? box).focus();
    });
    return () => {
      cancelAnimationFrame(frame);
      before?.focus();
    };
  }, []);

  // A control that is disabled or removed while it has the focus drops it to the page's body,
  // where the panel's own keys no longer hear Escape or Tab: from there they act on the panel.
  useEffect(() => {
    const onDocumentKey = (event: KeyboardEvent) => {
      const box = panel.current;
      if (!box || event.defaultPrevented || (document.activeElement !== null && document.activeElement !== document.body)) return;
      // Of dialogs over one another, the last one opened answers.
      const open = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (open[open.length - 1] !== box) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        (focusables(box)[0] ?? box).focus();
      }
    };
    document.addEventListener('keydown', onDocumentKey);
    return () => {
      document.removeEventListener('keydown', onDocumentKey);
    };
  }, [onClose]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
      return;
    }
    if (event.key !== 'Tab' || !panel.current) return;
    const list = focusables(panel.current);
    if (list.length === 0) {
      event.preventDefault();
      panel.current.focus();
      return;
    }
    const target = cycleTarget(list, document.activeElement, event.shiftKey);
    if (target) {
      event.preventDefault();
      target.focus();
    }
  };

  const rise = align === 'top' ? -10 : 10;
  return (
    <motion.div
      className={`fixed inset-0 z-[800] flex justify-center bg-black/20 backdrop-blur-sm ${align === 'top' ? 'items-start pt-[14vh]' : 'items-center'}`}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1, transition: { duration: 0.2, ease: easeStandard } }}
      exit={{ opacity: 0, transition: { duration: 0.14 } }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      onKeyDown={onKeyDown}
    >
      <motion.div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        className="max-h-[85vh] overflow-auto rounded-xl border border-border bg-paper text-ink shadow-2xl focus:outline-none"
        initial={reduced ? { opacity: 0 } : { opacity: 0, y: rise, scale: 0.96 }}
        animate={{ opacity: 1, y: 0, scale: 1, transition: { duration: 0.2, ease: easeStandard } }}
        exit={reduced ? { opacity: 0, transition: { duration: 0.14 } } : { opacity: 0, y: rise, scale: 0.96, transition: { duration: 0.14 } }}
      >
        {children}
      </motion.div>
    </motion.div>
  );
}
