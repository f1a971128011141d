// The command palette of the main window: one field that finds notes by title and text and
// runs the window's commands; in its aside mode it picks a note to open beside the shown
// one. Only the latest note search is shown: an answer that comes back after a newer query
// was sent is dropped.
import {
  IconAdjustments,
  IconBooks,
  IconCalendarPlus,
  IconChecklist,
  IconEye,
  IconFileImport,
  IconFilePlus,
  IconFileText,
  IconFocus2,
  IconFolderOpen,
  IconKeyboard,
  IconLayoutColumns,
  IconPhotoOff,
  IconPlug,
  IconListDetails,
  IconRun,
  IconSearch,
  IconSettings,
  IconSparkles,
  IconTemplate,
  IconTopologyStar3,
  IconZoomScan,
} from '@tabler/icons-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { useActivityStore } from '../activity/activityStore';
import { api, type SearchHit } from '../api';
import { notify, showError } from '../components/toast';
import { useReducedMotion } from '../components/motion';
import { useSearchStore } from '../stores/searchStore';
import { useUiStore } from '../stores/uiStore';
import { useProjectsStore } from '../projects/projectsStore';
import { folderForNewNotes, useVaultStore } from '../stores/vaultStore';
import { closeSplit, openNoteAside } from '../tabs/actions';
import { useTabsStore } from '../tabs/tabsStore';
import { shortcutLabel, uiText, useText } from '../text';
import { revealVault } from '../welcome/vaultOpening';
import { createNoteSearch } from './noteSearch';
import { appVersion, notesOfVersion } from '../updates/releaseNotes';
import { moveSelection, paletteCommands, paletteRows, recentNotes, samePaletteRow, type PaletteRow } from './paletteRows';

const commandIcons: Record<string, ReactNode> = {
  'new-note': <IconFilePlus size={16} />,
  'save-template': <IconTemplate size={16} />,
  'reveal-templates': <IconFolderOpen size={16} />,
  'link-graph': <IconTopologyStar3 size={16} />,
  library: <IconBooks size={16} />,
  projects: <IconChecklist size={16} />,
  import: <IconFileImport size={16} />,
  'cleanup-assets': <IconPhotoOff size={16} />,
  'agent-activity': <IconListDetails size={16} />,
  'follow-agents': <IconRun size={16} />,
  'daily-note': <IconCalendarPlus size={16} />,
  'open-markdown': <IconFileImport size={16} />,
  'reveal-vault': <IconFolderOpen size={16} />,
  'close-split': <IconLayoutColumns size={16} />,
  'open-mcp': <IconPlug size={16} />,
  'toggle-focus-mode': <IconFocus2 size={16} />,
  'toggle-paragraph-focus': <IconEye size={16} />,
  'toggle-shortcut-bar': <IconKeyboard size={16} />,
  settings: <IconSettings size={16} />,
  'whats-new': <IconSparkles size={16} />,
};

function rowIcon(row: PaletteRow): ReactNode {
  if (row.kind === 'note') return <IconFileText size={16} />;
  if (row.kind === 'search-all') return <IconZoomScan size={16} />;
  if (row.id.startsWith('template-')) return <IconTemplate size={16} />;
  return commandIcons[row.id] ?? <IconAdjustments size={16} />;
}

function runCommand(id: string): void {
  const vault = useVaultStore.getState();
  const ui = useUiStore.getState();
  if (id.startsWith('template-')) {
    void vault.createNoteFromTemplate(id.slice('template-'.length));
    return;
  }
  switch (id) {
    case 'new-note':
      void vault.createNote(folderForNewNotes(vault.view));
      return;
    case 'save-template':
      ui.setSaveTemplateOpen(true);
      return;
    case 'reveal-templates':
      api.revealTemplates().catch(showError);
      return;
    case 'link-graph':
      vault.setView({ type: 'graph' });
      return;
    case 'library':
      vault.setView({ type: 'library' });
      return;
    case 'projects': {
      const projects = useProjectsStore.getState();
      projects.open(projects.selected);
      return;
    }
    case 'import':
      ui.setImportOpen(true);
      return;
    case 'cleanup-assets':
      ui.setUnusedAssetsOpen(true);
      return;
    case 'agent-activity':
      useActivityStore.getState().setWindowOpen(true);
      return;
    case 'follow-agents': {
      const activity = useActivityStore.getState();
      activity.setFollow(!activity.follow);
      notify(uiText(activity.follow ? 'activity.followOff' : 'activity.followOn'));
      return;
    }
    case 'daily-note':
      void vault.openDailyNote();
      return;
    case 'open-markdown':
      void vault.chooseExternalNotes();
      return;
    case 'reveal-vault':
      revealVault();
      return;
    case 'close-split':
      closeSplit();
      return;
    case 'open-mcp':
      ui.setMcpOpen(true);
      return;
    case 'toggle-focus-mode':
      ui.toggleFocusMode();
      return;
    case 'toggle-paragraph-focus':
      ui.toggleParagraphFocus();
      return;
    case 'toggle-shortcut-bar':
      ui.toggleShortcutBar();
      return;
    case 'settings':
      api.openSettingsWindow().catch(() => {});
      return;
    case 'whats-new':
      ui.setWhatsNew(notesOfVersion(appVersion));
      return;
  }
}

