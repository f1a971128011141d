// The tasks view (tab "projects"): the task lines of one project folder or of all notes, as
// a list grouped by note or as a board of four status columns with drag and drop, changed
// in place by click, menu, drag and keys; the peek beside it edits a task's section. Rows
// and cards come into the page a screenful at a time as the view scrolls, so a vault with
// thousands of open tasks shows its board at once and drags smoothly.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { IconChevronDown, IconFileText, IconLayoutKanban, IconList, IconPlus } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type MouseEvent, type ReactNode } from 'react';

import { api, dispatchPageEvent, onPageEvent, trackUsage, type Issue, type IssueStatus, type Priority } from '../api';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { pageToaster } from '../components/toast';
import { Tooltip } from '../components/Tooltip';
import { readStorage, storageKeys, writeStorage } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { uiText, useText } from '../text';
import { PeekSession, type PeekTarget } from './peekSession';
import { useProjectsStore } from './projectsStore';
import { taskActions, type TaskActions } from './taskActions';
import { IssueMarks, PeekButton, StatusButton, StatusIcon, TitleText } from './TaskPieces';
import { TaskPeek } from './TaskPeek';
import {
  boardColumns,
  dropAction as dropActionFor,
  foldersNotProjects,
  isStale,
  issueKey,
  listGroups,
  modifiedTimes,
  moveHorizontal,
  moveVertical,
  nextStatus,
  onlyNoteLink,
  overallProgress,
  plainTitle,
  priorities,
  projectFor,
  statuses,
  subtaskProgress,
  type Columns,
  type DropTarget,
  type OnlineAnswer,
  type Progress,
} from './taskModel';

type Mode = 'list' | 'board';
type Filter = 'open' | 'all';

