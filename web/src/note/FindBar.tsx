// The find bar of the rich editor, at the top right of the window: the query, "Match case", the
// position among the matches, previous and next, and the replace row. Its query lives in the
// editor's find plugin; closing empties it (the marks go) and gives the caret back to the editor.
import type { Editor } from '@tiptap/core';
import { IconChevronDown, IconChevronUp, IconLetterCase, IconReplace, IconX } from '@tabler/icons-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { findState, replaceAll, replaceCurrent, setFind, stepMatch } from '../editor/findReplace';
import { mountedView } from '../editor/mountedView';
import { useText } from '../text';

export interface FindBarProps {
  editor: Editor;
  /** The replace row is shown. */
  replacing: boolean;
  onToggleReplace: () => void;
  /** Changes each time the bar is asked for again while open: the input takes the focus. */
  focusNonce: number;
  onClose: () => void;
}

function BarButton({ label, onClick, disabled, pressed, children }: { label: string; onClick: () => void; disabled?: boolean; pressed?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      disabled={disabled}
      onMouseDown={(event) => {
        // The input keeps the focus, so Enter still steps through the matches.
        event.preventDefault();
      }}
      onClick={onClick}
      className={`inline-flex h-6 w-6 shrink-0 items-center justify-center rounded text-muted hover:bg-hover hover:text-ink disabled:pointer-events-none disabled:opacity-40 ${pressed ? 'bg-active text-ink' : ''}`}
    >
      {children}
    </button>
  );
}

export function FindBar({ editor, replacing, onToggleReplace, focusNonce, onClose }: FindBarProps) {
  const t = useText();
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const [replacement, setReplacement] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const view = mountedView(editor);
  const find = view ? findState(view.state) : null;
  const query = find?.query ?? '';
  const count = find?.matches.length ?? 0;
  const index = Math.min(find?.index ?? 0, Math.max(0, count - 1));

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [focusNonce]);

  // The counts follow every change of the document and of the find state.
  useEffect(() => {
    const follow = () => {
      rerender();
    };
    editor.on('transaction', follow);
    return () => {
      editor.off('transaction', follow);
    };
  }, [editor]);

  const close = () => {
    const shown = mountedView(editor);
    if (shown) {
      setFind(shown, { query: '' });
      shown.focus();
    }
    onClose();
  };
  const closeRef = useRef(close);
  useLayoutEffect(() => {
    closeRef.current = close;
  });

  // Escape anywhere in the note's page closes the bar too.
  useEffect(() => {
    const page = mountedView(editor)?.dom.closest('.page-scroll');
    if (!page) return;
    const onKey = (event: Event) => {
      if ((event as globalThis.KeyboardEvent).key !== 'Escape') return;
      closeRef.current();
    };
    page.addEventListener('keydown', onKey);
    return () => {
      page.removeEventListener('keydown', onKey);
    };
  }, [editor]);

  const step = (by: 1 | -1) => {
    const shown = mountedView(editor);
    if (shown) stepMatch(shown, by);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  const fieldClass = 'h-7 min-w-0 flex-1 rounded border border-border bg-bg px-2 text-[13px] text-ink outline-none placeholder:text-faint focus:border-muted';
  return createPortal(
    <div
      data-find-bar=""
      role="search"
      className="fixed top-[52px] right-4 z-[700] flex w-[300px] flex-col gap-1.5 rounded-lg border border-border bg-paper p-2 text-ink shadow-lg"
    >
      <div className="flex items-center gap-1">
        <input
          ref={input}
          data-find-input=""
          aria-label={t('find.placeholder')}
          placeholder={t('find.placeholder')}
          spellCheck={false}
          autoComplete="off"
          value={query}
          onChange={(event) => {
            const shown = mountedView(editor);
            if (shown) setFind(shown, { query: event.target.value });
          }}
          onKeyDown={onKeyDown}
          className={fieldClass}
        />
        <span data-find-position="" className="shrink-0 px-1 text-[12px] text-muted tabular-nums">
          {query === '' ? '' : count === 0 ? t('find.noMatches') : t('find.position', { index: index + 1, count })}
        </span>
      </div>
      <div className="flex items-center gap-0.5">
        <BarButton
          label={t('find.case')}
          pressed={find?.caseSensitive ?? false}
          onClick={() => {
            const shown = mountedView(editor);
            if (shown) setFind(shown, { caseSensitive: !findState(shown.state).caseSensitive });
          }}
        >
          <IconLetterCase size={15} />
        </BarButton>
        <span className="flex-1" />
        <BarButton label={t('find.previous')} disabled={count === 0} onClick={() => { step(-1); }}>
          <IconChevronUp size={15} />
        </BarButton>
        <BarButton label={t('find.next')} disabled={count === 0} onClick={() => { step(1); }}>
          <IconChevronDown size={15} />
        </BarButton>
        <BarButton label={t('find.replaceMode')} pressed={replacing} onClick={onToggleReplace}>
          <IconReplace size={15} />
        </BarButton>
        <BarButton label={t('common.close')} onClick={close}>
          <IconX size={15} />
        </BarButton>
      </div>
      {replacing ? (
        <div className="flex items-center gap-1">
          <input
            data-replace-input=""
            aria-label={t('find.replaceWith')}
            placeholder={t('find.replaceWith')}
            spellCheck={false}
            autoComplete="off"
            value={replacement}
            onChange={(event) => {
              setReplacement(event.target.value);
            }}
            onKeyDown={onKeyDown}
            className={fieldClass}
          />
          <button
            type="button"
            disabled={count === 0}
            onClick={() => {
              const shown = mountedView(editor);
              if (shown) replaceCurrent(shown, replacement);
            }}
            className="h-7 shrink-0 rounded border border-border px-2 text-[12px] hover:bg-hover disabled:pointer-events-none disabled:opacity-40"
          >
            {t('find.replaceOne')}
          </button>
          <button
            type="button"
            disabled={count === 0}
            onClick={() => {
              const shown = mountedView(editor);
              if (shown) replaceAll(shown, replacement);
            }}
            className="h-7 shrink-0 rounded border border-border px-2 text-[12px] hover:bg-hover disabled:pointer-events-none disabled:opacity-40"
          >
            {t('find.replaceAll')}
          </button>
        </div>
      ) : null}
    </div>,
    document.body,
  );
}
