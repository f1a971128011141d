// The strip of open tabs above the panes: one row that scrolls sideways, a sliding fill
// under the shown tab, keyboard movement between tabs, middle click to close and a
// context menu with the close and split actions.

import { IconBooks, IconChecklist, IconTopologyStar3, IconX } from '@tabler/icons-react';
import { motion, useReducedMotion } from 'motion/react';
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';

import { AgentTouchMark } from '../activity/AgentTouchMark';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { Tooltip } from '../components/Tooltip';
import { useVaultStore } from '../stores/vaultStore';
import { useText } from '../text';
import { closeSplit, closeTab, closeTabsBeside, openTabAside } from './actions';
import { isNoteTab, noteTitle, sameTab, tabKey, tabToView, viewToTab, type Tab } from './tabs';
import { useTabsStore } from './tabsStore';

/** The spring of the shown tab's sliding fill. */
const fillSpring = { type: 'spring', stiffness: 360, damping: 32, mass: 0.6 } as const;
const lineHeightPx = 16;

/** How far a wheel movement scrolls the strip sideways, in pixels, or 0 to leave it alone. */
export function wheelToSideways(
  event: { deltaX: number; deltaY: number; deltaMode: number },
  stripWidth: number,
): number {
  if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return 0;
  const unit = event.deltaMode === 1 ? lineHeightPx : event.deltaMode === 2 ? stripWidth : 1;
  return event.deltaY * unit;
}

function ViewIcon({ tab }: { tab: Tab }) {
  const props = { size: 14, stroke: 1.75, 'aria-hidden': true, className: 'shrink-0' } as const;
  switch (tab.kind) {
    case 'graph':
      return <IconTopologyStar3 {...props} />;
    case 'projects':
      return <IconChecklist {...props} />;
    case 'library':
      return <IconBooks {...props} />;
    default:
      return null;
  }
}

export interface TabStripProps {
  /** The agent touch mark drawn after a vault note's title, when the layout has one. */
  mark?: (tab: Tab) => ReactNode;
}

/** A note tab shows the agent that reads or changes its note right now. */
const touchMark = (tab: Tab): ReactNode => (tab.kind === 'vault' ? <AgentTouchMark rel={tab.rel} /> : null);