const onlineEveryMs = 60_000;
const handledKeys = new Set(['j', 'J', 'k', 'K', 'h', 'H', 'l', 'L', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Escape', 'c', 'C', 'x', 'X', ' ', 'Enter', '0', '1', '2', '3', '4']);
const firstRows = 30;
const moreRows = 60;

// ---- The selected issue: one small cell that each row reads for itself -----------------

function selectionCell() {
  let value: string | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set: (next: string | null) => {
      if (next === value) return;
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
type SelectionCell = ReturnType<typeof selectionCell>;

function useIsSelected(cell: SelectionCell, key: string): boolean {
  return useSyncExternalStore(cell.subscribe, () => cell.get() === key);
}

function useSelected(cell: SelectionCell): string | null {
  return useSyncExternalStore(cell.subscribe, cell.get);
}

// ---- Helpers ---------------------------------------------------------------------------

/** The issues and scope of the last render, for handlers that run later. */
class Latest {
  private shownIssues: Issue[] | null = null;
  private shownScope = '';
  update(issues: Issue[] | null, scope: string): void {
    this.shownIssues = issues;
    this.shownScope = scope;
  }
  issues(): Issue[] | null {
    return this.shownIssues;
  }
  scope(): string {
    return this.shownScope;
  }
}

function localToday(): string {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${String(now.getFullYear())}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function peekTargetOf(issue: Issue): PeekTarget {
  const page = onlyNoteLink(issue.title);
  return page ? { rel: page, line: 0 } : { rel: issue.rel, line: issue.line };
}

/** Shows the task: its own page from the top, or its note with the title brought into view. */
function openIssue(issue: Issue): void {
  const page = onlyNoteLink(issue.title);
  const tab = { kind: 'vault' as const, rel: page ?? issue.rel };
  useVaultStore.getState().setView({ type: 'note', note: tab });
  if (page) useTabsStore.getState().requestScrollTop(tab);
  else useTabsStore.getState().requestReveal(tab, plainTitle(issue.title));
}

function showNoteAtTop(rel: string): void {
  const tab = { kind: 'vault' as const, rel };
  useVaultStore.getState().setView({ type: 'note', note: tab });
  useTabsStore.getState().requestScrollTop(tab);
}

function writeClipboard(text: Promise<string>): Promise<void> {
  // The text is handed over as a promise so that the clipboard write starts while the click
  // that asked for it is still being handled; the web view refuses writes made later.
  if (typeof ClipboardItem === 'function' && typeof navigator.clipboard.write === 'function') {
    return navigator.clipboard.write([new ClipboardItem({ 'text/plain': text.then((t) => new Blob([t], { type: 'text/plain' })) })]);
  }
  return text.then((t) => navigator.clipboard.writeText(t));
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/** The number of rows to render: a first screenful, more as a sentinel nears the view. */
function useGrowingLimit(resetKey: unknown): [number, (at: number) => void, (node: HTMLElement | null) => void] {
  const [limit, setLimit] = useState(firstRows);
  const [seen, setSeen] = useState(resetKey);
  if (seen !== resetKey) {
    setSeen(resetKey);
    setLimit(firstRows);
  }
  const observer = useRef<IntersectionObserver | null>(null);
  const sentinel = useCallback((node: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!node) return;
    observer.current = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setLimit((n) => n + moreRows);
      },
      { rootMargin: '400px' },
    );
    observer.current.observe(node);
  }, []);
  const reach = useCallback((at: number) => {
    setLimit((n) => (at < n ? n : at + moreRows));
  }, []);
  return [limit, reach, sentinel];
}

// ---- The view --------------------------------------------------------------------------

interface MenuState {
  x: number;
  y: number;
  items: ContextMenuItem[];
}

interface RowHandlers {
  select: (issue: Issue) => void;
  open: (issue: Issue) => void;
  advance: (issue: Issue) => void;
  unattended: (issue: Issue) => void;
  peek: (issue: Issue) => void;
  menu: (issue: Issue, event: MouseEvent) => void;
}

export default function TasksView({ active }: { active: boolean }) {
  const t = useText();
  const scope = useProjectsStore((s) => s.selected);
  const projects = useProjectsStore((s) => s.projects);
  const tree = useVaultStore((s) => s.tree);
  const vaultVersion = useVaultStore((s) => s.vaultVersion);

  const [issues, setIssues] = useState<Issue[] | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [mode, setMode] = useState<Mode>(() => (readStorage(storageKeys.projectsMode) === 'board' ? 'board' : 'list'));
  const [filter, setFilter] = useState<Filter>('open');
  const [reloads, setReloads] = useState(0);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [adding, setAdding] = useState<IssueStatus | null>(null);
  const [peekKey, setPeekKey] = useState<string | null>(null);
  const [online, setOnline] = useState<OnlineAnswer | null>(null);
  const [cell] = useState(selectionCell);
  const selected = useSelected(cell);

  // What the actions and key handlers read when they run, kept in step after each render.
  const [live] = useState(() => new Latest());
  useLayoutEffect(() => {
    live.update(issues, scope);
  });
  const reload = useCallback(() => {
    setReloads((n) => n + 1);
  }, []);

  const [session] = useState(
    () =>
      new PeekSession({
        api,
        written: () => {
          dispatchPageEvent('tamsel-agent-notes-changed', undefined);
        },
      }),
  );

  const actions: TaskActions = useMemo(
    () =>
      taskActions(
        {
          issues: () => live.issues(),
          setIssues: (next) => {
            live.update(next, live.scope());
            setIssues(next);
          },
          reload,
          reloadProjects: () => void useProjectsStore.getState().load(),
          scope: () => live.scope(),
          projects: () => useProjectsStore.getState().projects,
        },
        {
          api,
          trackUsage,
          toaster: pageToaster,
          text: uiText,
          notesChanged: () => {
            dispatchPageEvent('tamsel-agent-notes-changed', undefined);
          },
          writeClipboard,
          showPage: showNoteAtTop,
        },
      ),
    [live, reload],
  );

  // 1. Loading, while the view is shown: a late answer for an earlier request is ignored.
  const loadSeq = useRef(0);
  const [loadedScope, setLoadedScope] = useState(scope);
  if (loadedScope !== scope) {
    setLoadedScope(scope);
    setIssues(null);
    cell.set(null);
  }
  useEffect(() => {
    if (!active) return;
    const seq = ++loadSeq.current;
    (scope === '' ? api.vaultIssues() : api.projectIssues(scope)).then(
      (loaded) => {
        if (seq !== loadSeq.current) return;
        setIssues(loaded);
        setLoadFailed(false);
      },
      () => {
        if (seq !== loadSeq.current) return;
        setLoadFailed(true);
      },
    );
  }, [active, scope, vaultVersion, reloads]);
  useEffect(() => onPageEvent('tamsel-agent-notes-changed', reload), [reload]);

  // 7. Who is online, while some loaded task is in progress with an agent.
  const claimed = useMemo(() => issues?.some((i) => i.status === 'doing' && i.agent !== null) ?? false, [issues]);
  useEffect(() => {
    if (!active || !claimed) return;
    let live = true;
    const ask = () => {
      api.agentsOnline().then(
        (agents) => {
          if (live) setOnline({ agents, at: Date.now() });
        },
        () => {},
      );
    };
    ask();
    const timer = setInterval(ask, onlineEveryMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [active, claimed, issues]);

  const modified = useMemo(() => modifiedTimes(tree), [tree]);
  const subtasks = useMemo(() => subtaskProgress(issues ?? []), [issues]);
  const columns = useMemo(() => boardColumns(issues ?? []), [issues]);
  const groups = useMemo(() => listGroups(issues ?? [], filter), [issues, filter]);
  const listKeys = useMemo(() => groups.flatMap((g) => g.issues.map(issueKey)), [groups]);
  const navColumns = useMemo(
    () => (mode === 'board' ? statuses.map((s) => columns[s].map(issueKey)) : [listKeys]),
    [mode, columns, listKeys],
  );
  const byKey = useMemo(() => new Map((issues ?? []).map((i) => [issueKey(i), i])), [issues]);
  const progress = useMemo(() => overallProgress(issues ?? []), [issues]);
  const today = localToday();

  const staleOf = useCallback((issue: Issue) => isStale(issue, online, modified.get(issue.rel)), [online, modified]);

  // The selection is cleared when the scope or the mode changes.
  useEffect(() => {
    cell.set(null);
  }, [cell, scope, mode]);

  // ---- Peek ----------------------------------------------------------------------------

  const peekIssue = useCallback(
    (issue: Issue) => {
      void session.open(peekTargetOf(issue)).then((ok) => {
        if (ok) setPeekKey(issueKey(issue));
      });
    },
    [session],
  );
  const closePeek = useCallback(() => {
    void session.close().then((ok) => {
      if (ok) setPeekKey(null);
    });
  }, [session]);
  // Moving the selection while the peek is open peeks the newly selected task.
  useEffect(() => {
    if (peekKey === null || selected === null || selected === peekKey) return;
    const issue = byKey.get(selected);
    if (issue) peekIssue(issue);
    // Only a move of the selection changes the peek's target.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected]);

  // ---- Menus ---------------------------------------------------------------------------

  const issueMenu = useCallback(
    (issue: Issue, event: MouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      cell.set(issueKey(issue));
      const items: ContextMenuItem[] = [
        ...statuses.map((status) => ({
          label: t(`projects.status.${status}`),
          icon: <StatusIcon status={status} size={14} />,
          onSelect: () => void (status === issue.status ? undefined : actions.setStatus(issue, status)),
        })),
        ...priorities.map((priority) => ({
          label: t(`projects.priority.${priority}`),
          onSelect: () => void actions.setPriority(issue, priority),
        })),
        { label: t('projects.priority.none'), onSelect: () => void actions.setPriority(issue, null) },
        { label: t('projects.copyBrief'), onSelect: () => void actions.copyBrief(issue) },
      ];
      if (onlyNoteLink(issue.title) === null && projectFor(issue, live.scope(), useProjectsStore.getState().projects)) {
        items.push({ label: t('projects.promote'), onSelect: () => void actions.promote(issue) });
      }
      setMenu({ x: event.clientX, y: event.clientY, items });
    },
    [actions, cell, live, t],
  );

  const handlers = useRef<RowHandlers | null>(null);
  useLayoutEffect(() => {
    handlers.current = {
      select: (issue) => {
        cell.set(issueKey(issue));
      },
      open: openIssue,
      advance: (issue) => void actions.setStatus(issue, nextStatus(issue.status)),
      unattended: (issue) => void actions.setStatus(issue, 'todo'),
      peek: (issue) => {
        if (peekKey === issueKey(issue)) closePeek();
        else {
          cell.set(issueKey(issue));
          peekIssue(issue);
        }
      },
      menu: issueMenu,
    };
  });
  const rowHandlers = useMemo<RowHandlers>(
    () => ({
      select: (i) => handlers.current?.select(i),
      open: (i) => handlers.current?.open(i),
      advance: (i) => handlers.current?.advance(i),
      unattended: (i) => handlers.current?.unattended(i),
      peek: (i) => handlers.current?.peek(i),
      menu: (i, e) => handlers.current?.menu(i, e),
    }),
    [],
  );

  // ---- Keys ----------------------------------------------------------------------------

  const scroller = useRef<HTMLDivElement>(null);
  const [reachTo, setReachTo] = useState<{ key: string } | null>(null);
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing || event.defaultPrevented) return;
      if (typingTarget(document.activeElement) || menu !== null || document.querySelector('[role="dialog"]')) return;
      if (!handledKeys.has(event.key)) return;
      // A button of the view that kept the focus after a click would also act on Enter or
      // Space: the view's keys act alone.
      const focused = document.activeElement;
      if (focused instanceof HTMLButtonElement && scroller.current?.parentElement?.contains(focused)) focused.blur();
      const current = cell.get();
      const issue = current === null ? undefined : byKey.get(current);
      const select = (key: string | null) => {
        event.preventDefault();
        cell.set(key);
        if (key !== null) setReachTo({ key });
      };
      switch (event.key) {
        case 'j':
        case 'J':
        case 'ArrowDown':
          select(moveVertical(navColumns, current, 1));
          return;
        case 'k':
        case 'K':
        case 'ArrowUp':
          select(moveVertical(navColumns, current, -1));
          return;
        case 'h':
        case 'H':
        case 'ArrowLeft':
          if (mode === 'board') select(moveHorizontal(navColumns, current, -1));
          return;
        case 'l':
        case 'L':
        case 'ArrowRight':
          if (mode === 'board') select(moveHorizontal(navColumns, current, 1));
          return;
        case 'Escape':
          if (peekKey !== null) closePeek();
          else cell.set(null);
          return;
        case 'c':
        case 'C':
          if (live.scope() === '') return;
          event.preventDefault();
          setAdding(mode === 'board' ? (issue?.status ?? 'todo') : 'todo');
          return;
      }
      if (!issue) return;
      if (event.key === 'x' || event.key === 'X') {
        event.preventDefault();
        void actions.setStatus(issue, nextStatus(issue.status));
      } else if (event.key === ' ') {
        event.preventDefault();
        rowHandlers.peek(issue);
      } else if (event.key === 'Enter') {
        event.preventDefault();
        openIssue(issue);
      } else if (['1', '2', '3', '4', '0'].includes(event.key)) {
        event.preventDefault();
        const priority: Priority | null = event.key === '0' ? null : (priorities[Number(event.key) - 1] ?? null);
        void actions.setPriority(issue, priority);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
    };
  }, [active, actions, byKey, cell, closePeek, live, menu, mode, navColumns, peekKey, rowHandlers]);

  // The selected element is brought into view after each move (rendered first if need be).
  useEffect(() => {
    if (!reachTo) return;
    const frame = requestAnimationFrame(() => {
      scroller.current?.querySelector(`[data-issue-key="${CSS.escape(reachTo.key)}"]`)?.scrollIntoView({ block: 'nearest' });
    });
    return () => {
      cancelAnimationFrame(frame);
    };
  }, [reachTo]);

  // ---- Header --------------------------------------------------------------------------

  const scopeName = scope === '' ? t('tasks.allNotes') : (projects.find((p) => p.rel === scope)?.name ?? scope.slice(scope.lastIndexOf('/') + 1));
  const openScopeMenu = (event: MouseEvent<HTMLButtonElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const at = { x: box.left, y: box.bottom + 4 };
    const store = useProjectsStore.getState();
    const folderMenu = () => {
      const folders = foldersNotProjects(useVaultStore.getState().tree, store.projects);
      setMenu({
        ...at,
        items:
          folders.length === 0
            ? [{ label: t('projects.noFolders'), disabled: true, onSelect: () => {} }]
            : folders.map((rel) => ({ label: rel, onSelect: () => void store.mark(rel, true) })),
      });
    };
    setMenu({
      ...at,
      items: [
        { label: t('tasks.allNotes'), onSelect: () => { store.open(''); } },
        ...store.projects.map((p) => ({
          label: `${p.name}  ${String(p.done)}/${String(p.todo + p.doing + p.done)}`,
          onSelect: () => {
            store.open(p.rel);
          },
        })),
        {
          label: t('projects.add'),
          onSelect: () => {
            // The menu closes before an item runs: the folder list opens in its place next.
            setTimeout(folderMenu, 0);
          },
        },
      ],
    });
  };

  const switchMode = (next: Mode) => {
    if (next === mode) return;
    if (next === 'board') trackUsage('board_view');
    writeStorage(storageKeys.projectsMode, next);
    setMode(next);
  };

  const header = (
    <header className="mb-6">
      <Tooltip label={t('tasks.scope')}>
        <button type="button" data-scope-button="" onClick={openScopeMenu} className="-ml-1 flex items-center gap-1 rounded-md px-1 text-[26px] font-semibold text-ink hover:bg-hover">
          {scopeName}
          <IconChevronDown size={20} className="text-muted" aria-hidden />
        </button>
      </Tooltip>
      <div className="mt-3 flex items-center gap-4">
        <div className="h-1.5 w-40 overflow-hidden rounded-full bg-sunken">
          <div className="h-full rounded-full bg-success" style={{ width: `${String(progress.total === 0 ? 0 : (progress.done / progress.total) * 100)}%` }} />
        </div>
        <span data-progress="" className="text-[12.5px] text-muted">
          {t('projects.progress', { done: progress.done, total: progress.total })}
        </span>
        <div className="flex-1" />
        {mode === 'list' && (
          <Segmented
            value={filter}
            options={[
              ['open', t('projects.filterOpen')],
              ['all', t('projects.filterAll')],
            ]}
            onChange={(v) => {
              setFilter(v as Filter);
            }}
          />
        )}
        <Segmented
          value={mode}
          options={[
            ['list', <IconList key="list" size={15} aria-label={t('projects.viewList')} />],
            ['board', <IconLayoutKanban key="board" size={15} aria-label={t('projects.viewBoard')} />],
          ]}
          labels={{ list: t('projects.viewList'), board: t('projects.viewBoard') }}
          onChange={(v) => {
            switchMode(v as Mode);
          }}
        />
      </div>
    </header>
  );

  // ---- Body ----------------------------------------------------------------------------

  let body: ReactNode;
  if (loadFailed && issues === null) {
    body = <p className="text-[13.5px] text-muted">{t('projects.loadFailed')}</p>;
  } else if (issues === null) {
    body = null;
  } else if (mode === 'board') {
    body = (
      <Board
        columns={columns}
        scope={scope}
        adding={adding}
        setAdding={setAdding}
        actions={actions}
        cell={cell}
        handlers={rowHandlers}
        staleOf={staleOf}
        subtasks={subtasks}
        today={today}
        reach={reachTo?.key ?? null}
      />
    );
  } else {
    body = (
      <List
        issues={issues}
        groups={groups}
        scope={scope}
        adding={adding !== null}
        setAdding={(on) => {
          setAdding(on ? 'todo' : null);
        }}
        actions={actions}
        cell={cell}
        handlers={rowHandlers}
        staleOf={staleOf}
        subtasks={subtasks}
        today={today}
        listKeys={listKeys}
        reach={reachTo?.key ?? null}
        filter={filter}
      />
    );
  }

  const peekIssueNow = peekKey === null ? undefined : byKey.get(peekKey);
  return (
    <div data-view="projects" className="relative h-full">
      <div
        ref={scroller}
        data-tasks-scroller=""
        className="h-full overflow-y-auto"
        style={{ paddingRight: peekKey === null ? 0 : 'min(440px, 48%)' }}
        onClick={(event) => {
          if (event.target === event.currentTarget) cell.set(null);
        }}
      >
        <div className="mx-auto px-8 py-8" style={{ maxWidth: (mode === 'board' ? 1180 : 760) + 64 }}>
          {header}
          {body}
        </div>
      </div>
      {peekKey !== null && (
        <TaskPeek
          session={session}
          onOpenNote={() => {
            const issue = peekIssueNow;
            void session.save().then((ok) => {
              if (ok && issue) openIssue(issue);
            });
          }}
          onClose={closePeek}
        />
      )}
      {menu && (
        <ContextMenu
          position={{ x: menu.x, y: menu.y }}
          items={menu.items}
          onClose={() => {
            setMenu(null);
          }}
        />
      )}
    </div>
  );
}

function Segmented({
  value,
  options,
  labels,
  onChange,
}: {
  value: string;
  options: [string, ReactNode][];
  labels?: Record<string, string>;
  onChange: (value: string) => void;
}) {
  return (
    <div role="group" className="flex rounded-md border border-line p-0.5">
      {options.map(([key, content]) => {
        const button = (
          <button
            key={key}
            type="button"
            data-choice={key}
            aria-pressed={value === key}
            className={`flex h-6 items-center rounded px-2 text-[12.5px] ${value === key ? 'bg-active text-ink' : 'text-muted hover:bg-hover'}`}
            onClick={() => {
              onChange(key);
            }}
          >
            {content}
          </button>
        );
        const label = labels?.[key];
        return label ? (
          <Tooltip key={key} label={label}>
            {button}
          </Tooltip>
        ) : (
          button
        );
      })}
    </div>
  );
}

// ---- Add field -------------------------------------------------------------------------

function AddField({ onAdd, onClose }: { onAdd: (text: string) => Promise<boolean>; onClose: () => void }) {
  const t = useText();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
  }, []);
  return (
    <input
      ref={field}
      data-add-field=""
      placeholder={t('projects.newPlaceholder')}
      className="w-full rounded-md border border-line bg-bg px-2 py-1.5 text-[13.5px] text-ink outline-none focus:border-faint"
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Escape') {
          event.preventDefault();
          onClose();
          return;
        }
        if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
        event.preventDefault();
        const input = event.currentTarget;
        const text = input.value.trim();
        if (text === '') {
          onClose();
          return;
        }
        input.value = '';
        void onAdd(text).then((ok) => {
          if (!ok && input.value === '') input.value = text;
        });
      }}
      onBlur={(event) => {
        if (event.currentTarget.value === '') onClose();
      }}
    />
  );
}

