// The search panel the sidebar shows in place of its sections: the query field with its
// filter words, the folder and tag selectors, the kept searches, and the matching lines
// note by note. Opening an entry shows its note and, for a line, asks the note's pane to
// bring that line into view.
import { IconArrowLeft, IconBookmark, IconBookmarkFilled, IconChevronDown, IconX } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from 'react';

import { api, type TagCount, type VaultSearchPart } from '../api';
import { Tooltip } from '../components/Tooltip';
import { sameSearch, useSearchStore, type SavedSearch } from '../stores/searchStore';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { useText } from '../text';
import {
  applySuggestion,
  enterTarget,
  entryRows,
  folderRels,
  resultRows,
  savedLabel,
  suggestionsFor,
  type EntryRow,
  type ResultRow,
} from './searchPanel';

function openEntry(entry: EntryRow): void {
  const vault = useVaultStore.getState();
  const tab = { kind: 'vault' as const, rel: entry.rel };
  vault.expandTo(entry.rel);
  vault.setView({ type: 'note', note: tab });
  if (entry.kind === 'line' && entry.line.reveal !== '') useTabsStore.getState().requestReveal(tab, entry.line.reveal);
}

function withoutMd(rel: string): string {
  return rel.endsWith('.md') ? rel.slice(0, -3) : rel;
}

function Parts({ parts }: { parts: VaultSearchPart[] }) {
  return (
    <>
      {parts.map((part, i) =>
        part.hit ? (
          <mark key={i} className="rounded-sm bg-accent/25 text-ink">
            {part.text}
          </mark>
        ) : (
          <span key={i}>{part.text}</span>
        ),
      )}
    </>
  );
}

/** The vault's tags, read again whenever the vault changes; a failure gives none. */
function useTags(): TagCount[] {
  const version = useVaultStore((s) => s.vaultVersion);
  const [tags, setTags] = useState<TagCount[]>([]);
  useEffect(() => {
    let live = true;
    api.listTags().then(
      (list) => {
        if (live) setTags(list);
      },
      () => {
        if (live) setTags([]);
      },
    );
    return () => {
      live = false;
    };
  }, [version]);
  return tags;
}

function Selector({ value, onChange, none, options, label }: {
  value: string | null;
  onChange: (value: string | null) => void;
  none: string;
  options: { value: string; label: string }[];
  label: string;
}) {
  // Drawn by the page, not the toolkit, so it follows the dark palettes too.
  return (
    <span className="relative flex min-w-0 flex-1 items-center">
      <select
        aria-label={label}
        value={value ?? ''}
        onChange={(event) => {
          onChange(event.target.value === '' ? null : event.target.value);
        }}
        className={`h-7 w-full min-w-0 appearance-none truncate rounded-md border bg-bg pr-6 pl-1.5 text-[12px] outline-none focus-visible:border-accent ${
          value === null ? 'border-line text-muted' : 'border-accent/60 font-medium text-ink'
        }`}
      >
        <option value="">{none}</option>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <IconChevronDown aria-hidden size={12} className="pointer-events-none absolute right-1.5 text-muted" />
    </span>
  );
}

