// The library view: one folder of the vault at a time as a shelf of cards (sub-folders as
// folder cards, notes as paper cards with their previews) under a breadcrumb; the shelf
// (LibraryShelf) scrolls and renders the rows near the visible area on its own. Menus,
// renaming and the move-to dialog go through the vault store; entries can be dragged onto
// folder cards and crumbs, and resting over a folder card opens it while the drag goes on.
import {
  DndContext,
  DragOverlay,
  MeasuringStrategy,
  PointerSensor,
  pointerWithin,
  useDroppable,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
  type Modifier,
} from '@dnd-kit/core';
import { IconChevronRight, IconFilePlus, IconFolderPlus } from '@tabler/icons-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { api, type TreeNode } from '../api';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { showError } from '../components/toast';
import { useLibraryDirStore } from '../stores/libraryDirStore';
import { displayOrder, mayMove, useVaultStore } from '../stores/vaultStore';
import { openNoteAside } from '../tabs/actions';
import { useText } from '../text';
import { newFolderName } from '../tree/platform';
import { cardShadowBorderImage } from './cardShadow';
import { DragLabel, type CardActions } from './LibraryCards';
import { coverNotes, folderEntries } from './libraryModel';
import { LibraryShelf } from './LibraryShelf';
import { MoveDialog } from './MoveDialog';

const hereTarget = 'library:here';
const springMs = 700;
const headerHeight = 44;

/** The pointer's target; any other target before the grid area itself. */
const underPointer: CollisionDetection = (args) => {
  const hits = pointerWithin(args);
  const others = hits.filter((hit) => hit.id !== hereTarget);
  return others.length > 0 ? others : hits;
};

/** The floating label's top-left corner 10 px right of and below the pointer. */
const besidePointer: Modifier = ({ activatorEvent, draggingNodeRect, transform }) => {
  if (!activatorEvent || !draggingNodeRect || !('clientX' in activatorEvent)) return transform;
  const start = activatorEvent as PointerEvent;
  return { ...transform, x: transform.x + start.clientX - draggingNodeRect.left + 10, y: transform.y + start.clientY - draggingNodeRect.top + 10 };
};

// The grid changes under a drag when a folder springs open: its targets are measured anew
// all along the drag. Outside a drag nothing is measured, so that scrolling, which mounts
// folder cards and their targets, reads no sizes.
const measuringWhileDragging = { droppable: { strategy: MeasuringStrategy.Always } };

interface MenuState {
  rel: string;
  x: number;
  y: number;
  items: ContextMenuItem[];
}

function openNote(rel: string): void {
  const store = useVaultStore.getState();
  store.expandTo(rel);
  store.setView({ type: 'note', note: { kind: 'vault', rel } });
}