// ---- List ------------------------------------------------------------------------------

interface ShownProps {
  actions: TaskActions;
  cell: SelectionCell;
  handlers: RowHandlers;
  staleOf: (issue: Issue) => boolean;
  subtasks: Map<string, Progress>;
  today: string;
  reach: string | null;
}

function List(
  props: ShownProps & {
    issues: Issue[];
    groups: ReturnType<typeof listGroups>;
    scope: string;
    adding: boolean;
    setAdding: (on: boolean) => void;
    listKeys: string[];
    filter: Filter;
  },
) {
  const t = useText();
  const { issues, groups, scope, adding, setAdding, actions, cell, handlers, staleOf, subtasks, today, listKeys, reach, filter } = props;
  const [limit, extend, sentinel] = useGrowingLimit(`${scope}|${filter}`);
  useEffect(() => {
    if (reach !== null) extend(listKeys.indexOf(reach));
  }, [reach, listKeys, extend]);

  const addRow =
    scope === '' ? null : adding ? (
      <div className="mb-3">
        <AddField
          onAdd={(text) => actions.add(text, 'todo')}
          onClose={() => {
            setAdding(false);
          }}
        />
      </div>
    ) : (
      <button
        type="button"
        data-add-task=""
        className="mb-3 flex h-8 w-full items-center gap-2 rounded-md px-2 text-[13.5px] text-muted hover:bg-hover"
        onClick={() => {
          setAdding(true);
        }}
      >
        <IconPlus size={15} aria-hidden />
        {t('projects.addTask')}
      </button>
    );

  if (issues.length === 0) {
    return (
      <>
        {addRow}
        <div className="py-6 text-[13.5px] text-muted">
          <p>{t(scope === '' ? 'tasks.none' : 'projects.noIssues')}</p>
          <p className="mt-2 font-mono text-[12px] text-faint">{t('projects.syntax')}</p>
        </div>
      </>
    );
  }
  if (groups.length === 0) {
    return (
      <>
        {addRow}
        <p className="py-6 text-[13.5px] text-muted">{t('projects.allDone')}</p>
      </>
    );
  }

  let left = limit;
  const shown: ReactNode[] = [];
  for (const group of groups) {
    if (left <= 0) break;
    const rows = group.issues.slice(0, left);
    left -= rows.length;
    shown.push(
      <section key={`${group.rel}:${String(group.issues[0]?.line ?? 0)}`} className="mb-5">
        <button
          type="button"
          className="mb-1 flex items-center gap-1.5 rounded px-1 text-[12.5px] font-medium text-muted hover:text-ink"
          onClick={() => {
            showNoteAtTop(group.rel);
          }}
        >
          <IconFileText size={14} aria-hidden />
          {group.rel.replace(/\.md$/i, '')}
        </button>
        {rows.map((issue) => (
          <ListRow key={issueKey(issue)} issue={issue} cell={cell} handlers={handlers} stale={staleOf(issue)} subtasks={subtasks.get(issueKey(issue))} today={today} />
        ))}
      </section>,
    );
  }
  return (
    <>
      {addRow}
      {shown}
      {limit < listKeys.length && <div ref={sentinel} className="h-8" />}
    </>
  );
}

