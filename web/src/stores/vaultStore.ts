// Stand-in of the vault store: the members the tabs and the session restore use. `setView`
// does what the real store does for the tabs: follow the focus and add the tab.
import { create } from 'zustand';

import type { TreeNode } from '../api';
import { type View, viewToTab } from '../tabs/tabs';
import { useTabsStore } from '../tabs/tabsStore';

export type TreeSort = 'name' | 'modified';

export interface VaultState {
  status: 'loading' | 'welcome' | 'ready';
  root: string;
  name: string;
  tree: TreeNode[];
  treeSort: TreeSort;
  expanded: Set<string>;
  view: View | null;
  setView: (view: View | null, options?: { record?: boolean }) => void;
  expandTo: (rel: string) => void;
  setTreeSort: (sort: TreeSort) => void;
}

export const useVaultStore = create<VaultState>()((set, get) => ({
  status: 'loading',
  root: '',
  name: '',
  tree: [],
  treeSort: 'name',
  expanded: new Set(),
  view: null,
  setView: (view, options) => {
    const previous = get().view;
    set({ view });
    const tabs = useTabsStore.getState();
    const to = view ? viewToTab(view) : null;
    tabs.followFocus(previous ? viewToTab(previous) : null, to, options?.record ?? true);
    if (to) tabs.open(to);
  },
  expandTo: (rel) => {
    const parts = rel.split('/');
    const expanded = new Set(get().expanded);
    for (let i = 1; i < parts.length; i++) expanded.add(parts.slice(0, i).join('/'));
    set({ expanded });
  },
  setTreeSort: (treeSort) => {
    set({ treeSort });
  },
}));
