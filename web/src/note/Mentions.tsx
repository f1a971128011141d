// What links to the note shown, and what names it without a link: the count under the title,
// the footer's "Linked mentions" (the notes linking here, each line as it reads), the local
// graph, and "Unlinked mentions", where one press turns a mention into a link.
import { IconChevronRight } from '@tabler/icons-react';
import { lazy, Suspense, useEffect, useRef, useState, type RefObject } from 'react';

import { api, dispatchPageEvent } from '../api';
import type { Backlink, UnlinkedMention } from '../api/types';
import { relName, relParent } from '../components/names';
import { notifyError, notifySuccess } from '../components/toast';
import { scrollIntoViewSmooth } from '../editor/motion/smoothScroll';
import { encodeRelPath } from '../editor/links';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { openNoteAndReveal } from './followLink';
import { markTitle, partsText, snippetParts, type SnippetPart } from './snippetParts';

// The local graph brings the force layout with it: loaded on its own, once a footer shows.
const LocalGraph = lazy(() => import('../graph/LocalGraph'));

export interface Mentions {
  backlinks: Backlink[];
  /** Fetches the backlinks again (a mention was linked). */
  refresh: () => void;
  open: boolean;
  setOpen: (open: boolean) => void;
  section: RefObject<HTMLElement | null>;
}

/**
 * The backlinks of `rel`, fetched while the view is active, again when the vault's notes
 * changed or `refresh` is called, and emptied when the rel changes; a failure gives none.
 */
export function useMentions(rel: string | null, active: boolean): Mentions {
  const version = useVaultStore((state) => state.vaultVersion);
  const [fetched, setFetched] = useState<{ rel: string | null; list: Backlink[] }>({ rel: null, list: [] });
  const [asked, setAsked] = useState(0);
  const [open, setOpen] = useState(true);
  const section = useRef<HTMLElement | null>(null);
  // A view shown again asks nothing new unless something changed meanwhile.
  const last = useRef('');
  useEffect(() => {
    if (!active || rel === null) return;
    const wanted = `${rel}\n${String(version)}\n${String(asked)}`;
    if (last.current === wanted) return;
    last.current = wanted;
    let live = true;
    api.noteBacklinks(rel).then(
      (list) => {
        if (live) setFetched({ rel, list });
      },
      () => {
        if (live) setFetched({ rel, list: [] });
      },
    );
    return () => {
      live = false;
      // An answer cut off here is asked for again.
      if (last.current === wanted) last.current = '';
    };
  }, [rel, active, version, asked]);
  return {
    backlinks: fetched.rel === rel ? fetched.list : [],
    refresh: () => {
      setAsked((n) => n + 1);
    },
    open,
    setOpen,
    section,
  };
}

const total = (list: readonly { count: number }[]) => list.reduce((sum, item) => sum + item.count, 0);

export function BacklinkCountButton({ count, onPress }: { count: number; onPress: () => void }) {
  const t = useText();
  // The line is kept while there is nothing to count: the count arrives after the note is
  // shown, and the page must not move under a heading or line just brought into view.
  return (
    <div className="h-5">
      {count > 0 ? (
        <button type="button" data-backlink-count="" className="text-[12.5px] leading-5 text-muted hover:text-ink" onClick={onPress}>
          {t(count === 1 ? 'editor.backlinkCount' : 'editor.backlinksCount', { count })}
        </button>
      ) : null}
    </div>
  );
}

/** Opens the linked mentions and brings them to the top of the page. */
export function showBacklinks(mentions: Mentions): void {
  mentions.setOpen(true);
  requestAnimationFrame(() => {
    const el = mentions.section.current;
    if (el) scrollIntoViewSmooth(el, 'start');
  });
}

function Parts({ parts }: { parts: readonly SnippetPart[] }) {
  return (
    <>
      {parts.map((part, i) =>
        part.kind === 'text' ? (
          <span key={i}>{part.text}</span>
        ) : part.kind === 'link' && !part.self ? (
          <span key={i} className="text-ink underline decoration-faint underline-offset-2">
            {part.text}
          </span>
        ) : (
          <mark key={i} data-part={part.kind === 'link' ? 'self' : 'mark'} className="rounded-sm bg-[color-mix(in_srgb,var(--accent)_22%,transparent)] px-0.5 text-ink">
            {part.text}
          </mark>
        ),
      )}
    </>
  );
}

/** A linking or mentioning note: its title, its folder, and "×n" for more than one line. */
function NoteRow({ rel, title, count, onOpen }: { rel: string; title: string; count: number; onOpen: () => void }) {
  const folder = relParent(rel);
  return (
    <button type="button" data-mention-note={rel} className="flex w-full items-baseline gap-2 text-left" onClick={onOpen}>
      <span className="font-medium text-ink">{title}</span>
      {folder !== '' ? <span className="truncate text-[12px] text-faint">{folder}</span> : null}
      {count > 1 ? <span className="text-[12px] text-faint">×{count}</span> : null}
    </button>
  );
}

function Line({ parts, onOpen, children }: { parts: readonly SnippetPart[]; onOpen: () => void; children?: React.ReactNode }) {
  return (
    <div className="group flex items-start gap-2">
      <button type="button" data-mention-line="" className="min-w-0 flex-1 rounded px-1.5 py-0.5 text-left leading-[1.55] hover:bg-hover" onClick={onOpen}>
        <Parts parts={parts} />
      </button>
      {children}
    </div>
  );
}