const ListRow = memo(function ListRow({
  issue,
  cell,
  handlers,
  stale,
  subtasks,
  today,
}: {
  issue: Issue;
  cell: SelectionCell;
  handlers: RowHandlers;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
}) {
  const key = issueKey(issue);
  const selected = useIsSelected(cell, key);
  return (
    <div
      data-issue-key={key}
      data-selected={selected || undefined}
      className={`group flex min-h-[32px] items-center gap-2 rounded-md px-2 py-1 text-[13.5px] ${selected ? 'bg-hover ring-1 ring-faint' : 'hover:bg-hover'}`}
      style={{ paddingLeft: 8 + 20 * issue.depth, opacity: stale ? 0.6 : 1 }}
      onClick={() => {
        handlers.select(issue);
      }}
      onContextMenu={(event) => {
        handlers.menu(issue, event);
      }}
    >
      <StatusButton
        issue={issue}
        onAdvance={() => {
          handlers.advance(issue);
        }}
        onMenu={(event) => {
          handlers.menu(issue, event);
        }}
      />
      <button
        type="button"
        className="min-w-0 flex-1 truncate text-left"
        onClick={(event) => {
          event.stopPropagation();
          handlers.select(issue);
          handlers.open(issue);
        }}
      >
        <TitleText issue={issue} />
      </button>
      <span className="flex shrink-0 items-center gap-2">
        <IssueMarks
          issue={issue}
          stale={stale}
          subtasks={subtasks}
          allTags
          markOverdue
          today={today}
          showNotes
          onUnattended={() => {
            handlers.unattended(issue);
          }}
        />
        <PeekButton
          onPeek={() => {
            handlers.peek(issue);
          }}
        />
      </span>
    </div>
  );
});

