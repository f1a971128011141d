// The pane area: every open tab keeps its view mounted; without a split only the shown tab
// is visible under one header bar, with a split the panes stand side by side, each with its
// header, separated by handles that resize them. A press inside a pane that is not the
// shown one makes its tab the shown one first. A view stays mounted when its note is
// renamed or moved: it then shows the note under its new path.
import { lazy, Suspense, useEffect, useRef, useState, type ComponentType, type PointerEvent } from 'react';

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
// sidebar and the tree at start. It is fetched once the pane area has painted, so that the
// first note opened, a new one above all, does not wait for it: a new note's title takes
// the focus, and the keys, in the frame its tab shows. The tasks view's code, much smaller,
// is fetched beside it, so that the first opening of the tasks tab does not wait for it.
// Once loaded, a view is made in the same render as its tab, without a suspended first
// try: React retries a suspended view in pieces that every change of the stores starts
// over, and a large vault's stores change often while a note is being made.
/** A view's code fetched at most once: `load` starts (or joins) the fetch, `loaded()` is the
 *  component once it has arrived (null before), `Lazy` the suspending stand-in until then. */
function prefetchable<P extends object>(fetch: () => Promise<{ default: ComponentType<P> }>) {
  let code: Promise<{ default: ComponentType<P> }> | null = null;
  let component: ComponentType<P> | null = null;
  const load = () =>
    (code ??= fetch().then((module) => {
      component = module.default;
      return module;
    }));
  return { load, loaded: () => component, Lazy: lazy(load) };
}
const noteViewCode = prefetchable(() => import('../note/NoteView'));
const tasksViewCode = prefetchable(() => import('../projects/TasksView'));
// The graph's and the library's code, fetched after the editor's: a view that suspends on
// its first opening is shown only some 300 ms after its code arrives (React spaces out the
// reveals of suspended content).
const graphViewCode = prefetchable(() => import('../graph/GraphView'));
const libraryViewCode = prefetchable(() => import('../library/LibraryView'));

const minPaneWidth = 280;

// The selection toolbar's "Create task" hands its text to the tasks view's capture.
const captureTask: CaptureTask = (text, rel, position) => {
  void useProjectsStore.getState().capture(text, rel, position);
};

function ViewBody({ tab, active }: { tab: Tab; active: boolean }) {
  // Chosen once: a view that changed its kind of component would be made again, editor and all.
  const [View] = useState(() => noteViewCode.loaded() ?? noteViewCode.Lazy);
  const [Tasks] = useState(() => tasksViewCode.loaded() ?? tasksViewCode.Lazy);
  const [Graph] = useState(() => graphViewCode.loaded() ?? graphViewCode.Lazy);
  const [Library] = useState(() => libraryViewCode.loaded() ?? libraryViewCode.Lazy);
  if (tab.kind === 'vault' || tab.kind === 'external') {
    return (
      <Suspense fallback={null}>
        <TaskCaptureContext.Provider value={captureTask}>
          <View tab={tab} active={active} />
        </TaskCaptureContext.Provider>
      </Suspense>
    );
  }
  if (tab.kind === 'projects') {
    return (
      <Suspense fallback={null}>
        <Tasks active={active} />
      </Suspense>
    );
  }
  if (tab.kind === 'graph') {
    return (
      <Suspense fallback={null}>
        <Graph active={active} />
      </Suspense>
    );
  }
  return (
    <Suspense fallback={null}>
      <Library active={active} />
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
  useEffect(() => {
    // After the frame that shows the window: a timer set from a frame callback runs past it.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        void noteViewCode
          .load()
          .finally(() => Promise.all([graphViewCode.load(), libraryViewCode.load()]))
          .catch(() => undefined);
        void tasksViewCode.load().catch(() => undefined);
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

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