function SectionHeader({ label, count, open, onToggle }: { label: string; count: number | null; open: boolean; onToggle: () => void }) {
  return (
    <button type="button" aria-expanded={open} className="flex items-center gap-1 font-medium text-muted hover:text-ink" onClick={onToggle}>
      <IconChevronRight size={14} className={`transition-transform ${open ? 'rotate-90' : ''}`} aria-hidden />
      {label}
      {count !== null ? <span className="text-faint">{count}</span> : null}
    </button>
  );
}

export function BacklinksSection({
  rel,
  backlinks,
  open,
  onOpenChange,
  section,
}: {
  rel: string;
  backlinks: Backlink[];
  open: boolean;
  onOpenChange: (open: boolean) => void;
  section: RefObject<HTMLElement | null>;
}) {
  const t = useText();
  if (backlinks.length === 0) return null;
  return (
    <section ref={section} data-backlinks="" className="mb-6">
      <SectionHeader
        label={t('editor.backlinks')}
        count={total(backlinks)}
        open={open}
        onToggle={() => {
          onOpenChange(!open);
        }}
      />
      {open ? (
        <ul className="mt-2 flex flex-col gap-3">
          {backlinks.map((item) => (
            <li key={item.rel}>
              <NoteRow
                rel={item.rel}
                title={item.title}
                count={item.count}
                onOpen={() => {
                  openNoteAndReveal(item.rel, rel);
                }}
              />
              {item.snippets.map((snippet, i) => {
                const parts = snippetParts(snippet, rel);
                return (
                  <Line
                    key={i}
                    parts={parts}
                    onOpen={() => {
                      openNoteAndReveal(item.rel, rel, partsText(parts));
                    }}
                  />
                );
              })}
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

export function UnlinkedMentionsSection({ rel, onLinked }: { rel: string; onLinked: () => void }) {
  const t = useText();
  const version = useVaultStore((state) => state.vaultVersion);
  const [open, setOpen] = useState(false);
  const [found, setFound] = useState<{ rel: string; list: UnlinkedMention[] } | null>(null);
  const [asked, setAsked] = useState(0);
  const [linking, setLinking] = useState(false);
  useEffect(() => {
    if (!open) return;
    let live = true;
    api.unlinkedMentions(rel).then(
      (list) => {
        if (live) setFound({ rel, list });
      },
      () => {
        if (live) setFound({ rel, list: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [open, rel, version, asked]);
  const list = found?.rel === rel ? found.list : null;
  const title = relName(rel);

  const link = async (item: UnlinkedMention, line: number, text: string) => {
    setLinking(true);
    try {
      await api.linkMention(item.rel, line, text, rel, encodeRelPath(rel));
      dispatchPageEvent('tamsel-agent-notes-changed', undefined);
      notifySuccess(t('toast.mentionLinked', { title: item.title }));
      onLinked();
    } catch {
      notifyError(t('toast.mentionLinkFailed'));
    } finally {
      setLinking(false);
      setAsked((n) => n + 1);
    }
  };

  return (
    <section data-unlinked="" className="mt-6">
      <SectionHeader
        label={t('editor.unlinkedMentions')}
        count={open && list ? total(list) : null}
        open={open}
        onToggle={() => {
          setOpen(!open);
        }}
      />
      {open && list !== null ? (
        list.length === 0 ? (
          <p className="mt-2 text-faint">{t('editor.unlinkedEmpty')}</p>
        ) : (
          <ul className="mt-2 flex flex-col gap-3">
            {list.map((item) => (
              <li key={item.rel}>
                <NoteRow
                  rel={item.rel}
                  title={item.title}
                  count={item.count}
                  onOpen={() => {
                    openNoteAndReveal(item.rel, rel);
                  }}
                />
                {item.lines.map((mention) => {
                  const parts = markTitle(snippetParts(mention.text, rel), title);
                  return (
                    <Line
                      key={mention.line}
                      parts={parts}
                      onOpen={() => {
                        openNoteAndReveal(item.rel, rel, partsText(parts));
                      }}
                    >
                      <button
                        type="button"
                        data-link-mention=""
                        disabled={linking}
                        className="shrink-0 rounded border border-border px-2 py-0.5 text-[12px] text-ink opacity-0 group-hover:opacity-100 focus:opacity-100 disabled:text-faint"
                        onClick={() => void link(item, mention.line, mention.text)}
                      >
                        {t('editor.linkMention')}
                      </button>
                    </Line>
                  );
                })}
              </li>
            ))}
          </ul>
        )
      ) : null}
    </section>
  );
}

/** The footer of a vault note: linked mentions, the local graph, unlinked mentions. */
export function MentionsFooter({ rel, active, mentions }: { rel: string; active: boolean; mentions: Mentions }) {
  return (
    <footer data-mentions="" className="mt-12 border-t border-border pt-4 text-[13px] text-muted">
      <BacklinksSection rel={rel} backlinks={mentions.backlinks} open={mentions.open} onOpenChange={mentions.setOpen} section={mentions.section} />
      <Suspense fallback={null}>
        <LocalGraph rel={rel} active={active} />
      </Suspense>
      <UnlinkedMentionsSection rel={rel} onLinked={mentions.refresh} />
    </footer>
  );
}