// ---- Board -----------------------------------------------------------------------------

const statusIds = new Set<string>(statuses);

/** The card under the pointer before its column; overlapping rectangles when the pointer is over neither. */
const cardsFirst: CollisionDetection = (args) => {
  const within = pointerWithin(args);
  const hits = within.length > 0 ? within : rectIntersection(args);
  const cards = hits.filter((hit) => !statusIds.has(String(hit.id)));
  return cards.length > 0 ? cards : hits;
};

function Board(props: ShownProps & { columns: Columns; scope: string; adding: IssueStatus | null; setAdding: (status: IssueStatus | null) => void }) {
  const { columns, scope, adding, setAdding, actions, cell, handlers, staleOf, subtasks, today, reach } = props;
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const [dragged, setDragged] = useState<Issue | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const byKey = useMemo(() => new Map(statuses.flatMap((s) => columns[s].map((i) => [issueKey(i), i] as const))), [columns]);

  const overColumn = over === null ? null : statusIds.has(over) ? (over as IssueStatus) : (byKey.get(over)?.status ?? null);

  const onDragStart = (event: DragStartEvent) => {
    setDragged(byKey.get(String(event.active.id)) ?? null);
  };
  const onDragOver = (event: DragOverEvent) => {
    setOver(event.over ? String(event.over.id) : null);
  };
  const onDragEnd = (event: DragEndEvent) => {
    const issue = dragged;
    setDragged(null);
    setOver(null);
    if (!issue || !event.over) return;
    const id = String(event.over.id);
    const target: DropTarget | null = statusIds.has(id)
      ? { kind: 'column', status: id as IssueStatus }
      : byKey.has(id)
        ? { kind: 'card', issue: byKey.get(id) as Issue }
        : null;
    if (!target) return;
    void actions.drop(issue, dropActionFor(issue, target, columns));
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={cardsFirst}
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDragEnd={onDragEnd}
      onDragCancel={() => {
        setDragged(null);
        setOver(null);
      }}
    >
      <div className="grid grid-cols-4 items-start gap-3" data-board="">
        {statuses.map((status) => (
          <BoardColumn
            key={status}
            status={status}
            issues={columns[status]}
            scope={scope}
            adding={adding === status}
            setAdding={setAdding}
            actions={actions}
            highlighted={overColumn === status}
            over={over !== null && byKey.get(over)?.status === status ? over : null}
            cell={cell}
            handlers={handlers}
            staleOf={staleOf}
            subtasks={subtasks}
            today={today}
            reach={reach}
          />
        ))}
      </div>
      <DragOverlay dropAnimation={null}>
        {dragged && (
          <div className="rotate-1 shadow-xl">
            <CardBody issue={dragged} stale={staleOf(dragged)} subtasks={subtasks.get(issueKey(dragged))} today={today} selected={false} ringed={false} handlers={handlers} />
          </div>
        )}
      </DragOverlay>
    </DndContext>
  );
}

