// The window-level tab actions of the main window: the tabs store's operations followed by
// the change of the shown view in the vault store (closing the shown tab shows a
// neighbour, back and forward show the stepped-to tab, pane focus moves the caret).

import { useVaultStore } from '../stores/vaultStore';
import { neighbourPane, paneIndex, sameTab, tabAfterClose, tabKey, tabToView, viewToTab, type Direction, type Tab } from './tabs';
import { useTabsStore } from './tabsStore';

function shownTab(): Tab | null {
  const view = useVaultStore.getState().view;
  return view ? viewToTab(view) : null;
}

function show(tab: Tab | null, record = true): void {
  useVaultStore.getState().setView(tab ? tabToView(tab) : null, { record });
}

export function closeTab(tab: Tab): void {
  const { tabs, split, close } = useTabsStore.getState();
  const wasShown = sameTab(shownTab(), tab);
  const next = wasShown ? tabAfterClose(tabs, split, tab) : null;
  close(tab);
  if (wasShown) show(next);
}

export function closeShownTab(): void {
  const shown = shownTab();
  if (shown) closeTab(shown);
}

/** Closes the tabs to the left of `tab`, to its right, or all others; `tab` is shown when the shown one goes. */
export function closeTabsBeside(tab: Tab, which: 'left' | 'right' | 'others'): void {
  const { tabs, closeMany } = useTabsStore.getState();
  const at = tabs.findIndex((open) => sameTab(open, tab));
  if (at < 0) return;
  const closing = tabs.filter((_, i) => (which === 'left' ? i < at : which === 'right' ? i > at : i !== at));
  if (closing.length === 0) return;
  const shownGoes = closing.some((closed) => sameTab(closed, shownTab()));
  closeMany(closing);
  if (shownGoes) show(tab);
}

/** Closes the tab's pane and shows the neighbouring pane: the one before, or the second. */
export function closePane(tab: Tab): void {
  const { split, closePane: close } = useTabsStore.getState();
  const at = paneIndex(split, tab);
  if (!split || at < 0) return;
  const next = neighbourPane(split, at);
  close(tab);
  if (next) show(next);
}

export function closeSplit(tab: Tab | null = shownTab()): void {
  useTabsStore.getState().closeSplit(tab);
}

/** Opens `tab` beside the shown view; when that makes no split, shows it instead. */
export function openTabAside(tab: Tab): void {
  if (tab.kind === 'vault') useVaultStore.getState().expandTo(tab.rel);
  const current = shownTab();
  if (current) useTabsStore.getState().openAside(current, tab);
  if (!useTabsStore.getState().split) show(tab);
}

export function openNoteAside(rel: string): void {
  openTabAside({ kind: 'vault', rel });
}

function go(direction: Direction): void {
  const next = useTabsStore.getState().step(direction, shownTab());
  if (next) show(next, false);
}

export function goBack(): void {
  go('back');
}

export function goForward(): void {
  go('forward');
}

function focusEditorOf(tab: Tab): void {
  const run = () => {
    const pane = document.querySelector(`[data-pane="${CSS.escape(tabKey(tab))}"]`);
    const editor = pane?.querySelector<HTMLElement>('[contenteditable="true"]');
    editor?.focus();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(run);
}

/** Shows pane `n` (0 for the first pane) and puts the caret in its editor. */
export function focusPane(n: number): void {
  const tab = useTabsStore.getState().split?.panes[n];
  if (!tab) return;
  show(tab);
  focusEditorOf(tab);
}

/** Focuses the pane after the one showing the view (the first when it has none), cycling. */
export function focusNextPane(): void {
  const split = useTabsStore.getState().split;
  if (!split) return;
  const at = paneIndex(split, shownTab());
  focusPane((at + 1) % split.panes.length);
}
