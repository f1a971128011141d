// The tabs store of the main window: the open tabs in strip order, the panes state (split
// and solo history) and the one-shot requests other parts send to note panes. Its
// operations only change this state; what the window shows afterwards is decided by the
// window-level actions (actions.ts) through the vault store.
//
// The vault store's own operations (showing a view, renames, moves, deletes, another
// vault) reach this store through the vault store's tabs port, which this module connects
// when it loads, so once per page.

import { create } from 'zustand';

import { trackUsage, type PathChange } from '../api';
import { useVaultStore, type TabsPort } from '../stores/vaultStore';
import { remapMoves, settleMounts, type Mounts, type Move } from './mounts';
import * as model from './tabs';
import { distinctTabs, emptyHistory, sameTab, tabKey, type Direction, type History, type NoteTab, type Split, type Tab } from './tabs';

/** A request addressed to the note pane whose tab has `key`; a pane acts once per nonce. */
export interface PaneRequest {
  key: string;
  nonce: number;
}
export interface RevealRequest extends PaneRequest {
  text: string;
}
export interface HeadingRevealRequest extends PaneRequest {
  heading: string;
}
export interface LinkRewritesRequest {
  rewrites: PathChange[];
  nonce: number;
}

export interface TabsState {
  tabs: Tab[];
  /** Mount names of the tabs' views that differ from their keys (renamed notes keep theirs). */
  mounts: Mounts;
  split: Split | null;
  solo: History;
  scrollTopReq: PaneRequest | null;
  revealReq: RevealRequest | null;
  headingRevealReq: HeadingRevealRequest | null;
  titleFocusReq: PaneRequest | null;
  linkRewritesReq: LinkRewritesRequest | null;

  open: (tab: Tab) => void;
  openAside: (current: Tab | null, tab: Tab) => void;
  closePane: (tab: Tab) => void;
  closeSplit: (tab: Tab | null) => void;
  swapPane: (tab: Tab) => void;
  /** Steps the history of the pane showing `tab`; gives the tab to show, or null. */
  step: (direction: Direction, tab: Tab | null) => Tab | null;
  setSplitSizes: (sizes: number[]) => void;
  followFocus: (from: Tab | null, to: Tab | null, record?: boolean) => void;
  close: (tab: Tab) => void;
  closeMany: (tabs: Tab[]) => void;
  replace: (old: Tab, next: NoteTab) => void;
  remap: (from: string, to: string) => void;
  removeUnder: (rel: string) => void;
  requestScrollTop: (tab: Tab) => void;
  requestReveal: (tab: Tab, text: string) => void;
  requestTitleFocus: (tab: Tab) => void;
  requestHeadingReveal: (tab: Tab, heading: string) => void;
  applyLinkRewrites: (rewrites: PathChange[]) => void;
  clear: () => void;
}

function windowWidth(): number {
  return typeof window === 'undefined' ? 0 : window.innerWidth;
}

const initial = {
  tabs: [] as Tab[],
  mounts: {} as Mounts,
  split: null,
  solo: emptyHistory(),
  scrollTopReq: null,
  revealReq: null,
  headingRevealReq: null,
  titleFocusReq: null,
  linkRewritesReq: null,
};

const nextNonce = (previous: { nonce: number } | null) => (previous?.nonce ?? 0) + 1;

