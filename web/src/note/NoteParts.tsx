// The smaller pieces of the note pane: the title that renames the note, the read-only panel
// of its front-matter properties and the status line (the mentions footer is Mentions.tsx).
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { useUiStore } from '../stores/uiStore';
import { useText } from '../text';
import { urlHost, type Property } from './noteText';
import { takeKeysForNewTitle } from './typeAhead';

/** The title field is as tall as its wrapped text. */
function fitTitle(el: HTMLTextAreaElement): void {
  el.style.height = 'auto';
  el.style.height = `${String(el.scrollHeight)}px`;
}

export function NoteTitle({
  title,
  focusNonce,
  onCommit,
}: {
  title: string;
  // Changes each time the title is asked to take the focus, with its text selected.
  focusNonce: number | null;
  onCommit: (name: string) => void;
}) {
  const t = useText();
  const [value, setValue] = useState(title);
  const field = useRef<HTMLTextAreaElement>(null);
  const restoring = useRef(false);
  // The keys typed before the focus came: they take the place of the title, caret after.
  const typedAhead = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (focusNonce === null) return;
    // Before the title is first painted where it can be (a pane that is still hidden takes
    // it in the next frame): a new note's first keys are already on their way.
    // The second try is the last: keys held for a title that cannot take the focus are let go.
    const take = (last: boolean) => {
      const el = field.current;
      el?.focus();
      if (!el || document.activeElement !== el) {
        if (last) takeKeysForNewTitle();
        return last;
      }
      const typed = takeKeysForNewTitle();
      if (typed) {
        typedAhead.current = typed;
        setValue(typed);
      } else {
        el.select();
      }
      return true;
    };
    if (take(false)) return;
    const frame = requestAnimationFrame(() => {
      take(true);
    });
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [focusNonce]);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    fitTitle(el);
    if (typedAhead.current !== null && el.value === typedAhead.current) {
      el.setSelectionRange(el.value.length, el.value.length);
      typedAhead.current = null;
    }
  }, [value]);
  // A narrower or wider pane wraps the title differently; sub-pixel jitter is no change.
  useEffect(() => {
    const el = field.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let width = el.getBoundingClientRect().width;
    const observer = new ResizeObserver(() => {
      const now = el.getBoundingClientRect().width;
      if (Math.abs(now - width) < 0.5) return;
      width = now;
      fitTitle(el);
    });
    observer.observe(el);
    return () => {
      observer.disconnect();
    };
  }, []);
  return (
    <textarea
      ref={field}
      rows={1}
      data-note-title=""
      aria-label={t('editor.noteTitle')}
      placeholder={t('common.untitled')}
      className="w-full resize-none overflow-hidden border-0 bg-transparent text-ink outline-none"
      style={{ fontSize: 'calc(clamp(28px, 2.4vw, 34px) * var(--note-zoom, 1))', fontWeight: 680, lineHeight: 1.14 }}
      value={value}
      onChange={(event) => {
        setValue(event.target.value.replace(/\n/g, ''));
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === 'Escape') {
          restoring.current = true;
          setValue(title);
          event.currentTarget.blur();
        }
      }}
      onBlur={() => {
        const name = value.trim();
        if (restoring.current || name === '' || name === title) {
          restoring.current = false;
          setValue(title);
          return;
        }
        onCommit(name);
        setValue(title);
      }}
    />
  );
}

function PropertyValue({ value }: { value: string | string[] }) {
  if (Array.isArray(value)) {
    return (
      <span className="flex flex-wrap gap-1">
        {value.map((item, index) => (
          <span key={`${item}-${String(index)}`} data-chip="" className="rounded bg-hover px-1.5 text-[12px]">
            {item}
          </span>
        ))}
      </span>
    );
  }
  const host = urlHost(value);
  if (host !== null) {
    return (
      <a href={value} title={value} target="_blank" rel="noreferrer" className="text-accent underline">
        {host}
      </a>
    );
  }
  return <span>{value}</span>;
}

export function PropertiesPanel({ properties }: { properties: Property[] }) {
  const t = useText();
  const [open, setOpen] = useState(true);
  if (properties.length === 0) return null;
  return (
    <section data-properties="" className="my-3 text-[13px] text-muted">
      <button
        type="button"
        className="font-medium"
        aria-expanded={open}
        onClick={() => {
          setOpen(!open);
        }}
      >
        {t('editor.properties')}
      </button>
      <dl
        className="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1 overflow-hidden transition-all duration-[160ms]"
        style={{ maxHeight: open ? 2000 : 0, opacity: open ? 1 : 0 }}
      >
        {properties.map((property, index) => (
          <div key={`${property.key}-${String(index)}`} className="contents">
            <dt className="capitalize">{property.key}</dt>
            <dd className="text-ink">
              <PropertyValue value={property.value} />
            </dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export function StatusLine({
  words,
  caret,
  missing,
  focusMode,
  children,
}: {
  words: number;
  caret: { line: number; col: number } | null;
  missing: boolean;
  focusMode: boolean;
  /** The note's own buttons (its history), between the caret and the word count. */
  children?: ReactNode;
}) {
  const t = useText();
  const host = useStatusHost(focusMode);
  if (!host) return null;
  return createPortal(
    <span data-status-line="" className="flex gap-3 text-[12px] text-muted transition-opacity" style={{ opacity: missing ? 0 : 1 }}>
      {caret ? <span>{t('editor.cursor', { line: caret.line, col: caret.col })}</span> : null}
      {children}
      <span style={{ opacity: words === 0 ? 0 : 1 }}>{t(words === 1 ? 'editor.word' : 'editor.words', { count: words })}</span>
    </span>,
    host,
  );
}

// The status bar element of the window, or in focus mode (or before the bar exists) a corner
// of the page's own.
function useStatusHost(focusMode: boolean): HTMLElement | null {
  const [corner] = useState(() => {
    const el = document.createElement('div');
    el.className = 'fixed bottom-2 right-3';
    return el;
  });
  const bar = useStatusBarEl();
  const own = !bar || focusMode;
  useEffect(() => {
    if (!own) return;
    document.body.append(corner);
    return () => {
      corner.remove();
    };
  }, [own, corner]);
  return own ? corner : bar;
}

function useStatusBarEl(): HTMLElement | null {
  return useUiStore((state) => state.statusInfoEl);
}
