// "For your review": the notes agents wrote that the user has not opened since. The baseline
// (when review started for a vault on this computer) and the times each note was last seen
// are kept in local storage per vault, so writes from before the baseline never count and a
// note stays pending across restarts until it is opened.
import { create } from 'zustand';

import { api as pageApi, type AgentWrite, type Api } from '../api';
import { readStoredJson, storageKeys, writeStoredJson } from '../stores/storage';
import { mergeWrites, type PendingMap } from './model';

/** Seen times older than this are forgotten when the record is written. */
export const seenKeptMs = 720 * 3_600_000;

export interface ReviewState {
  root: string;
  baseline: number;
  seen: Record<string, number>;
  pending: PendingMap;

  load: (root: string) => Promise<void>;
  noteWrites: (writes: readonly AgentWrite[]) => void;
  markSeen: (rel: string) => void;
  markAllSeen: () => void;
}

export interface ReviewStoreDeps {
  api: Pick<Api, 'agentWritesSince'>;
  now: () => number;
}

interface StoredReview {
  baseline: number;
  seen: Record<string, number>;
}

function readReview(root: string): StoredReview | null {
  const stored = readStoredJson(storageKeys.review(root));
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return null;
  const { baseline, seen } = stored as Record<string, unknown>;
  if (typeof baseline !== 'number' || !Number.isFinite(baseline)) return null;
  const kept: Record<string, number> = {};
  if (typeof seen === 'object' && seen !== null && !Array.isArray(seen)) {
    for (const [rel, at] of Object.entries(seen as Record<string, unknown>)) if (typeof at === 'number' && Number.isFinite(at)) kept[rel] = at;
  }
  return { baseline, seen: kept };
}

export function createReviewStore(deps: ReviewStoreDeps) {
  return create<ReviewState>()((set, get) => {
    const save = () => {
      const { root, baseline, seen } = get();
      if (root === '') return;
      const now = deps.now();
      const kept: Record<string, number> = {};
      for (const [rel, at] of Object.entries(seen)) if (now - at <= seenKeptMs) kept[rel] = at;
      set({ seen: kept });
      writeStoredJson(storageKeys.review(root), { baseline, seen: kept });
    };

    return {
      root: '',
      baseline: 0,
      seen: {},
      pending: {},

      load: async (root) => {
        const stored = readReview(root);
        set({ root, baseline: stored?.baseline ?? deps.now(), seen: stored?.seen ?? {}, pending: {} });
        // The first load for a vault fixes its baseline at once.
        if (stored === null) save();
        const { baseline } = get();
        let writes: AgentWrite[];
        try {
          writes = await deps.api.agentWritesSince(baseline);
        } catch {
          return;
        }
        if (get().root !== root) return;
        set({ pending: mergeWrites(writes, get().baseline, get().seen, get().pending) });
      },

      noteWrites: (writes) => {
        const { root, baseline, seen, pending } = get();
        if (root === '' || writes.length === 0) return;
        set({ pending: mergeWrites(writes, baseline, seen, pending) });
      },

      markSeen: (rel) => {
        const { pending, seen } = get();
        if (!(rel in pending)) return;
        const rest = Object.fromEntries(Object.entries(pending).filter(([key]) => key !== rel));
        set({ pending: rest, seen: { ...seen, [rel]: deps.now() } });
        save();
      },

      markAllSeen: () => {
        const now = deps.now();
        const seen = { ...get().seen };
        for (const rel of Object.keys(get().pending)) seen[rel] = now;
        set({ pending: {}, seen });
        save();
      },
    };
  });
}

export const useReviewStore = createReviewStore({ api: pageApi, now: () => Date.now() });