function openNoteRow(row: Extract<PaletteRow, { kind: 'note' }>, aside: boolean): void {
  if (aside) {
    openNoteAside(row.rel);
    return;
  }
  const vault = useVaultStore.getState();
  const tab = { kind: 'vault' as const, rel: row.rel };
  vault.expandTo(row.rel);
  vault.setView({ type: 'note', note: tab });
  if (row.reveal !== undefined) useTabsStore.getState().requestReveal(tab, row.reveal);
}

/** Closes the palette, then runs the row once the palette has let go of the focus. */
function runRow(row: PaletteRow, aside: boolean): void {
  useUiStore.getState().setPaletteOpen(false);
  setTimeout(() => {
    if (row.kind === 'note') openNoteRow(row, aside);
    else if (row.kind === 'search-all') useSearchStore.getState().show(row.query);
    else runCommand(row.id);
  }, 0);
}

/** The note hits of the query, searched a moment after the last keystroke; only the latest
 *  search's answer is shown. */
function useNoteHits(query: string): SearchHit[] {
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [search] = useState(() => createNoteSearch((text, limit) => api.searchNotes(text, limit), setHits));
  useEffect(() => {
    search.change(query);
  }, [search, query]);
  useEffect(
    () => () => {
      search.stop();
    },
    [search],
  );
  return hits;
}

function useTemplates(open: boolean): string[] {
  const [templates, setTemplates] = useState<string[]>([]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    api.listTemplates().then(
      (names) => {
        if (live) setTemplates(names);
      },
      () => {
        if (live) setTemplates([]);
      },
    );
    return () => {
      live = false;
    };
  }, [open]);
  return templates;
}

export function CommandPalette() {
  const open = useUiStore((s) => s.paletteOpen);
  const ready = useVaultStore((s) => s.status === 'ready');
  if (!open || !ready) return null;
  return createPortal(<PaletteLayer />, document.body);
}