export function TabStrip({ mark = touchMark }: TabStripProps) {
  const t = useText();
  const tabs = useTabsStore((s) => s.tabs);
  const split = useTabsStore((s) => s.split);
  const view = useVaultStore((s) => s.view);
  const setView = useVaultStore((s) => s.setView);
  const reduceMotion = useReducedMotion();
  const strip = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ tab: Tab; x: number; y: number } | null>(null);

  const hasTabs = tabs.length > 0;
  const shown = view ? viewToTab(view) : null;
  const shownKey = shown ? tabKey(shown) : null;
  const focusable = tabs.some((tab) => tabKey(tab) === shownKey) ? shownKey : tabs[0] ? tabKey(tabs[0]) : null;

  const titleOf = (tab: Tab): string => {
    switch (tab.kind) {
      case 'graph':
        return t('graph.title');
      case 'projects':
        return t('tasks.title');
      case 'library':
        return t('library.title');
      default:
        return noteTitle(tab);
    }
  };
  const hoverOf = (tab: Tab): string =>
    tab.kind === 'vault' ? tab.rel : tab.kind === 'external' ? tab.path : titleOf(tab);

  // Scroll just enough to bring the shown tab into view.
  useEffect(() => {
    const element = strip.current;
    if (!element || shownKey === null) return;
    const item = element.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(shownKey)}"]`);
    if (!item) return;
    const left = item.offsetLeft;
    const right = left + item.offsetWidth;
    if (left < element.scrollLeft) element.scrollTo({ left, behavior: 'smooth' });
    else if (right > element.scrollLeft + element.clientWidth) {
      element.scrollTo({ left: right - element.clientWidth, behavior: 'smooth' });
    }
  }, [shownKey, tabs.length]);

  // The wheel listener must be able to cancel the page's own scrolling, which React's
  // passive wheel handlers cannot.
  useEffect(() => {
    const element = strip.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (element.scrollWidth <= element.clientWidth) return;
      const by = wheelToSideways(event, element.clientWidth);
      if (by === 0) return;
      event.preventDefault();
      element.scrollLeft += by;
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      element.removeEventListener('wheel', onWheel);
    };
  }, [hasTabs]);

  if (tabs.length === 0) return null;

  const showTab = (tab: Tab) => {
    if (!sameTab(tab, shown)) setView(tabToView(tab));
  };

  const moveTo = (index: number) => {
    const tab = tabs[(index + tabs.length) % tabs.length];
    if (!tab) return;
    showTab(tab);
    strip.current?.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(tabKey(tab))}"]`)?.focus();
  };

  const onKeyDown = (event: KeyboardEvent, index: number, tab: Tab) => {
    switch (event.key) {
      case 'Enter':
      case ' ':
        showTab(tab);
        break;
      case 'ArrowLeft':
        moveTo(index - 1);
        break;
      case 'ArrowRight':
        moveTo(index + 1);
        break;
      case 'Home':
        moveTo(0);
        break;
      case 'End':
        moveTo(tabs.length - 1);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const menuItems = (tab: Tab): ContextMenuItem[] => {
    const at = tabs.findIndex((open) => sameTab(open, tab));
    const items: ContextMenuItem[] = [];
    if (isNoteTab(tab) && !sameTab(tab, shown)) {
      items.push({ label: t('split.openAside'), onSelect: () => { openTabAside(tab); } });
    }
    if (split) items.push({ label: t('split.close'), onSelect: () => { closeSplit(); } });
    items.push({ label: t('editor.closeTabMenu'), onSelect: () => { closeTab(tab); } });
    if (tabs.length > 1) {
      items.push({ label: t('editor.closeOtherTabs'), onSelect: () => { closeTabsBeside(tab, 'others'); } });
    }
    if (at > 0) items.push({ label: t('editor.closeTabsToLeft'), onSelect: () => { closeTabsBeside(tab, 'left'); } });
    if (at < tabs.length - 1) {
      items.push({ label: t('editor.closeTabsToRight'), onSelect: () => { closeTabsBeside(tab, 'right'); } });
    }
    return items;
  };

  return (
    <>
      <div
        ref={strip}
        role="tablist"
        className="relative flex min-w-0 items-center gap-0.5 overflow-x-auto [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
      >
        {tabs.map((tab, index) => {
          const key = tabKey(tab);
          const active = key === shownKey;
          const title = titleOf(tab);
          return (
            <div
              key={key}
              data-tab-key={key}
              role="tab"
              aria-selected={active}
              tabIndex={key === focusable ? 0 : -1}
              className={`group relative isolate flex h-7 max-w-[180px] shrink-0 cursor-default items-center gap-1.5 rounded-md pr-1 pl-2.5 text-[13px] outline-none select-none focus-visible:ring-2 focus-visible:ring-current/30 ${active ? 'opacity-100' : 'opacity-65 hover:opacity-100'}`}
              onClick={() => { showTab(tab); }}
              onMouseDown={(event: MouseEvent) => {
                // No autoscroll on a middle press: it closes the tab instead.
                if (event.button === 1) event.preventDefault();
              }}
              onAuxClick={(event: MouseEvent) => {
                if (event.button !== 1) return;
                event.preventDefault();
                closeTab(tab);
              }}
              onKeyDown={(event) => { onKeyDown(event, index, tab); }}
              onContextMenu={(event: MouseEvent) => {
                event.preventDefault();
                setMenu({ tab, x: event.clientX, y: event.clientY });
              }}
            >
              {active && (
                <motion.div
                  layoutId="tab-strip-fill"
                  className="absolute inset-0 -z-10 rounded-md bg-current/8"
                  transition={reduceMotion ? { duration: 0 } : fillSpring}
                />
              )}
              <ViewIcon tab={tab} />
              <span className="min-w-0 truncate">
                {/* Named by its own title, so the tooltip's path does not become the tab's name. */}
                <Tooltip label={hoverOf(tab)}>
                  <span aria-label={title}>{title}</span>
                </Tooltip>
              </span>
              {tab.kind === 'vault' && mark(tab)}
              <Tooltip label={t('editor.closeTab')}>
                <button
                  type="button"
                  tabIndex={-1}
                  aria-label={t('editor.closeNote', { title })}
                  className={`grid size-5 shrink-0 place-items-center rounded hover:bg-current/10 ${active ? 'visible' : 'invisible group-hover:visible'}`}
                  onClick={(event: MouseEvent) => {
                    event.stopPropagation();
                    closeTab(tab);
                  }}
                >
                  <IconX size={12} stroke={2} aria-hidden />
                </button>
              </Tooltip>
            </div>
          );
        })}
      </div>
      {menu && (
        <ContextMenu
          position={{ x: menu.x, y: menu.y }}
          items={menuItems(menu.tab)}
          onClose={() => { setMenu(null); }}
        />
      )}
    </>
  );
}