// Columns and cards draw again only when their own look changes: a drag that moves from card
// to card touches the two cards and their columns, not the whole board.
const BoardColumn = memo(function BoardColumn(
  props: Omit<ShownProps, 'actions'> & {
    status: IssueStatus;
    issues: Issue[];
    scope: string;
    adding: boolean;
    setAdding: (status: IssueStatus | null) => void;
    actions: TaskActions;
    highlighted: boolean;
    over: string | null;
  },
) {
  const t = useText();
  const { status, issues, scope, adding, setAdding, actions, highlighted, over, cell, handlers, staleOf, subtasks, today, reach } = props;
  const { setNodeRef } = useDroppable({ id: status });
  const [limit, extend, sentinel] = useGrowingLimit(scope);
  useEffect(() => {
    if (reach === null) return;
    const at = issues.findIndex((i) => issueKey(i) === reach);
    if (at >= 0) extend(at);
  }, [reach, issues, extend]);
  const statusText = t(`projects.status.${status}`);
  return (
    <section
      ref={setNodeRef}
      data-column={status}
      className={`flex min-h-[160px] flex-col gap-2 rounded-lg p-2 transition-colors ${highlighted ? 'bg-active' : 'bg-panel'}`}
    >
      <header className="flex h-7 items-center gap-1.5 px-1 text-[12.5px] font-medium text-muted">
        <StatusIcon status={status} size={14} />
        <span className="text-ink">{statusText}</span>
        <span data-column-count="" className="text-faint">
          {issues.length}
        </span>
        <span className="flex-1" />
        {scope !== '' && (
          <Tooltip label={t('projects.addTo', { status: statusText })}>
            <button
              type="button"
              data-add-to={status}
              className="rounded p-0.5 hover:bg-hover"
              onClick={() => {
                setAdding(status);
              }}
            >
              <IconPlus size={14} aria-hidden />
            </button>
          </Tooltip>
        )}
      </header>
      {adding && (
        <AddField
          onAdd={(text) => actions.add(text, status)}
          onClose={() => {
            setAdding(null);
          }}
        />
      )}
      {issues.slice(0, limit).map((issue) => (
        <Card
          key={issueKey(issue)}
          issue={issue}
          cell={cell}
          handlers={handlers}
          stale={staleOf(issue)}
          subtasks={subtasks.get(issueKey(issue))}
          today={today}
          ringed={over === issueKey(issue)}
        />
      ))}
      {limit < issues.length && <div ref={sentinel} className="h-8" />}
    </section>
  );
});

