// The tasks view (tab "projects"): the task lines of one project folder or of all notes, as
// a list grouped by note or as a board of four status columns with drag and drop, changed
// in place by click, menu, drag and keys; the peek beside it edits a task's section. Rows
// and cards come into the page a screenful at a time as the view scrolls, so a vault with
// thousands of open tasks shows its board at once and drags smoothly.
import { IconChevronDown, IconLayoutKanban, IconList } from '@tabler/icons-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';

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
import { Board } from './TaskBoard';
import { List } from './TaskList';
import { StatusIcon } from './TaskPieces';
import { TaskPeek } from './TaskPeek';
import { keyCell, showNoteAtTop, useKey, type RowHandlers } from './taskRows';
import {
  boardColumns,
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
  type OnlineAnswer,
} from './taskModel';

type Mode = 'list' | 'board';
type Filter = 'open' | 'all';

const onlineEveryMs = 60_000;
const handledKeys = new Set(['j', 'J', 'k', 'K', 'h', 'H', 'l', 'L', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Escape', 'c', 'C', 'x', 'X', ' ', 'Enter', '0', '1', '2', '3', '4']);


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


// ---- The view --------------------------------------------------------------------------

interface MenuState {
  x: number;
  y: number;
  items: ContextMenuItem[];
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
  const [cell] = useState(keyCell);
  const selected = useKey(cell);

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
  // Asked for before the view paints, so the back end works on it meanwhile.
  useLayoutEffect(() => {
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
  // Only the shown mode's arrangement is made: each goes over every loaded task.
  const columns = useMemo(() => boardColumns(mode === 'board' ? (issues ?? []) : []), [issues, mode]);
  const groups = useMemo(() => listGroups(mode === 'list' ? (issues ?? []) : [], filter), [issues, filter, mode]);
  const listKeys = useMemo(() => groups.flatMap((g) => g.issues.map(issueKey)), [groups]);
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
      const navColumns = () => (mode === 'board' ? statuses.map((s) => columns[s].map(issueKey)) : [listKeys]);
      const select = (key: string | null) => {
        event.preventDefault();
        cell.set(key);
        if (key !== null) setReachTo({ key });
      };
      switch (event.key) {
        case 'j':
        case 'J':
        case 'ArrowDown':
          select(moveVertical(navColumns(), current, 1));
          return;
        case 'k':
        case 'K':
        case 'ArrowUp':
          select(moveVertical(navColumns(), current, -1));
          return;
        case 'h':
        case 'H':
        case 'ArrowLeft':
          if (mode === 'board') select(moveHorizontal(navColumns(), current, -1));
          return;
        case 'l':
        case 'L':
        case 'ArrowRight':
          if (mode === 'board') select(moveHorizontal(navColumns(), current, 1));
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
  }, [active, actions, byKey, cell, closePeek, columns, listKeys, live, menu, mode, peekKey, rowHandlers]);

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
        byKey={byKey}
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
