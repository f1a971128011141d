// The note tree of the sidebar, under its header: folders and notes in display order with
// multiple selection, keyboard use, inline renaming, context menus and drag-and-drop moves.
// Every change goes through the vault store's operations. The rows are a flat list of fixed
// height of which only those near the view are rendered, so a folder of thousands of notes
// opens and scrolls as quickly as a small one. The tree does not scroll by itself: it lies
// in the sidebar's scrolling area together with the pinned notes and its header, so the
// rendered window is measured against whichever ancestor really scrolls.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  pointerWithin,
  useDraggable,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { IconChecklist, IconFileText, IconFolder, IconFolderOpen } from '@tabler/icons-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

import { AgentTouchMark } from '../activity/AgentTouchMark';
import { ReviewDot } from '../activity/ReviewDot';
import { api, type TreeNode } from '../api';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { showError } from '../components/toast';
import { Tooltip } from '../components/Tooltip';
import { useProjectsStore } from '../projects/projectsStore';
import { mayMove, reduceSelection, useVaultStore } from '../stores/vaultStore';
import { openNoteAside } from '../tabs/actions';
import { useText } from '../text';
import { isMacPlatform, newFolderName } from './platform';
import { TagsDialog } from './TagsDialog';
import { TreeHeader } from './TreeHeader';
import {
  allRels,
  draggedEntries,
  emptySelection,
  keyMove,
  notesRootTarget,
  pick,
  preferItem,
  pruneSelection,
  rootTargetEnabled,
  rowHeight,
  scrollToShow,
  settleFocus,
  targetDisabled,
  targetFolder,
  visibleRels,
  visibleRows,
  windowOf,
  type Row,
  type Selection,
} from './treeModel';

/** The pointer's target first; of several, an item before the background. */
const underPointer: CollisionDetection = (args) => preferItem(pointerWithin(args));

function shownRel(view: ReturnType<typeof useVaultStore.getState>['view']): string | null {
  return view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;
}

function showNote(rel: string): void {
  useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel } });
}

export interface NoteTreeProps {
  /** Opens the move-to dialog for these entries; the menu offers moving a selection only
   *  when it is given. The promise settles when the dialog closes. */
  onMoveSelected?: (rels: string[]) => Promise<void> | void;
}

/** The tree header, the tree, and the tags dialog the header opens. */
export function NoteTree(props: NoteTreeProps) {
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-note-tree="">
      <TreeHeader />
      <TreeBody {...props} />
      <TagsDialog />
    </div>
  );
}

interface RowHandlers {
  onPress: (button: number) => void;
  onClick: (node: TreeNode, event: React.MouseEvent) => void;
  onKey: (node: TreeNode, event: React.KeyboardEvent) => void;
  onMenu: (node: TreeNode, event: React.MouseEvent) => void;
  onRename: (node: TreeNode, value: string | null) => void;
}

// Rows come and go a block at a time. A block of 24 rows (720 px) with as much margin on
// either side keeps some 75 rows in the page and renders again only every few frames of a
// fast scroll, where smaller blocks render at every frame.
const blockRows = 24;
const blockOf = (scrollTop: number) => Math.floor(Math.max(0, scrollTop) / (blockRows * rowHeight));

/** The nearest ancestor that scrolls vertically, else the document's scrolling element. */
function scrollHostOf(element: HTMLElement): HTMLElement {
  for (let at = element.parentElement; at; at = at.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(at).overflowY)) return at;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** Where the host's visible area starts on screen and how high it is. */
function hostView(host: HTMLElement): { top: number; height: number } {
  if (host === document.scrollingElement) return { top: 0, height: window.innerHeight };
  return { top: host.getBoundingClientRect().top + host.clientTop, height: host.clientHeight };
}

interface MenuState {
  x: number;
  y: number;
  items: ContextMenuItem[];
}