function PaletteLayer() {
  const t = useText();
  const aside = useUiStore((s) => s.paletteAside);
  const split = useTabsStore((s) => s.split !== null);
  const noteShown = useVaultStore((s) => s.view?.type === 'note');
  const tree = useVaultStore((s) => s.tree);
  const recentRels = useVaultStore((s) => s.recentNotes);
  const reduced = useReducedMotion() ?? false;
  // The query to start with is taken once, when the palette opens.
  const [query, setQuery] = useState(() => useUiStore.getState().paletteQuery);
  const [selected, setSelected] = useState(0);
  const [byKeyboard, setByKeyboard] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const hits = useNoteHits(query);
  const templates = useTemplates(true);

  useEffect(() => {
    if (useUiStore.getState().paletteQuery !== '') useUiStore.setState({ paletteQuery: '' });
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => {
      cancelAnimationFrame(frame);
    };
  }, []);

  const commands = useMemo(
    () => paletteCommands({ split, templates, note: noteShown }).map((command) => ({ command, label: t(command.label, command.params) })),
    [split, templates, noteShown, t],
  );
  const recent = useMemo(() => recentNotes(tree, recentRels), [tree, recentRels]);
  const { rows, recentAt } = useMemo(() => paletteRows({ query, hits, commands, recent, aside }), [query, hits, commands, recent, aside]);

  // The selection goes back to the first row when the rows or the query change.
  const [shape, setShape] = useState({ count: rows.length, query });
  if (shape.count !== rows.length || shape.query !== query) {
    setShape({ count: rows.length, query });
    setSelected(0);
  }

  useLayoutEffect(() => {
    if (!byKeyboard) return;
    list.current?.querySelector(`[data-palette-index="${String(selected)}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [selected, byKeyboard]);

  // One highlight for the whole list, put over the selected row and slid there by a CSS
  // transition: a keystroke that changes the rows then costs a single read of the row's
  // place, where an animated element of its own in each selected row had the page measure
  // and animate the list for several frames while the note hits were on their way.
  const highlight = useRef<HTMLDivElement>(null);
  const highlightPlaced = useRef(false);
  useLayoutEffect(() => {
    const box = highlight.current;
    if (!box) return;
    const row = list.current?.querySelector<HTMLElement>(`[data-palette-index="${String(selected)}"]`);
    if (!row) {
      box.style.visibility = 'hidden';
      highlightPlaced.current = false;
      return;
    }
    // The first place of the highlight is taken without sliding there.
    box.style.transition = highlightPlaced.current && !reduced ? 'transform 160ms cubic-bezier(0.16, 1, 0.3, 1)' : 'none';
    box.style.visibility = '';
    box.style.transform = `translateY(${String(row.offsetTop)}px)`;
    box.style.height = `${String(row.offsetHeight)}px`;
    highlightPlaced.current = true;
  }, [selected, rows, reduced]);

  const close = () => {
    useUiStore.getState().setPaletteOpen(false);
  };

  // Stable for the memoised rows: a row re-renders only when what it shows changes.
  const hover = useCallback((index: number) => {
    setByKeyboard(false);
    setSelected(index);
  }, []);
  const run = useCallback(
    (row: PaletteRow) => {
      runRow(row, row.kind === 'note' && aside);
    },
    [aside],
  );
  const recentHeading = t('palette.recent');

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setByKeyboard(true);
      setSelected((at) => moveSelection(at, event.key === 'ArrowDown' ? 1 : -1, rows.length));
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      const row = rows[selected];
      if (!row) return;
      runRow(row, row.kind === 'note' && (event.ctrlKey || event.metaKey || aside));
    }
  };

  const trimmed = query.trim();
  return (
    <div
      data-palette-layer
      className="fixed inset-0 z-[900] flex justify-center bg-black/15"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={t('palette.aria')}
        data-palette
        data-aside={aside}
        className="absolute w-[560px] max-w-[calc(100vw-32px)] overflow-hidden rounded-xl border border-border bg-paper text-ink shadow-2xl"
        style={{ top: '16vh' }}
      >
        <div className="flex h-12 items-center gap-2 border-b border-line-soft px-3">
          <IconSearch size={17} className="shrink-0 text-muted" />
          <input
            ref={field}
            data-palette-field
            aria-label={t('palette.aria')}
            placeholder={t('palette.placeholder')}
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
            }}
            onKeyDown={onKeyDown}
            className="h-12 min-w-0 flex-1 bg-transparent text-[15px] text-ink outline-none placeholder:text-faint"
          />
        </div>
        <div ref={list} role="listbox" data-palette-list className="relative max-h-[320px] overflow-y-auto p-1.5">
          <div ref={highlight} aria-hidden data-palette-highlight className="pointer-events-none absolute inset-x-1.5 top-0 rounded-md bg-active" />
          {rows.length === 0 && (
            <p data-palette-empty className="px-3 py-3 text-[13px] text-muted">
              {t('palette.nothingFound', { query: trimmed })}
            </p>
          )}
          {rows.map((row, index) => (
            <PaletteRowView
              key={row.id}
              row={row}
              index={index}
              heading={index === recentAt ? recentHeading : null}
              text={row.kind === 'search-all' ? t('palette.searchAll', { query: row.query }) : row.label}
              selected={index === selected}
              onHover={hover}
              onRun={run}
            />
          ))}
        </div>
      </div>
    </div>
  );
}

interface RowViewProps {
  row: PaletteRow;
  index: number;
  /** The "Recent" heading drawn above the row, or null. */
  heading: string | null;
  /** The label as shown. */
  text: string;
  selected: boolean;
  onHover: (index: number) => void;
  onRun: (row: PaletteRow) => void;
}

/** One row of the list. Rows are compared by what they show, so new hits re-render only the
 *  rows that differ. */
const PaletteRowView = memo(function PaletteRowView({ row, index, heading, text, selected, onHover, onRun }: RowViewProps) {
  return (
    <div>
      {heading !== null && (
        <div data-palette-heading className="px-2.5 pt-2 pb-1 text-[11px] font-medium tracking-wide text-faint uppercase">
          {heading}
        </div>
      )}
      <div
        role="option"
        aria-selected={selected}
        data-palette-row={row.id}
        data-palette-index={index}
        onMouseMove={() => {
          if (!selected) onHover(index);
        }}
        onClick={() => {
          onRun(row);
        }}
        className="relative flex h-9 cursor-pointer items-center gap-2.5 rounded-md px-2.5 text-[13.5px]"
      >
        <span className="relative shrink-0 text-muted">{rowIcon(row)}</span>
        <span className="relative max-w-[55%] shrink-0 truncate">{text}</span>
        {row.kind === 'note' && row.path !== '' && <span className="relative min-w-0 truncate text-[12px] text-faint">{row.path}</span>}
        <span className="relative min-w-0 flex-1" />
        {row.kind === 'note' && row.hint !== undefined && row.hint !== '' ? (
          <span className="relative min-w-0 max-w-[40%] truncate text-[12px] text-muted">{row.hint}</span>
        ) : row.kind !== 'note' && row.shortcut !== undefined ? (
          <kbd className="relative shrink-0 font-sans text-[11.5px] text-faint">{shortcutLabel(row.shortcut)}</kbd>
        ) : null}
      </div>
    </div>
  );
}, sameRowView);

function sameRowView(a: RowViewProps, b: RowViewProps): boolean {
  return (
    a.index === b.index &&
    a.heading === b.heading &&
    a.text === b.text &&
    a.selected === b.selected &&
    a.onHover === b.onHover &&
    a.onRun === b.onRun &&
    samePaletteRow(a.row, b.row)
  );
}