export const useTabsStore = create<TabsState>()((set, get) => {
  const panes = () => ({ split: get().split, solo: get().solo });
  const setPanes = (state: model.PanesState) => {
    set({ split: state.split, solo: state.solo });
  };
  let mountCount = 0;
  const freshMount = () => {
    mountCount += 1;
    return `mount:${String(mountCount)}`;
  };
  /** A new strip; the tabs in `moves` were renamed and keep their views. */
  const setTabs = (tabs: Tab[], moves: readonly Move[] = []) => {
    set({ tabs, mounts: settleMounts(get().mounts, tabs, moves, freshMount) });
  };

  return {
    ...initial,

    open: (tab) => {
      if (!get().tabs.some((open) => sameTab(open, tab))) setTabs([...get().tabs, tab]);
    },

    openAside: (current, tab) => {
      const result = model.openAside(panes(), current, tab, windowWidth());
      if (!result.changed) return;
      setPanes(result.state);
      if (result.splitOpened) trackUsage('split');
      get().open(tab);
    },

    closePane: (tab) => {
      setPanes(model.closePane(panes(), tab));
    },

    closeSplit: (tab) => {
      setPanes(model.closeSplit(panes(), tab));
    },

    swapPane: (tab) => {
      setPanes(model.swapPane(panes(), tab));
    },

    step: (direction, tab) => {
      const result = model.stepPanes(panes(), direction, tab);
      if (!result) return null;
      setPanes(result.state);
      return result.tab;
    },

    setSplitSizes: (sizes) => {
      setPanes(model.setSplitSizes(panes(), sizes));
    },

    followFocus: (from, to, record = true) => {
      setPanes(model.followFocus(panes(), from, to, record));
    },

    close: (tab) => {
      get().closeMany([tab]);
    },

    closeMany: (closing) => {
      const keys = new Set(closing.map(tabKey));
      setPanes(model.closeTabsInPanes(panes(), closing));
      setTabs(get().tabs.filter((tab) => !keys.has(tabKey(tab))));
    },

    replace: (old, next) => {
      const moves: Move[] = get().tabs.some((tab) => sameTab(tab, old)) ? [[tabKey(old), tabKey(next)]] : [];
      setTabs(distinctTabs(get().tabs.map((tab) => (sameTab(tab, old) ? next : tab))), moves);
      setPanes(model.replaceInPanes(panes(), old, next));
    },

    remap: (from, to) => {
      setTabs(model.remapTabs(get().tabs, from, to), remapMoves(get().tabs, from, to));
      setPanes(model.remapPanes(panes(), from, to));
    },

    removeUnder: (rel) => {
      setTabs(model.removeUnderFromTabs(get().tabs, rel));
      setPanes(model.removeUnderFromPanes(panes(), rel));
    },

    requestScrollTop: (tab) => {
      set({ scrollTopReq: { key: tabKey(tab), nonce: nextNonce(get().scrollTopReq) } });
    },

    requestReveal: (tab, text) => {
      set({ revealReq: { key: tabKey(tab), text, nonce: nextNonce(get().revealReq) } });
    },

    requestTitleFocus: (tab) => {
      set({ titleFocusReq: { key: tabKey(tab), nonce: nextNonce(get().titleFocusReq) } });
    },

    requestHeadingReveal: (tab, heading) => {
      set({ headingRevealReq: { key: tabKey(tab), heading, nonce: nextNonce(get().headingRevealReq) } });
    },

    applyLinkRewrites: (rewrites) => {
      set({ linkRewritesReq: { rewrites, nonce: nextNonce(get().linkRewritesReq) } });
    },

    // The requests stay: a pane compares nonces, so clearing them could let a pane of the
    // next vault act on a nonce it has already handled.
    clear: () => {
      set({ tabs: [], mounts: {}, split: null, solo: emptyHistory() });
    },
  };
});

const tabsPort: TabsPort = {
  tabs: () => useTabsStore.getState().tabs,
  open: (tab) => {
    useTabsStore.getState().open(tab);
  },
  followFocus: (from, to, record) => {
    useTabsStore.getState().followFocus(from, to, record);
  },
  close: (tab) => {
    useTabsStore.getState().close(tab);
  },
  replace: (old, next) => {
    useTabsStore.getState().replace(old, next);
  },
  remap: (from, to) => {
    useTabsStore.getState().remap(from, to);
  },
  removeUnder: (rel) => {
    useTabsStore.getState().removeUnder(rel);
  },
  applyLinkRewrites: (rewrites) => {
    useTabsStore.getState().applyLinkRewrites(rewrites);
  },
  requestTitleFocus: (tab) => {
    useTabsStore.getState().requestTitleFocus(tab);
  },
  clear: () => {
    useTabsStore.getState().clear();
  },
};

useVaultStore.getState().connectTabs(tabsPort);
