// The search panel's state: the current search over all notes (words, folder, tag), its
// results as the back end answered them, and the searches kept for the open vault. Answers
// are applied only while no later search has started, so a slow answer never replaces a
// newer one, nor one for a vault that is no longer open.

import { create } from 'zustand';

import { api, errorMessage, trackUsage } from '../api';
import type { UsageEvent, VaultSearchResult } from '../api';
import { readStoredJson, storageKeys, writeStoredJson } from './storage';
import { useUiStore, type UiState } from './uiStore';

export interface SavedSearch {
  query: string;
  folder: string | null;
  tag: string | null;
}

export interface SearchState {
  open: boolean;
  query: string;
  folder: string | null;
  tag: string | null;
  results: VaultSearchResult | null;
  loading: boolean;
  error: string | null;
  focusNonce: number;
  saved: SavedSearch[];

  show(query?: string): void;
  close(): void;
  setQuery(text: string): void;
  setFolder(rel: string | null): void;
  setTag(tag: string | null): void;
  refresh(): void;
  reset(root: string | null): void;
  toggleSaved(): void;
  removeSaved(search: SavedSearch): void;
  apply(search: SavedSearch): void;
}

/** How long typing may pause before the search runs. */
export const searchTypingDelayMs = 180;

export function sameSearch(a: SavedSearch, b: SavedSearch): boolean {
  return a.query.trim() === b.query.trim() && a.folder === b.folder && a.tag === b.tag;
}

/** The kept searches stored for `root`: entries that are no record with a text query are
 *  dropped; no root, or text that does not parse, gives none. */
export function readSavedSearches(root: string | null): SavedSearch[] {
  if (!root) return [];
  const stored = readStoredJson(storageKeys.savedSearches(root));
  if (!Array.isArray(stored)) return [];
  const out: SavedSearch[] = [];
  for (const entry of stored as unknown[]) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const { query, folder, tag } = entry as Record<string, unknown>;
    if (typeof query !== 'string') continue;
    out.push({
      query,
      folder: typeof folder === 'string' ? folder : null,
      tag: typeof tag === 'string' ? tag : null,
    });
  }
  return out;
}

export interface SearchStoreDeps {
  searchVault(query: string, folder: string | null, tag: string | null): Promise<VaultSearchResult>;
  trackUsage(name: UsageEvent): void;
  ui(): UiState;
}

const pageDeps: SearchStoreDeps = {
  searchVault: (query, folder, tag) => api.searchVault(query, folder, tag),
  trackUsage,
  ui: () => useUiStore.getState(),
};

export function createSearchStore(deps: SearchStoreDeps = pageDeps) {
  return create<SearchState>()((set, get) => {
    let latestRun = 0;
    let waiting: ReturnType<typeof setTimeout> | undefined;
    // The vault whose kept searches are shown; none until the first reset.
    let savedRoot: string | null = null;

    const cancelWait = () => {
      if (waiting !== undefined) clearTimeout(waiting);
      waiting = undefined;
    };

    const run = () => {
      cancelWait();
      const id = ++latestRun;
      const { query, folder, tag } = get();
      if (query.trim() === '' && folder === null && tag === null) {
        set({ results: null, loading: false, error: null });
        return;
      }
      set({ loading: true });
      deps.searchVault(query, folder, tag).then(
        (results) => {
          if (id === latestRun) set({ results, loading: false, error: null });
        },
        (failure: unknown) => {
          if (id === latestRun) set({ loading: false, error: errorMessage(failure) });
        },
      );
    };

    const storeSaved = (saved: SavedSearch[]) => {
      set({ saved });
      if (savedRoot) writeStoredJson(storageKeys.savedSearches(savedRoot), saved);
    };

    return {
      open: false,
      query: '',
      folder: null,
      tag: null,
      results: null,
      loading: false,
      error: null,
      focusNonce: 0,
      saved: [],

      show: (query) => {
        const state = get();
        if (!state.open) deps.trackUsage('search_panel');
        const ui = deps.ui();
        if (ui.focusMode) ui.toggleFocusMode();
        if (deps.ui().sidebarHidden) deps.ui().toggleSidebar();
        set({ open: true, focusNonce: state.focusNonce + 1 });
        if (query !== undefined && query !== state.query) {
          set({ query });
          run();
        }
      },
      close: () => {
        set({ open: false });
      },
      setQuery: (text) => {
        set({ query: text });
        cancelWait();
        waiting = setTimeout(run, searchTypingDelayMs);
      },
      setFolder: (rel) => {
        set({ folder: rel });
        run();
      },
      setTag: (tag) => {
        set({ tag });
        run();
      },
      refresh: () => {
        const { open, results } = get();
        if (open && results !== null) run();
      },
      reset: (root) => {
        cancelWait();
        latestRun++;
        savedRoot = root;
        set({
          open: false,
          query: '',
          folder: null,
          tag: null,
          results: null,
          loading: false,
          error: null,
          saved: readSavedSearches(root),
        });
      },
      toggleSaved: () => {
        const { query, folder, tag, saved } = get();
        const current: SavedSearch = { query: query.trim(), folder, tag };
        if (current.query === '' && folder === null && tag === null) return;
        if (saved.some((entry) => sameSearch(entry, current))) {
          storeSaved(saved.filter((entry) => !sameSearch(entry, current)));
        } else {
          storeSaved([current, ...saved]);
        }
      },
      removeSaved: (search) => {
        storeSaved(get().saved.filter((entry) => !sameSearch(entry, search)));
      },
      apply: (search) => {
        set({ query: search.query, folder: search.folder, tag: search.tag });
        run();
      },
    };
  });
}

export const useSearchStore = createSearchStore();
