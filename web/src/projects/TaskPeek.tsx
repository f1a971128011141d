// The peek beside the tasks: the Markdown section around one task, edited in place through
// a `PeekSession` (600 ms autosave, revision check, the bar when the note changed or could
// not be read or written).
import { IconExternalLink, IconX } from '@tabler/icons-react';
import { motion } from 'motion/react';
import { useEffect, useRef, useSyncExternalStore } from 'react';

import { Tooltip } from '../components/Tooltip';
import { duration, easeStandard, useReducedMotion } from '../components/motion';
import { useText } from '../text';
import type { PeekSession } from './peekSession';

const isMac = typeof navigator !== 'undefined' && /Macintosh|Mac OS X/.test(navigator.userAgent);

export function TaskPeek({ session, onOpenNote, onClose }: { session: PeekSession; onOpenNote: () => void; onClose: () => void }) {
  const t = useText();
  const state = useSyncExternalStore(
    (listener) => session.subscribe(listener),
    () => session.get(),
  );
  const reduced = useReducedMotion();
  const area = useRef<HTMLTextAreaElement>(null);
  const scrolledFor = useRef<unknown>(null);

  // Once per loaded section, the task's line stands three lines below the top.
  useEffect(() => {
    const context = state.context;
    const box = area.current;
    if (!context || !box || scrolledFor.current === state.target) return;
    scrolledFor.current = state.target;
    const height = Number.parseFloat(getComputedStyle(box).lineHeight);
    box.scrollTop = Math.max(0, (context.line - context.start - 3) * (Number.isFinite(height) ? height : 20));
  }, [state.context, state.target]);

  // The panel going away writes what is pending.
  useEffect(
    () => () => {
      void session.save();
    },
    [session],
  );

  const target = state.target;
  const name = target ? target.rel.replace(/\.md$/i, '') : '';
  return (
    <motion.aside
      aria-label={t('projects.peek')}
      data-task-peek=""
      initial={reduced ? { opacity: 0 } : { opacity: 0, x: 24 }}
      animate={{ opacity: 1, x: 0 }}
      transition={{ duration: duration.normal, ease: easeStandard }}
      className="absolute inset-y-0 right-0 z-20 flex flex-col border-l border-line bg-bg shadow-lg"
      style={{ width: 'min(440px, 48%)' }}
    >
      <header className="flex items-start gap-2 border-b border-line-soft px-4 py-3">
        <div className="min-w-0 flex-1">
          <Tooltip label={name}>
            <div className="truncate text-[11.5px] text-faint">{name}</div>
          </Tooltip>
          <div data-peek-heading="" className="truncate text-[14px] font-medium text-ink">
            {state.context ? (state.context.heading ?? t('projects.peekTop')) : '\u00a0'}
          </div>
        </div>
        <Tooltip label={t('projects.peekOpen')}>
          <button type="button" data-peek-open="" className="rounded p-1 text-muted hover:bg-hover" onClick={onOpenNote}>
            <IconExternalLink size={16} aria-hidden />
          </button>
        </Tooltip>
        <Tooltip label={t('common.close')}>
          <button type="button" data-peek-close="" className="rounded p-1 text-muted hover:bg-hover" onClick={onClose}>
            <IconX size={16} aria-hidden />
          </button>
        </Tooltip>
      </header>
      {(state.conflict || state.failed) && (
        <div role="alert" data-peek-bar={state.conflict ? 'conflict' : 'failed'} className="flex items-center gap-3 border-b border-line-soft bg-sunken px-4 py-2 text-[12.5px] text-ink">
          <span className="flex-1">{t(state.conflict ? 'projects.peekConflict' : 'projects.peekFailed')}</span>
          <button
            type="button"
            data-peek-reload=""
            className="shrink-0 rounded-md border border-line px-2 py-0.5 hover:bg-hover"
            onClick={() => {
              void session.reload();
            }}
          >
            {t('projects.peekReload')}
          </button>
        </div>
      )}
      <textarea
        ref={area}
        data-peek-text=""
        aria-label={t('projects.peek')}
        spellCheck={false}
        disabled={!state.context}
        value={state.text}
        onChange={(event) => {
          session.edit(event.currentTarget.value);
        }}
        onBlur={() => {
          void session.save();
        }}
        onKeyDown={(event) => {
          if ((isMac ? event.metaKey : event.ctrlKey) && event.key.toLowerCase() === 's') {
            event.preventDefault();
            event.stopPropagation();
            void session.save();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            event.currentTarget.blur();
          }
        }}
        className="min-h-0 flex-1 resize-none bg-transparent px-4 py-3 outline-none disabled:opacity-60"
        style={{ fontFamily: "var(--font-note)", fontSize: 13, lineHeight: 1.7, color: "var(--note-ink)" }}
      />
    </motion.aside>
  );
}
