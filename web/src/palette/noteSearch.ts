// The palette's note search: each change of the query cancels the search still waiting,
// and a new search runs a moment after the last change. Every search takes the next
// number, and an answer is handed on only while its number is the latest, so an older
// answer arriving after a newer one is never shown.

import type { SearchHit } from '../api';
import { paletteHitLimit, paletteTypingDelayMs } from './paletteRows';

export type NotesSearch = (query: string, limit: number) => Promise<SearchHit[]>;

export interface NoteSearch {
  /** The query changed; an empty trimmed query gives no hits at once. */
  change(query: string): void;
  /** Nothing more is handed on. */
  stop(): void;
}

export function createNoteSearch(search: NotesSearch, onHits: (hits: SearchHit[]) => void): NoteSearch {
  let latest = 0;
  let waiting: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (waiting !== undefined) clearTimeout(waiting);
    waiting = undefined;
  };
  return {
    change(query) {
      cancel();
      const id = ++latest;
      const trimmed = query.trim();
      if (trimmed === '') {
        onHits([]);
        return;
      }
      waiting = setTimeout(() => {
        waiting = undefined;
        search(trimmed, paletteHitLimit).then(
          (hits) => {
            if (id === latest) onHits(hits);
          },
          () => {
            if (id === latest) onHits([]);
          },
        );
      }, paletteTypingDelayMs);
    },
    stop() {
      cancel();
      latest++;
    },
  };
}