const Card = memo(function Card({
  issue,
  cell,
  handlers,
  stale,
  subtasks,
  today,
  ringed,
}: {
  issue: Issue;
  cell: SelectionCell;
  handlers: RowHandlers;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
  ringed: boolean;
}) {
  const key = issueKey(issue);
  const drag = useDraggable({ id: key });
  const drop = useDroppable({ id: key });
  const selected = useIsSelected(cell, key);
  const ref = useCallback(
    (node: HTMLElement | null) => {
      drag.setNodeRef(node);
      drop.setNodeRef(node);
    },
    // The two setters are stable for a card.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  return (
    <div
      ref={ref}
      {...drag.attributes}
      {...drag.listeners}
      data-issue-key={key}
      data-selected={selected || undefined}
      // Cards out of view are neither laid out nor painted until they come near it.
      style={{ opacity: drag.isDragging ? 0.4 : stale ? 0.6 : 1, contentVisibility: 'auto', containIntrinsicSize: 'auto 72px' }}
      onClick={() => {
        handlers.select(issue);
      }}
      onContextMenu={(event) => {
        handlers.menu(issue, event);
      }}
    >
      <CardBody issue={issue} stale={stale} subtasks={subtasks} today={today} selected={selected} ringed={ringed} handlers={handlers} />
    </div>
  );
});