function TreeBody({ onMoveSelected }: NoteTreeProps) {
  const t = useText();
  const tree = useVaultStore((s) => s.tree);
  const sort = useVaultStore((s) => s.treeSort);
  const expanded = useVaultStore((s) => s.expanded);
  const shown = useVaultStore((s) => shownRel(s.view));
  const pinned = useVaultStore((s) => s.pinned);
  const projects = useProjectsStore((s) => s.projects);
  const projectRels = useMemo(() => new Set(projects.map((p) => p.rel)), [projects]);

  const rows = useMemo(() => visibleRows(tree, sort, expanded), [tree, sort, expanded]);
  const visible = useMemo(() => visibleRels(rows), [rows]);
  const present = useMemo(() => allRels(tree), [tree]);

  const [held, setSelection] = useState<Selection>(emptySelection);
  // Selected entries that left the tree are dropped.
  const selection = useMemo(() => pruneSelection(held, present), [held, present]);
  const [focusRel, setFocusRel] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string[]>([]);
  const [menu, setMenu] = useState<MenuState | null>(null);

  const scroller = useRef<HTMLDivElement>(null);
  /** The element that scrolls the tree (found once mounted). */
  const host = useRef<HTMLElement | null>(null);
  // How far the tree's top has scrolled above the host's visible area, in blocks of rows:
  // the rendered window moves only when a block is crossed, so most scroll events cost no
  // render at all.
  const [scrollBlock, setScrollBlock] = useState(0);
  const [viewHeight, setViewHeight] = useState(600);
  /** The button of the last press on a row. */
  const pressedButton = useRef(0);
  /** The rel whose row should take the keyboard focus once it is rendered. */
  const pendingFocus = useRef<string | null>(null);

  // The Tab stop stays on a real item.
  const tabStop = settleFocus(focusRel, visible, shown);

  /** The tree's own scroll offset within the host and the host's height. */
  const scrolled = useCallback((): { offset: number; height: number } | null => {
    const box = scroller.current;
    const at = host.current;
    if (!box || !at) return null;
    const view = hostView(at);
    return { offset: view.top - box.getBoundingClientRect().top, height: view.height };
  }, []);

  const measure = useCallback(() => {
    const now = scrolled();
    if (!now) return;
    setScrollBlock(blockOf(now.offset));
    setViewHeight(now.height);
  }, [scrolled]);

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    const at = scrollHostOf(box);
    host.current = at;
    measure();
    const events: HTMLElement | Window = at === document.scrollingElement ? window : at;
    events.addEventListener('scroll', measure, { passive: true });
    window.addEventListener('resize', measure);
    const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    watch?.observe(at);
    return () => {
      events.removeEventListener('scroll', measure);
      window.removeEventListener('resize', measure);
      watch?.disconnect();
      host.current = null;
    };
  }, [measure]);

  // What lies above the tree in the host (pinned notes, the header) may change its height
  // without a scroll; the window follows in the next frame.
  useLayoutEffect(() => {
    const frame = requestAnimationFrame(measure);
    return () => {
      cancelAnimationFrame(frame);
    };
  });

  /** Scrolls row `rel` into view at the nearest edge of the host; the host's scroll event
   *  then moves the rendered window there. */
  const reveal = useCallback(
    (rel: string) => {
      const at = host.current;
      const now = scrolled();
      const index = rows.findIndex((r) => r.type === 'entry' && r.node.rel === rel);
      if (!at || !now || index < 0) return;
      const next = scrollToShow(index, now.offset, now.height);
      if (next === null) return;
      at.scrollTop += next - now.offset;
    },
    [rows, scrolled],
  );

  // The shown note's item comes into view when it becomes the shown one.
  useEffect(() => {
    if (shown !== null) reveal(shown);
    // Only a change of the shown note scrolls; later tree changes leave the scroll alone.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown]);

  const moveFocus = (rel: string) => {
    setFocusRel(rel);
    pendingFocus.current = rel;
    reveal(rel);
  };

  useLayoutEffect(() => {
    const rel = pendingFocus.current;
    if (rel === null) return;
    const row = scroller.current?.querySelector<HTMLElement>(`[data-rel="${CSS.escape(rel)}"]`);
    if (row) {
      pendingFocus.current = null;
      row.focus({ preventScroll: true });
    }
  });

  const activate = (node: TreeNode) => {
    if (node.kind === 'folder') useVaultStore.getState().toggleExpanded(node.rel);
    else showNote(node.rel);
  };

  const trash = (rel: string) => {
    const rels = selection.selected.size > 0 ? [...selection.selected] : [rel];
    setSelection(emptySelection);
    void useVaultStore.getState().deleteEntries(rels);
  };

  const onRowClick = (node: TreeNode, event: React.MouseEvent) => {
    event.stopPropagation();
    // A press of another button opens the menu; some drivers of the web view still report
    // a primary click when it is released.
    const press = pressedButton.current;
    // Each press answers for one click only; a click without a press (assistive tools)
    // counts as primary.
    pressedButton.current = 0;
    if (event.button !== 0 || press !== 0) return;
    const mac = isMacPlatform();
    const toggle = mac ? event.metaKey : event.ctrlKey;
    const result = pick(selection, node.rel, { toggle, range: event.shiftKey }, { visible, shown });
    setSelection({ selected: result.selected, anchor: result.anchor });
    setFocusRel(node.rel);
    if (result.activate) activate(node);
  };

  const onRowKey = (node: TreeNode, event: React.KeyboardEvent) => {
    if (renaming === node.rel) return;
    const { key } = event;
    const mac = isMacPlatform();
    if ((key === 'Backspace' && (mac ? event.metaKey : event.ctrlKey)) || (key === 'Delete' && !mac)) {
      event.preventDefault();
      trash(node.rel);
      return;
    }
    if (key === 'Enter' || key === ' ') {
      event.preventDefault();
      activate(node);
      return;
    }
    if (key === 'F2') {
      event.preventDefault();
      setRenaming(node.rel);
      return;
    }
    if (key === 'Escape') {
      if (selection.selected.size > 0) {
        event.preventDefault();
        setSelection(emptySelection);
      }
      return;
    }
    const move = keyMove(key, event.shiftKey, rows, node.rel, expanded, selection);
    if (move.type === 'none') {
      if (key.startsWith('Arrow') || key === 'Home' || key === 'End') event.preventDefault();
      return;
    }
    event.preventDefault();
    if (move.type === 'expand' || move.type === 'collapse') useVaultStore.getState().toggleExpanded(move.rel);
    else if (move.type === 'extend') {
      setSelection(move.selection);
      moveFocus(move.rel);
    } else moveFocus(move.rel);
  };

  const finishRename = (node: TreeNode, value: string | null) => {
    setRenaming(null);
    pendingFocus.current = node.rel;
    const name = value?.trim() ?? '';
    if (name === '' || name === node.name) return;
    void useVaultStore
      .getState()
      .renameEntry(node.rel, name)
      .then((next) => {
        if (next !== null) moveFocus(next);
      });
  };

  const onRowMenu = (node: TreeNode, event: React.MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const inSelection = selection.selected.has(node.rel);
    if (!inSelection && selection.selected.size > 0) setSelection(emptySelection);
    const multi = inSelection && selection.selected.size > 1;
    setMenu({ x: event.clientX, y: event.clientY, items: menuItems(node, multi) });
  };

  const menuItems = (node: TreeNode, multi: boolean): ContextMenuItem[] => {
    const store = useVaultStore.getState();
    if (multi) {
      const rels = [...selection.selected];
      const count = rels.length;
      const items: ContextMenuItem[] = [];
      if (onMoveSelected) {
        items.push({
          label: t('tree.moveSelected', { count }),
          onSelect: () => {
            void Promise.resolve(onMoveSelected(reduceSelection(rels))).finally(() => {
              setSelection(emptySelection);
            });
          },
        });
      }
      items.push({
        label: t('tree.trashSelected', { count }),
        danger: true,
        onSelect: () => {
          setSelection(emptySelection);
          void store.deleteEntries(rels);
        },
      });
      return items;
    }
    const items: ContextMenuItem[] = [];
    if (node.kind === 'note') {
      items.push({
        label: t('split.openAside'),
        onSelect: () => {
          openNoteAside(node.rel);
        },
      });
      const isPinned = pinned.includes(node.rel);
      items.push({
        label: t(isPinned ? 'pinned.remove' : 'pinned.add'),
        onSelect: () => {
          void store.togglePin(node.rel);
        },
      });
    } else {
      items.push({
        label: t('common.newNote'),
        onSelect: () => {
          void store.createNote(node.rel);
        },
      });
      items.push({
        label: t('common.newFolder'),
        onSelect: () => {
          void store.createFolder(node.rel, newFolderName).then((rel) => {
            if (rel === null) return;
            moveFocus(rel);
            setRenaming(rel);
          });
        },
      });
      const isProject = projectRels.has(node.rel);
      const projectsStore = useProjectsStore.getState();
      if (isProject) {
        items.push({
          label: t('projects.showTasks'),
          onSelect: () => {
            projectsStore.open(node.rel);
          },
        });
      }
      items.push({
        label: t(isProject ? 'projects.unmark' : 'projects.mark'),
        onSelect: () => void projectsStore.mark(node.rel, !isProject),
      });
    }
    items.push(
      {
        label: t('tree.revealInFinder'),
        onSelect: () => {
          api.revealEntry(node.rel).catch(showError);
        },
      },
      {
        label: t('tree.rename'),
        onSelect: () => {
          moveFocus(node.rel);
          setRenaming(node.rel);
        },
      },
      {
        label: t('tree.trash'),
        danger: true,
        onSelect: () => {
          void store.deleteEntry(node.rel);
        },
      },
    );
    return items;
  };

  // The rows get one stable set of handlers that calls the latest ones, so a row renders
  // again only when its own look changes.
  const latest = useRef<RowHandlers | null>(null);
  useLayoutEffect(() => {
    latest.current = {
      onPress: (button) => {
        pressedButton.current = button;
      },
      onClick: onRowClick,
      onKey: onRowKey,
      onMenu: onRowMenu,
      onRename: finishRename,
    };
  });
  const rowHandlers = useMemo<RowHandlers>(
    () => ({
      onPress: (button) => latest.current?.onPress(button),
      onClick: (node, event) => latest.current?.onClick(node, event),
      onKey: (node, event) => latest.current?.onKey(node, event),
      onMenu: (node, event) => latest.current?.onMenu(node, event),
      onRename: (node, value) => latest.current?.onRename(node, value),
    }),
    [],
  );

  // ---- Drag and drop -------------------------------------------------------------------

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const draggedSet = useMemo(() => new Set(dragged), [dragged]);
  const [activeNode, setActiveNode] = useState<TreeNode | null>(null);

  const onDragStart = (event: DragStartEvent) => {
    const rel = String(event.active.id);
    setActiveNode((event.active.data.current as { node?: TreeNode } | undefined)?.node ?? null);
    setMenu(null);
    setDragged(draggedEntries(rel, selection.selected));
  };

  const onDragEnd = (event: DragEndEvent) => {
    const entries = dragged;
    setDragged([]);
    setActiveNode(null);
    const over = event.over;
    if (!over) return;
    const folder = (over.data.current as { folder?: string } | undefined)?.folder;
    // A disabled target never reaches here; the check stays so that a drop that would put
    // a folder inside itself can never be sent.
    if (folder === undefined || targetDisabled(folder, entries)) return;
    const movable = entries.filter((rel) => mayMove(rel, folder));
    if (movable.length === 0) return;
    const store = useVaultStore.getState();
    if (entries.length > 1) {
      setSelection(emptySelection);
      void store.moveEntries(entries, folder);
    } else if (entries[0] !== undefined) {
      void store.moveEntry(entries[0], folder);
    }
  };

  const { start, end } = windowOf(rows.length, scrollBlock * blockRows * rowHeight, viewHeight, blockRows);
  // Besides the window: the Tab stop, the row being renamed and the dragged row stay in the
  // page when scrolled away, so the keyboard focus, the name field and the drag survive.
  const kept = new Set([tabStop, renaming, activeNode?.rel ?? null]);
  const shownRows = rows.flatMap((row, index) =>
    (index >= start && index < end) || (row.type === 'entry' && kept.has(row.node.rel)) ? [{ row, index }] : [],
  );

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={underPointer}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
      onDragCancel={() => {
        setDragged([]);
      }}
    >
      <RootTarget enabled={dragged.length > 0 && rootTargetEnabled(dragged)}>
        <div
          ref={scroller}
          role="tree"
          aria-label={t('tree.aria')}
          aria-multiselectable="true"
          className="relative pb-2 outline-none"
          onClick={() => {
            setSelection(emptySelection);
          }}
        >
          {rows.length === 0 ? (
            <p className="px-3 py-2 text-[12.5px] text-muted">{t('tree.empty')}</p>
          ) : (
            <div style={{ height: rows.length * rowHeight, position: 'relative' }}>
              {shownRows.map(({ row, index }) => {
                const top = index * rowHeight;
                if (row.type === 'empty') {
                  return (
                    <div
                      key={`empty:${row.folder}`}
                      className="absolute right-0 left-0 flex items-center text-[12.5px] text-muted italic"
                      style={{ top, height: rowHeight, paddingLeft: 8 + 15 * row.depth + 22 }}
                    >
                      {t('common.empty')}
                    </div>
                  );
                }
                const rel = row.node.rel;
                return (
                  <TreeRow
                    key={rel}
                    row={row}
                    top={top}
                    open={row.node.kind === 'folder' && expanded.has(rel)}
                    selected={selection.selected.has(rel)}
                    shown={shown === rel}
                    tabStop={tabStop === rel}
                    renaming={renaming === rel}
                    faded={draggedSet.has(rel)}
                    dragging={dragged.length > 0}
                    dropDisabled={targetDisabled(targetFolder(row.node), dragged)}
                    project={projectRels.has(rel)}
                    handlers={rowHandlers}
                  />
                );
              })}
            </div>
          )}
        </div>
      </RootTarget>
      <DragOverlay dropAnimation={null}>
        {dragged.length > 0 && activeNode ? <DragLabel node={activeNode} count={dragged.length} /> : null}
      </DragOverlay>
      {menu && (
        <ContextMenu
          position={{ x: menu.x, y: menu.y }}
          items={menu.items}
          onClose={() => {
            setMenu(null);
          }}
        />
      )}
    </DndContext>
  );
}

