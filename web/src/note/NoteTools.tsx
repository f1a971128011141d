// The tools a note view hosts around its page: the find bar of the rich editor (Ctrl+F, with
// Alt the replace row too), the outline rail that follows the headings and the scrolling, the
// history dialog (from the status line's button or a "Show history" toast) and the dialog that
// saves the note as a template.
import type { Editor } from '@tiptap/core';
import { IconHistory } from '@tabler/icons-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

import { dispatchPageEvent, onPageEvent, trackUsage } from '../api';
import { setFind, type FindStorage } from '../editor/findReplace';
import { mountedView } from '../editor/mountedView';
import { smoothScrollTo } from '../editor/motion/smoothScroll';
import { useUiStore } from '../stores/uiStore';
import { useText } from '../text';
import { FindBar } from './FindBar';
import { HistoryDialog } from './HistoryDialog';
import { activeIndex, jumpMargin, keptActiveKey, outlineItems, sameOutline, type OutlineItem } from './outline';
import { OutlineRail } from './OutlineRail';
import { SaveTemplateDialog } from './SaveTemplateDialog';

interface HistoryHost {
  rel: () => string | null;
  active: () => boolean;
  open: () => void;
}

// "Show history" names a note, not a view: the active view showing it answers, else the first
// view that shows it, so that a note shown in both panes opens one dialog.
const historyHosts = new Set<HistoryHost>();
let historyListening = false;
function hostHistory(host: HistoryHost): () => void {
  if (!historyListening && typeof window !== 'undefined') {
    historyListening = true;
    onPageEvent('tamsel:show-history', (rel) => {
      const showing = [...historyHosts].filter((h) => h.rel() === rel);
      (showing.find((h) => h.active()) ?? showing[0])?.open();
    });
  }
  historyHosts.add(host);
  return () => {
    historyHosts.delete(host);
  };
}

/** The status line's history button of a vault note. */
export function HistoryButton({ rel, hidden }: { rel: string; hidden: boolean }) {
  const t = useText();
  return (
    <button
      type="button"
      data-history-button=""
      aria-label={t('history.title')}
      title={t('history.title')}
      className="inline-flex items-center text-muted transition-opacity hover:text-ink"
      style={{ opacity: hidden ? 0 : 1, pointerEvents: hidden ? 'none' : undefined }}
      onClick={() => {
        trackUsage('note_history');
        dispatchPageEvent('tamsel:show-history', rel);
      }}
    >
      <IconHistory size={14} />
    </button>
  );
}

export interface NoteToolsProps {
  editor: Editor | null;
  page: RefObject<HTMLDivElement | null>;
  /** The vault note shown, or null for an outside note. */
  rel: string | null;
  title: string;
  active: boolean;
  /** The rich view is shown and the note exists. */
  rich: boolean;
  missing: boolean;
  flushCurrent: () => Promise<void>;
  onRestored: () => void | Promise<void>;
  /** The note's full text, front matter included. */
  fullText: () => string;
}

function findStorage(editor: Editor): FindStorage | undefined {
  return (editor.storage as unknown as Record<string, FindStorage | undefined>).findReplace;
}

interface Outline {
  items: OutlineItem[];
  active: string | null;
}

