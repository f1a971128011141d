// Stand-in of the tabs store: the open tabs, a split set from outside, and steps that go
// nowhere.
import { create } from 'zustand';

import { tabKey, type History, type NoteTab, type Split, type Tab } from './tabs';

export interface TabsState {
  tabs: Tab[];
  split: Split | null;
  solo: History;
  open: (tab: Tab) => void;
  openAside: (current: Tab | null, tab: Tab) => void;
  closePane: (tab: Tab) => void;
  closeSplit: (tab: Tab | null) => void;
  swapPane: (tab: Tab) => void;
  step: (direction: 'back' | 'forward', tab: Tab | null) => Tab | null;
  setSplitSizes: (sizes: number[]) => void;
  followFocus: (from: Tab | null, to: Tab | null, record?: boolean) => void;
  close: (tab: Tab) => void;
  requestReveal: (tab: Tab, text: string) => void;
  clear: () => void;
}

export const useTabsStore = create<TabsState>()((set, get) => ({
  tabs: [],
  split: null,
  solo: { entries: [], index: -1 },
  open: (tab) => {
    if (!get().tabs.some((t) => tabKey(t) === tabKey(tab))) set({ tabs: [...get().tabs, tab] });
  },
  openAside: (current, tab) => {
    if (!current || (current.kind !== 'vault' && current.kind !== 'external')) return;
    if (tab.kind !== 'vault' && tab.kind !== 'external') return;
    const panes: NoteTab[] = [current, tab];
    set({ split: { panes, sizes: [0.5, 0.5], histories: panes.map((p) => ({ entries: [p], index: 0 })) } });
    get().open(tab);
  },
  closePane: () => {
    set({ split: null });
  },
  closeSplit: () => {
    set({ split: null });
  },
  swapPane: () => {},
  step: () => null,
  setSplitSizes: (sizes) => {
    const split = get().split;
    if (split && sizes.length === split.panes.length) set({ split: { ...split, sizes } });
  },
  followFocus: () => {},
  close: (tab) => {
    set({ tabs: get().tabs.filter((t) => tabKey(t) !== tabKey(tab)) });
  },
  requestReveal: () => {},
  clear: () => {
    set({ tabs: [], split: null, solo: { entries: [], index: -1 } });
  },
}));