function KeptSearches({ saved }: { saved: SavedSearch[] }) {
  const t = useText();
  return (
    <div data-kept-searches className="px-2 pt-2">
      <div className="px-2 pb-1 text-[11px] font-medium tracking-wide text-faint uppercase">{t('search.saved')}</div>
      {saved.map((search) => (
        <div
          key={savedLabel(search)}
          role="button"
          tabIndex={0}
          data-kept-search
          onClick={() => {
            useSearchStore.getState().apply(search);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter') useSearchStore.getState().apply(search);
          }}
          className="group flex h-7 cursor-pointer items-center gap-2 rounded-md px-2 text-[13px] text-ink hover:bg-hover"
        >
          <span className="min-w-0 flex-1 truncate">{savedLabel(search)}</span>
          <button
            type="button"
            aria-label={t('search.unsave')}
            onClick={(event) => {
              event.stopPropagation();
              useSearchStore.getState().removeSaved(search);
            }}
            className="invisible inline-flex h-5 w-5 items-center justify-center rounded text-muted group-hover:visible hover:text-ink"
          >
            <IconX size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}

/** Rows drawn when new results arrive: more than a tall panel shows. The rest come a batch
 *  at a time as the list is scrolled towards its end (or the keys select further down), so
 *  a long result costs one short frame, and typing on is never held up by rows nobody sees. */
const firstRows = 60;
const moreRows = 100;

/** The result rows. Apart from the field, so a keystroke does not draw them again. */
const ResultList = memo(function ResultList({ rows, entryIndexes, selected, onOpen, onExpand, scroller }: {
  rows: ResultRow[];
  entryIndexes: number[];
  selected: number;
  onOpen: (index: number) => void;
  onExpand: (rel: string) => void;
  scroller: RefObject<HTMLDivElement | null>;
}) {
  const [limit, setLimit] = useState(firstRows);
  const [shownRows, setShownRows] = useState(rows);
  if (shownRows !== rows) {
    setShownRows(rows);
    setLimit(firstRows);
  }
  // The selected entry is always drawn, so that it can be scrolled into view.
  const selectedRow = selected < 0 ? -1 : entryIndexes.indexOf(selected);
  const shown = Math.max(limit, selectedRow + 1);
  const observer = useRef<IntersectionObserver | null>(null);
  const sentinel = useCallback(
    (node: HTMLDivElement | null) => {
      observer.current?.disconnect();
      observer.current = null;
      if (!node) return;
      observer.current = new IntersectionObserver(
        (entries) => {
          if (entries.some((entry) => entry.isIntersecting)) setLimit((before) => before + moreRows);
        },
        { root: scroller.current, rootMargin: '400px' },
      );
      observer.current.observe(node);
    },
    [scroller],
  );
  return (
    <>
      {rows.slice(0, shown).map((row, i) => {
        const index = entryIndexes[i] ?? -1;
        return (
          <Row
            key={row.kind === 'line' ? `${row.rel}:${String(row.line.line)}` : `${row.kind}:${row.rel}`}
            row={row}
            selected={index >= 0 && index === selected}
            entryIndex={index}
            onOpen={onOpen}
            onExpand={onExpand}
          />
        );
      })}
      {/* Keyed by the limit: a sentinel still in view after a batch is observed afresh. */}
      {shown < rows.length && <div key={shown} ref={sentinel} data-search-sentinel className="h-6" />}
    </>
  );
});

const Row = memo(function Row({ row, selected, onOpen, onExpand, entryIndex }: {
  row: ResultRow;
  selected: boolean;
  entryIndex: number;
  onOpen: (index: number) => void;
  onExpand: (rel: string) => void;
}) {
  const t = useText();
  if (row.kind === 'more') {
    const content = (
      <>
        {t('search.more', { count: row.count })}
        {row.expands && <IconChevronDown size={12} />}
      </>
    );
    return row.expands ? (
      <button
        type="button"
        data-search-more
        onClick={() => {
          onExpand(row.rel);
        }}
        className="ml-4 flex items-center gap-1 rounded px-2 py-0.5 text-[11.5px] text-muted hover:text-ink"
      >
        {content}
      </button>
    ) : (
      <div data-search-more className="ml-4 px-2 py-0.5 text-[11.5px] text-faint">
        {content}
      </div>
    );
  }
  const base = `w-full cursor-pointer rounded-md text-left ${selected ? 'bg-active' : 'hover:bg-hover'}`;
  if (row.kind === 'note') {
    return (
      <Tooltip label={withoutMd(row.rel)} side="right">
        <div
          data-search-note={row.rel}
          data-selected={selected}
          onClick={() => {
            onOpen(entryIndex);
          }}
          className={`${base} mt-1 flex items-baseline gap-1.5 px-2 py-1 text-[13px]`}
        >
          <span className="min-w-0 truncate font-medium text-ink">{row.title}</span>
          {row.folder !== '' && <span className="min-w-0 flex-1 truncate text-[11px] text-faint">{row.folder}</span>}
          {row.folder === '' && <span className="flex-1" />}
          {row.count > 0 && <span className="shrink-0 text-[11px] text-muted">{row.count}</span>}
        </div>
      </Tooltip>
    );
  }
  return (
    <div
      data-search-line={row.line.line}
      data-rel={row.rel}
      data-selected={selected}
      onClick={() => {
        onOpen(entryIndex);
      }}
      className={`${base} line-clamp-2 py-0.5 pr-2 pl-6 text-[12.5px] leading-snug break-words text-muted`}
    >
      <Parts parts={row.line.parts} />
    </div>
  );
});

export function SearchPanel() {
  const t = useText();
  const query = useSearchStore((s) => s.query);
  const folder = useSearchStore((s) => s.folder);
  const tag = useSearchStore((s) => s.tag);
  const results = useSearchStore((s) => s.results);
  const loading = useSearchStore((s) => s.loading);
  const error = useSearchStore((s) => s.error);
  const focusNonce = useSearchStore((s) => s.focusNonce);
  const saved = useSearchStore((s) => s.saved);
  const tree = useVaultStore((s) => s.tree);
  const version = useVaultStore((s) => s.vaultVersion);
  const tags = useTags();
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState(-1);

  const folders = useMemo(() => folderRels(tree).map((rel) => ({ value: rel, label: rel })), [tree]);
  const tagOptions = useMemo(() => tags.map((entry) => ({ value: entry.tag, label: `${entry.tag} (${String(entry.count)})` })), [tags]);
  const rows = useMemo(() => (results ? resultRows(results, expanded) : []), [results, expanded]);
  const entries = useMemo(() => entryRows(rows), [rows]);
  // Each row's place among the entries the keys move through (-1 for the more rows).
  const entryIndexes = useMemo(() => {
    let at = -1;
    return rows.map((row) => (row.kind === 'more' ? -1 : ++at));
  }, [rows]);
  const suggestions = suggestionsFor(query);
  const empty = query.trim() === '' && folder === null && tag === null;
  const current: SavedSearch = { query: query.trim(), folder, tag };
  const kept = !empty && saved.some((entry) => sameSearch(entry, current));

  // New results forget what was expanded and selected.
  const [shownResults, setShownResults] = useState(results);
  if (shownResults !== results) {
    setShownResults(results);
    setExpanded(new Set());
    setSelected(-1);
  }

  useEffect(() => {
    const input = field.current;
    if (!input) return;
    input.focus();
    input.select();
  }, [focusNonce]);

  // The first run is the panel's own opening, which has nothing new to read.
  const seenVersion = useRef(version);
  useEffect(() => {
    if (seenVersion.current === version) return;
    seenVersion.current = version;
    useSearchStore.getState().refresh();
  }, [version]);

  useEffect(() => {
    if (selected < 0) return;
    list.current?.querySelector('[data-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const open = useCallback(
    (index: number) => {
      const entry = entries[index];
      if (!entry) return;
      setSelected(index);
      openEntry(entry);
    },
    [entries],
  );
  const expand = useCallback((rel: string) => {
    setExpanded((before) => new Set([...before, rel]));
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (entries.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setSelected((at) => Math.min(entries.length - 1, Math.max(0, at + step)));
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      const target = enterTarget(entries, selected);
      if (target) openEntry(target);
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (query !== '') useSearchStore.getState().setQuery('');
      else useSearchStore.getState().close();
    }
  };

  const choose = (word: string) => {
    useSearchStore.getState().setQuery(applySuggestion(query, word));
    const input = field.current;
    if (!input) return;
    input.focus();
    requestAnimationFrame(() => {
      input.setSelectionRange(input.value.length, input.value.length);
    });
  };

  const received = results?.notes.length ?? 0;

  return (
    <div data-search-panel className="flex min-h-0 flex-1 flex-col">
      <div className="flex items-center gap-1 px-2 pt-1 pb-1.5">
        <Tooltip label={t('search.close')} side="bottom">
          <button
            type="button"
            aria-label={t('search.close')}
            data-search-back
            onClick={() => {
              useSearchStore.getState().close();
            }}
            className="inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-muted hover:bg-hover hover:text-ink"
          >
            <IconArrowLeft size={15} />
          </button>
        </Tooltip>
        <div className="relative min-w-0 flex-1">
          <input
            ref={field}
            data-search-field
            aria-label={t('search.title')}
            placeholder={t('search.placeholder')}
            spellCheck={false}
            value={query}
            onChange={(event) => {
              useSearchStore.getState().setQuery(event.target.value);
            }}
            onKeyDown={onKeyDown}
            className="h-8 w-full rounded-md border border-line bg-bg pr-7 pl-2 text-[13px] text-ink outline-none placeholder:text-faint focus:border-accent"
          />
          {query !== '' && (
            <button
              type="button"
              aria-label={t('search.clear')}
              onMouseDown={(event) => {
                event.preventDefault();
              }}
              onClick={() => {
                useSearchStore.getState().setQuery('');
                field.current?.focus();
              }}
              className="absolute top-1/2 right-1 inline-flex h-5 w-5 -translate-y-1/2 items-center justify-center rounded text-muted hover:text-ink"
            >
              <IconX size={12} />
            </button>
          )}
        </div>
        {!empty && (
          <Tooltip label={t(kept ? 'search.unsave' : 'search.save')} side="bottom">
            <button
              type="button"
              aria-label={t(kept ? 'search.unsave' : 'search.save')}
              aria-pressed={kept}
              data-search-keep
              onClick={() => {
                useSearchStore.getState().toggleSaved();
              }}
              className={`inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md hover:bg-hover ${kept ? 'text-accent' : 'text-muted hover:text-ink'}`}
            >
              {kept ? <IconBookmarkFilled size={15} /> : <IconBookmark size={15} />}
            </button>
          </Tooltip>
        )}
      </div>
      <div className="flex gap-1.5 px-2 pb-2">
        <Selector
          label={t('search.allFolders')}
          value={folder}
          none={t('search.allFolders')}
          options={folders}
          onChange={(rel) => {
            useSearchStore.getState().setFolder(rel);
          }}
        />
        <Selector
          label={t('search.allTags')}
          value={tag}
          none={t('search.allTags')}
          options={tagOptions}
          onChange={(value) => {
            useSearchStore.getState().setTag(value);
          }}
        />
      </div>
      {suggestions.length > 0 && (
        <div data-search-suggestions className="mx-2 mb-2 rounded-md border border-line bg-bg py-1">
          {suggestions.map((word) => (
            <button
              key={word.text}
              type="button"
              data-suggestion={word.text}
              onMouseDown={(event) => {
                event.preventDefault();
              }}
              onClick={() => {
                choose(word.text);
              }}
              className="flex w-full flex-wrap items-baseline gap-x-2 px-2 py-1 text-left text-[12px] hover:bg-hover"
            >
              <code className="shrink-0 font-mono text-ink">{word.text}</code>
              <span className="min-w-0 text-muted">{t(word.explain)}</span>
            </button>
          ))}
        </div>
      )}
      <div ref={list} data-search-results className="min-h-0 flex-1 overflow-y-auto px-1 pb-3">
        {!results && empty && saved.length > 0 && <KeptSearches saved={saved} />}
        {error !== null ? (
          <p data-search-message className="px-3 py-2 text-[12.5px] text-danger">
            {error}
          </p>
        ) : results ? (
          loading && results.totalNotes === 0 ? (
            <p data-search-message className="px-3 py-2 text-[12.5px] text-muted">
              …
            </p>
          ) : results.totalNotes === 0 ? (
            <p data-search-message className="px-3 py-2 text-[12.5px] text-muted">
              {t('search.empty')}
            </p>
          ) : (
            <>
              <p data-search-summary className={`px-3 pt-1 pb-1 text-[11.5px] text-faint ${loading ? 'opacity-50' : ''}`}>
                {query.trim() !== ''
                  ? t('search.summary', { lines: results.totalLines, notes: results.totalNotes })
                  : t('search.summaryNotes', { notes: results.totalNotes })}
                {results.totalNotes > received && ` · ${t('search.capped', { count: received })}`}
              </p>
              <ResultList rows={rows} entryIndexes={entryIndexes} selected={selected} onOpen={open} onExpand={expand} scroller={list} />
            </>
          )
        ) : (
          <p data-search-hint className="px-3 py-2 text-[12px] leading-relaxed text-muted">
            {t('search.hint')}
          </p>
        )}
      </div>
    </div>
  );
}