export function NoteTools({ editor, page, rel, title, active, rich, missing, flushCurrent, onRestored, fullText }: NoteToolsProps) {
  const shown = active && rich && !missing;
  const shownRef = useRef(shown);
  const activeRef = useRef(active);
  const relRef = useRef(rel);
  useLayoutEffect(() => {
    shownRef.current = shown;
    activeRef.current = active;
    relRef.current = rel;
  });

  // Find bar.
  const [bar, setBar] = useState<{ replace: boolean; nonce: number } | null>(null);
  const findOpen = useRef(false);
  useEffect(() => {
    if (!editor) return;
    const storage = findStorage(editor);
    if (!storage) return;
    storage.open = (withReplace) => {
      if (!shownRef.current) return;
      if (!findOpen.current) trackUsage('find_replace');
      findOpen.current = true;
      setBar((open) => ({ replace: withReplace || (open?.replace ?? false), nonce: (open?.nonce ?? 0) + 1 }));
    };
    return () => {
      storage.open = null;
    };
  }, [editor]);
  const closeFind = useCallback(() => {
    findOpen.current = false;
    setBar(null);
  }, []);
  // The bar belongs to the rich view of the active view: it closes, query and marks with it,
  // when the view hides or shows the source.
  useEffect(() => {
    if (shown || !findOpen.current) return;
    const view = mountedView(editor);
    if (view) setFind(view, { query: '' });
    closeFind();
  }, [shown, editor, closeFind]);

  // Outline.
  const [outline, setOutline] = useState<Outline>({ items: [], active: null });
  const headings = useRef<HTMLElement[]>([]);
  const syncOutline = useCallback(() => {
    const view = mountedView(editor);
    if (!view) return;
    const read = outlineItems(view.dom);
    headings.current = read.elements;
    setOutline((old) => {
      const items = sameOutline(old.items, read.items) ? old.items : read.items;
      const kept = keptActiveKey(items, old.active);
      return items === old.items && kept === old.active ? old : { items, active: kept };
    });
  }, [editor]);
  const selectOutlineItem = (index: number) => {
    const box = page.current;
    const el = headings.current[index];
    if (!box || !el) return;
    smoothScrollTo(box, box.scrollTop + el.getBoundingClientRect().top - box.getBoundingClientRect().top - jumpMargin);
    setOutline((old) => ({ ...old, active: old.items[index]?.key ?? old.active }));
  };
  useEffect(() => {
    if (!editor) return;
    let frame: number | null = null;
    const later = () => {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        syncOutline();
      });
    };
    const follow = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (transaction.docChanged) later();
    };
    later();
    editor.on('transaction', follow);
    editor.on('mount', later);
    return () => {
      editor.off('transaction', follow);
      editor.off('mount', later);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [editor, syncOutline]);
  // The active item follows the scrolling, at most once a frame, and is read again when the
  // view becomes active.
  useEffect(() => {
    const box = page.current;
    if (!box || !active) return;
    const updateActiveOutline = () => {
      const elements = headings.current;
      if (elements.length === 0) return;
      const index = activeIndex(
        elements.map((el) => el.getBoundingClientRect().top),
        box.getBoundingClientRect().top,
      );
      setOutline((old) => {
        const key = old.items[index]?.key ?? null;
        return key === old.active ? old : { ...old, active: key };
      });
    };
    let frame: number | null = null;
    const onScroll = () => {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        updateActiveOutline();
      });
    };
    onScroll();
    box.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      box.removeEventListener('scroll', onScroll);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [page, active]);

  // History.
  // The note whose history is open: the dialog goes when the view shows another note.
  const [historyOf, setHistoryOf] = useState<string | null>(null);
  useEffect(
    () =>
      hostHistory({
        rel: () => (missing ? null : relRef.current),
        active: () => activeRef.current,
        open: () => {
          setHistoryOf(relRef.current);
        },
      }),
    [missing],
  );

  // Save as template.
  const saveTemplateOpen = useUiStore((state) => state.saveTemplateOpen);
  const templateContent = useCallback(async () => {
    await flushCurrent().catch(() => undefined);
    return fullText();
  }, [flushCurrent, fullText]);

  return (
    <>
      {shown && bar && editor ? (
        <FindBar
          editor={editor}
          replacing={bar.replace}
          onToggleReplace={() => {
            setBar((open) => open && { ...open, replace: !open.replace });
          }}
          focusNonce={bar.nonce}
          onClose={closeFind}
        />
      ) : null}
      {shown && outline.items.length > 0 ? <OutlineRail items={outline.items} activeKey={outline.active} onSelect={selectOutlineItem} page={page} /> : null}
      {historyOf !== null && historyOf === rel && !missing ? (
        <HistoryDialog
          rel={rel}
          flushCurrent={flushCurrent}
          onRestored={onRestored}
          onClose={() => {
            setHistoryOf(null);
          }}
        />
      ) : null}
      {active && saveTemplateOpen && !missing ? (
        <SaveTemplateDialog
          defaultName={title}
          content={templateContent}
          onClose={() => {
            useUiStore.getState().setSaveTemplateOpen(false);
          }}
        />
      ) : null}
    </>
  );
}
