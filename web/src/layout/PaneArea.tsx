// The pane area: every open tab keeps its view mounted; without a split only the shown tab
// is visible under one header bar, with a split the panes stand side by side, each with its
// header, separated by handles that resize them. A press inside a pane that is not the
// shown one makes its tab the shown one first. A view stays mounted when its note is
// renamed or moved: it then shows the note under its new path.
import { lazy, Suspense, useRef, type PointerEvent } from 'react';

import { TaskCaptureContext, type CaptureTask } from '../editor/taskCapture';
import { useProjectsStore } from '../projects/projectsStore';
import { useVaultStore } from '../stores/vaultStore';
import { mountNames } from '../tabs/mounts';
import { useTabsStore } from '../tabs/tabsStore';
import { viewToTab, type Split, type Tab } from '../tabs/tabs';
import { EmptyState } from './EmptyState';
import { showTab } from './paneActions';
import { dragSeparator, isSplit, paneOffsets, paneSlots, type PaneSlot } from './paneLayout';
import { PaneHeader } from './PaneHeader';

// The editor's code is most of the page's; loaded on its own, it does not hold back the
// sidebar and the tree at start.
const NoteView = lazy(() => import('../note/NoteView'));
const TasksView = lazy(() => import('../projects/TasksView'));
const GraphView = lazy(() => import('../graph/GraphView'));
const LibraryView = lazy(() => import('../library/LibraryView'));

const minPaneWidth = 280;

// The selection toolbar's "Create task" hands its text to the tasks view's capture.
const captureTask: CaptureTask = (text, rel, position) => {
  void useProjectsStore.getState().capture(text, rel, position);
};

function ViewBody({ tab, active }: { tab: Tab; active: boolean }) {
  if (tab.kind === 'vault' || tab.kind === 'external') {
    return (
      <Suspense fallback={null}>
        <TaskCaptureContext.Provider value={captureTask}>
          <NoteView tab={tab} active={active} />
        </TaskCaptureContext.Provider>
      </Suspense>
    );
  }
  if (tab.kind === 'projects') {
    return (
      <Suspense fallback={null}>
        <TasksView active={active} />
      </Suspense>
    );
  }
  if (tab.kind === 'graph') {
    return (
      <Suspense fallback={null}>
        <GraphView active={active} />
      </Suspense>
    );
  }
  return (
    <Suspense fallback={null}>
      <LibraryView active={active} />
    </Suspense>
  );
}

function Separator({ split, index, area }: { split: Split; index: number; area: React.RefObject<HTMLDivElement | null> }) {
  const drag = useRef<{ x: number; sizes: number[]; width: number } | null>(null);
  const left = paneOffsets(split.sizes)[index + 1] ?? 0;
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { x: event.clientX, sizes: [...split.sizes], width: area.current?.clientWidth ?? window.innerWidth };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.width <= 0) return;
    const moved = (event.clientX - d.x) / d.width;
    useTabsStore.getState().setSplitSizes(dragSeparator(d.sizes, index, moved, minPaneWidth / d.width));
  };
  const end = () => {
    drag.current = null;
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      data-pane-separator={index}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      className="absolute top-0 z-10 h-full w-2 -translate-x-1/2 cursor-col-resize"
      style={{ left: `${String(left * 100)}%` }}
    />
  );
}

function SlotFrame({ slot, split }: { slot: PaneSlot; split: Split | null }) {
  const inSplit = split !== null && slot.pane !== null;
  const style = inSplit && slot.pane ? { left: `${String(slot.pane.left * 100)}%`, width: `${String(slot.pane.width * 100)}%` } : undefined;
  return (
    <div
      data-pane={slot.key}
      data-active={slot.active}
      hidden={!slot.visible}
      inert={!slot.visible}
      onPointerDownCapture={() => {
        if (slot.visible && !slot.active) showTab(slot.tab);
      }}
      className={`absolute inset-y-0 flex flex-col ${inSplit ? '' : 'inset-x-0'} ${
        inSplit && (slot.pane?.index ?? 0) > 0 ? 'border-l border-line-soft' : ''
      }`}
      style={style}
    >
      {inSplit && <PaneHeader tab={slot.tab} split shown={slot.active} />}
      <div className="min-h-0 flex-1 overflow-hidden">
        <ViewBody tab={slot.tab} active={slot.active} />
      </div>
    </div>
  );
}

export function PaneArea() {
  const tabs = useTabsStore((s) => s.tabs);
  const mounts = useTabsStore((s) => s.mounts);
  const rawSplit = useTabsStore((s) => s.split);
  const view = useVaultStore((s) => s.view);
  const area = useRef<HTMLDivElement>(null);
  const split = isSplit(rawSplit) ? rawSplit : null;
  const slots = paneSlots(tabs, split, view);
  const shownTab = view ? viewToTab(view) : null;
  // Views are keyed by their tabs' mount names, not by path: a renamed or moved note keeps
  // its view, editor and all.
  const names = mountNames(slots.map((slot) => slot.key), mounts);

  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col bg-bg">
      {!split && view && <PaneHeader tab={shownTab} split={false} shown />}
      <div ref={area} data-pane-area className="relative min-h-0 flex-1">
        {slots.map((slot, i) => (
          <SlotFrame key={names[i]} slot={slot} split={split} />
        ))}
        {split && split.panes.slice(1).map((_, i) => <Separator key={i} split={split} index={i} area={area} />)}
        {!view && !split && <EmptyState />}
      </div>
    </div>
  );
}