export default function LibraryView({ active }: { active: boolean }) {
  const t = useText();
  const tree = useVaultStore((s) => s.tree);
  const sort = useVaultStore((s) => s.treeSort);
  const name = useVaultStore((s) => s.name);
  const root = useVaultStore((s) => s.root);
  const pinned = useVaultStore((s) => s.pinned);
  const dir = useLibraryDirStore((s) => s.dir);
  const setDir = useCallback((rel: string) => {
    useLibraryDirStore.getState().setDir(rel);
  }, []);

  const raw = useMemo(() => folderEntries(tree, dir), [tree, dir]);
  // A folder that is gone sends the view back to the notes root.
  useEffect(() => {
    if (raw === null) setDir('');
  }, [raw, setDir]);
  const entries = useMemo(() => displayOrder(raw ?? [], sort), [raw, sort]);
  // Each folder's covers, worked out once per listing, so that a card keeps the same array
  // while the view scrolls.
  const covers = useMemo(() => new Map(entries.filter((n) => n.kind === 'folder').map((n) => [n.rel, coverNotes(n, sort)])), [entries, sort]);

  // The cards' shadow, drawn once for all of them.
  const [cardShadow] = useState(cardShadowBorderImage);

  const scroller = useRef<HTMLDivElement>(null);

  // ---- Menus, renaming, moving ----
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [moving, setMoving] = useState<string[] | null>(null);

  const showFolder = useCallback(
    (rel: string) => {
      setDir(rel);
      scroller.current?.scrollTo({ top: 0 });
    },
    [setDir],
  );

  const menuItems = useCallback(
    (node: TreeNode): ContextMenuItem[] => {
      const store = useVaultStore.getState();
      const items: ContextMenuItem[] = [
        {
          label: t('library.open'),
          onSelect: () => {
            if (node.kind === 'folder') showFolder(node.rel);
            else openNote(node.rel);
          },
        },
      ];
      if (node.kind === 'folder') {
        items.push({
          label: t('library.newNoteHere'),
          onSelect: () => {
            void store.createNote(node.rel);
          },
        });
      } else {
        items.push(
          {
            label: t('split.openAside'),
            onSelect: () => {
              openNoteAside(node.rel);
            },
          },
          {
            label: t(store.pinned.includes(node.rel) ? 'pinned.remove' : 'pinned.add'),
            onSelect: () => {
              void store.togglePin(node.rel);
            },
          },
        );
      }
      items.push(
        {
          label: t('tree.rename'),
          onSelect: () => {
            setRenaming(node.rel);
          },
        },
        {
          label: t('library.moveTo'),
          onSelect: () => {
            setMoving([node.rel]);
          },
        },
        {
          label: t('tree.revealInFinder'),
          onSelect: () => {
            api.revealEntry(node.rel).catch(showError);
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
    },
    [t, showFolder],
  );

  const actions = useMemo<CardActions>(
    () => ({
      open: (node) => {
        if (node.kind === 'folder') showFolder(node.rel);
        else openNote(node.rel);
      },
      menu: (node, at) => {
        setMenu({ rel: node.rel, ...at, items: menuItems(node) });
      },
      rename: (node, value) => {
        setRenaming(null);
        const next = value.trim();
        if (next !== '' && next !== node.name) void useVaultStore.getState().renameEntry(node.rel, next);
      },
      newNoteIn: (folder) => {
        void useVaultStore.getState().createNote(folder);
      },
    }),
    [menuItems, showFolder],
  );

  // ---- Drag and drop ----
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const [dragged, setDragged] = useState<TreeNode | null>(null);
  const dragFrom = useRef('');
  const spring = useRef<{ target: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const clearSpring = () => {
    if (spring.current) clearTimeout(spring.current.timer);
    spring.current = null;
  };
  useEffect(() => clearSpring, []);

  const onDragStart = (event: DragStartEvent) => {
    setMenu(null);
    dragFrom.current = dir;
    setDragged((event.active.data.current as { node?: TreeNode } | undefined)?.node ?? null);
  };
  const onDragOver = (event: DragOverEvent) => {
    const id = event.over ? String(event.over.id) : '';
    if (spring.current?.target === id) return;
    clearSpring();
    if (!id.startsWith('into:')) return;
    const folder = id.slice('into:'.length);
    spring.current = {
      target: id,
      timer: setTimeout(() => {
        spring.current = null;
        showFolder(folder);
      }, springMs),
    };
  };
  const onDragEnd = (event: DragEndEvent) => {
    clearSpring();
    const node = dragged;
    setDragged(null);
    const folder = (event.over?.data.current as { folder?: string } | undefined)?.folder;
    if (!node || folder === undefined || !mayMove(node.rel, folder)) return;
    void useVaultStore.getState().moveEntry(node.rel, folder);
  };
  const onDragCancel = () => {
    clearSpring();
    setDragged(null);
    showFolder(dragFrom.current);
  };
  const canDrop = (folder: string) => dragged !== null && mayMove(dragged.rel, folder);

  const crumbs = dir === '' ? [] : dir.split('/').map((part, i, all) => ({ name: part, rel: all.slice(0, i + 1).join('/') }));

  return (
    <DndContext sensors={sensors} measuring={dragged ? measuringWhileDragging : undefined} collisionDetection={underPointer} onDragStart={onDragStart} onDragOver={onDragOver} onDragEnd={onDragEnd} onDragCancel={onDragCancel}>
      <div
        data-view="library"
        data-card-shadow={cardShadow !== null ? '' : undefined}
        className="library-grid flex h-full flex-col bg-bg"
        style={cardShadow !== null ? ({ '--lib-card-shadow': cardShadow } as React.CSSProperties) : undefined}
      >
        <header className="flex shrink-0 items-center gap-2 border-b border-line-soft px-6" style={{ height: headerHeight }}>
          <nav aria-label={t('library.title')} className="flex min-w-0 flex-1 items-center gap-1 text-[13px]">
            <Crumb rel="" label={name || t('library.title')} current={crumbs.length === 0} enabled={canDrop('')} onOpen={showFolder} />
            {crumbs.map((crumb, i) => (
              <span key={crumb.rel} className="flex min-w-0 items-center gap-1">
                <IconChevronRight size={13} className="shrink-0 text-faint" aria-hidden />
                <Crumb rel={crumb.rel} label={crumb.name} current={i === crumbs.length - 1} enabled={canDrop(crumb.rel)} onOpen={showFolder} />
              </span>
            ))}
          </nav>
          <button
            type="button"
            onClick={() => {
              void useVaultStore.getState().createNote(dir);
            }}
            className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-hover hover:text-ink"
          >
            <IconFilePlus size={15} aria-hidden />
            {t('common.newNote')}
          </button>
          <button
            type="button"
            onClick={() => {
              void useVaultStore
                .getState()
                .createFolder(dir, newFolderName)
                .then((rel) => {
                  if (rel !== null) setRenaming(rel);
                });
            }}
            className="flex h-7 items-center gap-1.5 rounded-md px-2 text-[12.5px] text-muted hover:bg-hover hover:text-ink"
          >
            <IconFolderPlus size={15} aria-hidden />
            {t('common.newFolder')}
          </button>
        </header>
        <HereArea folder={dir} enabled={canDrop(dir)}>
          <LibraryShelf
            folder={dir}
            scroller={scroller}
            entries={entries}
            covers={covers}
            active={active}
            vaultRoot={root}
            pinned={pinned}
            renaming={renaming}
            menuRel={menu?.rel ?? null}
            dragged={dragged}
            actions={actions}
          />
        </HereArea>
      </div>
      <DragOverlay dropAnimation={null} modifiers={[besidePointer]}>
        {dragged ? <DragLabel node={dragged} /> : null}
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
      <MoveDialog
        entries={moving}
        onClose={() => {
          setMoving(null);
        }}
      />
    </DndContext>
  );
}

function Crumb({ rel, label, current, enabled, onOpen }: { rel: string; label: string; current: boolean; enabled: boolean; onOpen: (rel: string) => void }) {
  const { setNodeRef, isOver } = useDroppable({ id: `crumb:${rel}`, data: { folder: rel }, disabled: !enabled });
  return (
    <button
      ref={setNodeRef}
      type="button"
      data-crumb={rel}
      aria-current={current ? 'page' : undefined}
      onClick={() => {
        onOpen(rel);
      }}
      className={`truncate rounded-md px-1.5 py-0.5 ${current ? 'font-semibold text-ink' : 'text-muted hover:text-ink'} ${isOver && enabled ? 'bg-accent/15 ring-1 ring-accent' : ''}`}
    >
      {label}
    </button>
  );
}

/** The grid area as the drop target for the folder shown. */
function HereArea({ folder, enabled, children }: { folder: string; enabled: boolean; children: React.ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: hereTarget, data: { folder }, disabled: !enabled });
  return (
    <div ref={setNodeRef} data-library-here="" className={`min-h-0 flex-1 ${isOver && enabled ? 'bg-hover/40' : ''}`}>
      {children}
    </div>
  );
}