/** The tree's background as the drop target for the notes root. */
function RootTarget({ enabled, children }: { enabled: boolean; children: React.ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: notesRootTarget, disabled: !enabled, data: { folder: '' } });
  return (
    <div ref={setNodeRef} className={`flex min-h-0 flex-1 flex-col ${isOver && enabled ? 'bg-hover/60' : ''}`}>
      {children}
    </div>
  );
}

function EntryIcon({ node, open }: { node: TreeNode; open: boolean }) {
  const Icon = node.kind === 'note' ? IconFileText : open ? IconFolderOpen : IconFolder;
  return <Icon size={15} stroke={1.7} className="shrink-0 opacity-70" aria-hidden />;
}

function DragLabel({ node, count }: { node: TreeNode; count: number }) {
  const t = useText();
  return (
    <div
      className="flex items-center gap-2 rounded-md border border-border bg-paper px-2 py-1 text-[13px] text-ink shadow-lg"
      style={{ width: 208 }}
    >
      <EntryIcon node={node} open={false} />
      <span className="min-w-0 flex-1 truncate">{node.name}</span>
      {count > 1 && <span className="shrink-0 text-[11.5px] text-muted">{t('tree.selectedCount', { count })}</span>}
    </div>
  );
}

interface TreeRowProps {
  row: Extract<Row, { type: 'entry' }>;
  top: number;
  open: boolean;
  selected: boolean;
  shown: boolean;
  tabStop: boolean;
  renaming: boolean;
  faded: boolean;
  /** A drag is under way: the row is a drop target. */
  dragging: boolean;
  dropDisabled: boolean;
  /** The folder is a project: its row offers its tasks. */
  project: boolean;
  handlers: RowHandlers;
}

