// The frame's window-level pane actions, built on the tabs store and the vault store:
// stepping a pane's history, closing a pane, focusing a pane, and whether a step is
// possible (which enables the header's back and forward buttons).
import { useTabsStore } from '../tabs/tabsStore';
import { tabKey, tabToView, viewToTab, type History, type Split, type Tab } from '../tabs/tabs';
import { useVaultStore } from '../stores/vaultStore';

export type Direction = 'back' | 'forward';

function shownTab(): Tab | null {
  const view = useVaultStore.getState().view;
  return view ? viewToTab(view) : null;
}

/** The history a step from this tab walks: its pane's, or the solo history without a split. */
export function historyOf(split: Split | null, solo: History, tab: Tab | null): History | null {
  if (!split) return solo;
  if (!tab) return null;
  const index = split.panes.findIndex((p) => tabKey(p) === tabKey(tab));
  return index < 0 ? null : (split.histories[index] ?? null);
}

/** Whether back or forward from this tab lands somewhere: an earlier or later entry that no
 *  other pane shows. */
export function canStep(split: Split | null, solo: History, tab: Tab | null, direction: Direction): boolean {
  const history = historyOf(split, solo, tab);
  if (!history || history.index < 0) return false;
  const elsewhere = new Set(
    (split?.panes ?? []).filter((p) => !tab || tabKey(p) !== tabKey(tab)).map((p) => tabKey(p)),
  );
  const entries = history.entries;
  if (direction === 'back') {
    for (let i = history.index - 1; i >= 0; i--) {
      const entry = entries[i];
      if (entry && !elsewhere.has(tabKey(entry))) return true;
    }
    return false;
  }
  for (let i = history.index + 1; i < entries.length; i++) {
    const entry = entries[i];
    if (entry && !elsewhere.has(tabKey(entry))) return true;
  }
  return false;
}

/** Back or forward in the history of the pane showing this tab (the shown one by default). */
export function stepPane(direction: Direction, tab: Tab | null = shownTab()): void {
  const next = useTabsStore.getState().step(direction, tab);
  if (next) useVaultStore.getState().setView(tabToView(next), { record: false });
}

export function showTab(tab: Tab): void {
  const view = useVaultStore.getState().view;
  if (view && tabKey(viewToTab(view)) === tabKey(tab)) return;
  useVaultStore.getState().setView(tabToView(tab));
}

/** Closes a pane and shows its neighbour: the one before it, or the second when the first
 *  was closed. */
export function closePane(tab: Tab): void {
  const split = useTabsStore.getState().split;
  if (!split) return;
  const index = split.panes.findIndex((p) => tabKey(p) === tabKey(tab));
  if (index < 0) return;
  const neighbour = index === 0 ? split.panes[1] : split.panes[index - 1];
  useTabsStore.getState().closePane(tab);
  if (neighbour) showTab(neighbour);
}

/** Shows pane n (from 0) and gives its editor the focus on the next frame. */
export function focusPane(n: number): void {
  const tab = useTabsStore.getState().split?.panes[n];
  if (!tab) return;
  showTab(tab);
  const key = tabKey(tab);
  requestAnimationFrame(() => {
    const pane = [...document.querySelectorAll<HTMLElement>('[data-pane]')].find((el) => el.dataset.pane === key);
    pane?.querySelector<HTMLElement>('[contenteditable="true"], textarea')?.focus();
  });
}

/** Shows the pane after the one showing the current view, cycling. */
export function focusNextPane(): void {
  const split = useTabsStore.getState().split;
  if (!split) return;
  const shown = shownTab();
  const at = shown ? split.panes.findIndex((p) => tabKey(p) === tabKey(shown)) : -1;
  focusPane(at < 0 ? 0 : (at + 1) % split.panes.length);
}
