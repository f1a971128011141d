// The page's cache of note heads for the library's previews: rel → the head text and the
// modification time it was read at. Stale or missing heads are read in one `note_heads`
// call; a rel missing from the answer caches an empty text; a failure changes nothing.
// A card reads its own head through `useHead`, so an answer re-renders only the cards
// whose text it changed.
import { create } from 'zustand';

import { api, type TreeNode } from '../api';
import { staleHeads } from './libraryModel';

export interface HeadEntry {
  ms: number;
  text: string;
}

export interface HeadState {
  heads: ReadonlyMap<string, HeadEntry>;
  /** Reads the heads of `notes` whose cached time differs from theirs. When some must be
   *  read, the stale heads of `ahead` (notes about to be shown) join the same call. */
  load: (notes: readonly TreeNode[], ahead?: readonly TreeNode[]) => Promise<void>;
}

export const useHeadStore = create<HeadState>()((set, get) => {
  /** Rels being read now, so that a second call does not read them again. */
  const reading = new Set<string>();
  const staleOf = (notes: readonly TreeNode[]) => staleHeads(notes, get().heads).filter((rel) => !reading.has(rel));
  return {
    heads: new Map(),
    load: async (notes, ahead = []) => {
      if (staleOf(notes).length === 0) return;
      const all = [...notes, ...ahead];
      const stale = [...new Set(staleOf(all))];
      const times = new Map(all.map((n) => [n.rel, n.modifiedMs]));
      for (const rel of stale) reading.add(rel);
      try {
        const answer = await api.noteHeads(stale);
        const texts = new Map(answer.map((h) => [h.rel, h.text]));
        const next = new Map(get().heads);
        for (const rel of stale) next.set(rel, { ms: times.get(rel) ?? 0, text: texts.get(rel) ?? '' });
        set({ heads: next });
      } catch {
        // Previews stay as they were; cards with no text wait for the next read.
      } finally {
        for (const rel of stale) reading.delete(rel);
      }
    },
  };
});

/** The cached head text of `rel`, null while none has been read (or without a rel). */
export function useHead(rel: string | undefined): string | null {
  return useHeadStore((s) => (rel === undefined ? null : (s.heads.get(rel)?.text ?? null)));
}