const TreeRow = memo(function TreeRow(props: TreeRowProps) {
  const { row, top, open, selected, shown, tabStop, renaming, faded, dragging, dropDisabled, project, handlers } = props;
  const { node, depth } = row;
  const { setNodeRef, attributes, listeners } = useDraggable({ id: node.rel, data: { node }, disabled: renaming });
  const look = selected ? 'bg-ink text-paper' : shown ? 'bg-hover text-ink' : 'hover:bg-hover';
  return (
    <div
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-current={shown ? 'page' : undefined}
      aria-expanded={node.kind === 'folder' ? open : undefined}
      tabIndex={tabStop ? 0 : -1}
      data-rel={node.rel}
      data-kind={node.kind}
      className={`absolute right-0 left-0 mx-1 flex cursor-default items-center gap-1.5 rounded-md pr-2 text-[13px] outline-none select-none focus-visible:ring-2 focus-visible:ring-accent ${look}`}
      style={{ top, height: rowHeight, paddingLeft: 8 + 15 * depth, opacity: faded ? 0.4 : 1 }}
      onPointerDownCapture={(event) => {
        handlers.onPress(event.button);
      }}
      onClick={(event) => {
        handlers.onClick(node, event);
      }}
      onKeyDown={(event) => {
        handlers.onKey(node, event);
      }}
      onContextMenu={(event) => {
        handlers.onMenu(node, event);
      }}
    >
      {dragging && <DropArea rel={node.rel} folder={targetFolder(node)} disabled={dropDisabled} />}
      <EntryIcon node={node} open={open} />
      {renaming ? (
        <RenameField
          name={node.name}
          onDone={(value) => {
            handlers.onRename(node, value);
          }}
        />
      ) : (
        <span className={`min-w-0 flex-1 truncate ${node.kind === 'folder' ? 'font-medium' : ''}`}>{node.name}</span>
      )}
      <ReviewDot rel={node.rel} folder={node.kind === 'folder'} />
      {node.kind === 'note' && <AgentTouchMark rel={node.rel} />}
      {project && <ProjectTasksButton rel={node.rel} />}
    </div>
  );
});