const noteNameOf = (rel: string) => rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/i, '');

const CardBody = memo(function CardBody({
  issue,
  stale,
  subtasks,
  today,
  selected,
  ringed,
  handlers,
}: {
  issue: Issue;
  stale: boolean;
  subtasks: Progress | undefined;
  today: string;
  selected: boolean;
  ringed: boolean;
  handlers: RowHandlers;
}) {
  const name = noteNameOf(issue.rel);
  return (
    <div
      className={`group rounded-md border bg-bg px-2.5 py-2 text-[13px] ${selected ? 'border-invert ring-1 ring-invert' : 'border-line'} ${ringed ? 'ring-2 ring-[var(--accent)]' : ''}`}
    >
      {name !== 'Tasks' && name !== 'Backlog' && <div className="mb-0.5 truncate text-[11px] text-faint">{name}</div>}
      <div className="flex items-start gap-1.5">
        <button
          type="button"
          className="min-w-0 flex-1 text-left"
          onClick={(event) => {
            event.stopPropagation();
            handlers.select(issue);
            handlers.open(issue);
          }}
        >
          <TitleText issue={issue} lines={4} />
        </button>
        <PeekButton
          onPeek={() => {
            handlers.peek(issue);
          }}
        />
      </div>
      <div className="mt-1 flex flex-wrap items-center gap-x-2 gap-y-0.5 empty:hidden">
        <IssueMarks
          issue={issue}
          stale={stale}
          subtasks={subtasks}
          allTags={false}
          markOverdue={false}
          today={today}
          showNotes={false}
          onUnattended={() => {
            handlers.unattended(issue);
          }}
        />
      </div>
    </div>
  );
});
