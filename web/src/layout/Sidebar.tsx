// The sidebar: the window-drag strip, the search button, the quick list, then the pinned
// notes and the note tree, or the search panel in their place while it is open; its
// resizer on the right edge.
import { IconBooks, IconCalendarPlus, IconChecklist, IconSearch, IconZoomScan } from '@tabler/icons-react';
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';

import { Tooltip } from '../components/Tooltip';
import { CapturePicker } from '../projects/CapturePicker';
import { useProjectsStore } from '../projects/projectsStore';
import { useSearchStore } from '../stores/searchStore';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { sidebarWidthDefault } from '../stores/look';
import { shortcutLabel, useText } from '../text';
import { MoveDialog } from '../library/MoveDialog';
import { NoteTree } from '../tree/NoteTree';
import { PinnedNotes } from '../tree/PinnedNotes';
import { SearchPanel } from '../search/SearchPanel';
import { clampSidebarWidth, dragSidebarWidth, keySidebarWidth } from './sidebarWidth';

const isMac = typeof navigator !== 'undefined' && /Macintosh|Mac OS X/.test(navigator.userAgent);

/** The window's inner width, following resizes. */
export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => {
      setWidth(window.innerWidth);
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
    };
  }, []);
  return width;
}

function QuickItem({ icon, label, shortcut, onClick }: { icon: ReactNode; label: string; shortcut?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex h-[30px] w-full items-center gap-2 rounded-md px-2 text-left text-[13px] text-ink transition-colors hover:bg-hover"
    >
      <span className="text-muted">{icon}</span>
      <span className="flex-1 truncate">{label}</span>
      {shortcut && <span className="text-[11px] text-faint">{shortcut}</span>}
    </button>
  );
}

/** The project folders follow the open vault and every change of its files. */
function useProjects() {
  const root = useVaultStore((s) => s.root);
  const version = useVaultStore((s) => s.vaultVersion);
  useEffect(() => {
    if (root !== '') useProjectsStore.getState().restore(root);
  }, [root]);
  useEffect(() => {
    if (useProjectsStore.getState().root !== '') void useProjectsStore.getState().load();
  }, [version]);
}

export function SidebarSections() {
  const t = useText();
  useProjects();
  // The tree's selection moved with the move-to dialog; the tree waits for it to close.
  const [moving, setMoving] = useState<{ rels: string[]; done: () => void } | null>(null);
  const show = (type: 'library' | 'projects') => {
    useVaultStore.getState().setView({ type });
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="px-2 pt-1 pb-2">
        <button
          type="button"
          data-sidebar-search
          onClick={() => {
            useUiStore.getState().setPaletteOpen(true);
          }}
          className="flex h-8 w-full items-center gap-2 rounded-md border border-line bg-bg px-2 text-[13px] text-muted transition-colors hover:bg-hover"
        >
          <IconSearch size={15} />
          <span className="flex-1 text-left">{t('sidebar.search')}</span>
          <span className="text-[11px] text-faint">{shortcutLabel('⌘K')}</span>
        </button>
      </div>
      <nav className="px-2 pb-2">
        <QuickItem
          icon={<IconCalendarPlus size={16} />}
          label={t('daily.new')}
          shortcut={shortcutLabel('⌘J')}
          onClick={() => {
            void useVaultStore.getState().openDailyNote();
          }}
        />
        <QuickItem
          icon={<IconBooks size={16} />}
          label={t('library.title')}
          onClick={() => {
            show('library');
          }}
        />
        <QuickItem
          icon={<IconZoomScan size={16} />}
          label={t('search.title')}
          shortcut={shortcutLabel('⌘⇧K')}
          onClick={() => {
            useSearchStore.getState().show();
          }}
        />
        <QuickItem
          icon={<IconChecklist size={16} />}
          label={t('tasks.title')}
          onClick={() => {
            show('projects');
          }}
        />
      </nav>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <PinnedNotes />
        <NoteTree
          onMoveSelected={(rels) =>
            new Promise<void>((done) => {
              setMoving({ rels, done });
            })
          }
        />
      </div>
      <CapturePicker />
      <MoveDialog
        entries={moving?.rels ?? null}
        onClose={() => {
          moving?.done();
          setMoving(null);
        }}
      />
    </div>
  );
}

/** The separator on the sidebar's right edge: drag, double-click and arrow keys. */
export function SidebarResizer({ width, windowWidth }: { width: number; windowWidth: number }) {
  const t = useText();
  const drag = useRef<{ startX: number; startWidth: number; pointer: number } | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { startX: event.clientX, startWidth: width, pointer: event.pointerId };
    document.body.classList.add('resizing-sidebar');
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== event.pointerId) return;
    useUiStore.getState().setSidebarWidth(dragSidebarWidth(d.startWidth, event.clientX - d.startX, window.innerWidth));
  };
  const end = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== event.pointerId) return;
    drag.current = null;
    document.body.classList.remove('resizing-sidebar');
    const next = dragSidebarWidth(d.startWidth, event.clientX - d.startX, window.innerWidth);
    useUiStore.getState().setSidebarWidth(next, true);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const next = keySidebarWidth(width, event.key === 'ArrowLeft' ? -1 : 1, window.innerWidth);
    useUiStore.getState().setSidebarWidth(next, true);
  };

  useEffect(
    () => () => {
      document.body.classList.remove('resizing-sidebar');
    },
    [],
  );

  return (
    <Tooltip label={t('sidebar.resize')} side="right">
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={t('sidebar.resize')}
        aria-valuenow={clampSidebarWidth(width, windowWidth)}
        tabIndex={0}
        data-sidebar-resizer
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={end}
        onPointerCancel={end}
        onDoubleClick={() => {
          useUiStore.getState().setSidebarWidth(sidebarWidthDefault, true);
        }}
        onKeyDown={onKeyDown}
        className="absolute top-0 -right-1 z-20 h-full w-2 cursor-col-resize outline-none after:absolute after:inset-y-0 after:left-1/2 after:w-px after:bg-transparent hover:after:bg-line focus-visible:after:bg-accent"
      />
    </Tooltip>
  );
}

export function Sidebar({ width }: { width: number }) {
  const searching = useSearchStore((s) => s.open);
  return (
    <div className="flex h-full flex-col bg-panel" style={{ width }}>
      <div data-drag-region className="shrink-0" style={{ height: isMac ? 48 : 12 }} />
      {searching ? <SearchPanel /> : <SidebarSections />}
    </div>
  );
}