function ProjectTasksButton({ rel }: { rel: string }) {
  const t = useText();
  return (
    <Tooltip label={t('projects.showTasks')}>
      <button
        type="button"
        data-project-tasks={rel}
        tabIndex={-1}
        className="flex h-5 w-5 shrink-0 items-center justify-center rounded opacity-60 hover:bg-hover hover:opacity-100"
        onPointerDown={(event) => {
          event.stopPropagation();
        }}
        onClick={(event) => {
          event.stopPropagation();
          useProjectsStore.getState().open(rel);
        }}
      >
        <IconChecklist size={14} aria-hidden />
      </button>
    </Tooltip>
  );
}

/** The row as a drop target, there only while a drag is under way so that rows scrolled
 *  into view cost nothing more the rest of the time. It draws the highlight under a drag. */
function DropArea({ rel, folder, disabled }: { rel: string; folder: string; disabled: boolean }) {
  const { setNodeRef, isOver } = useDroppable({ id: rel, data: { folder }, disabled });
  return (
    <div
      ref={setNodeRef}
      aria-hidden
      className={`pointer-events-none absolute inset-0 rounded-md ${isOver && !disabled ? 'bg-accent/15 ring-1 ring-accent ring-inset' : ''}`}
    />
  );
}

/** The name as a text field: Enter or leaving it commits once, Escape cancels (null). */
function RenameField({ name, onDone }: { name: string; onDone: (value: string | null) => void }) {
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return (
    <input
      ref={field}
      defaultValue={name}
      aria-label={name}
      data-rename=""
      className="min-w-0 flex-1 rounded border border-accent bg-paper px-1 text-[13px] text-ink outline-none"
      onClick={(event) => {
        event.stopPropagation();
      }}
      onPointerDown={(event) => {
        event.stopPropagation();
      }}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(event.currentTarget.value);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          finish(null);
        }
      }}
      onBlur={(event) => {
        finish(event.currentTarget.value);
      }}
    />
  );
}
