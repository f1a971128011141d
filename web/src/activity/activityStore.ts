// The live picture of what agents do in the open vault, read from the vault's agent log by
// polling: who is present, which notes an agent is touching, the newest event taken in and a
// counter that moves with every batch of new events (the activity window reloads on it). New
// writes go to the review store; with "Follow agents" on, the note written last is shown.
import { create } from 'zustand';

import { api as pageApi, type Api, type Event } from '../api';
import { readStorage, storageKeys, writeStorage } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { touchMs, updatePresence, updateTouched, type PresenceMap, type TouchedMap } from './model';
import { useReviewStore } from './reviewStore';

/** How many of the log's old events make the first picture of who is present. */
export const firstPictureEvents = 200;

export interface ActivityState {
  root: string;
  offset: number;
  since: number;
  latest: Event | null;
  presence: PresenceMap;
  touched: TouchedMap;
  follow: boolean;
  seq: number;
  windowOpen: boolean;

  setFollow: (on: boolean) => void;
  prune: () => void;
  setWindowOpen: (open: boolean) => void;
  poll: (root: string) => Promise<void>;
}

export interface ActivityStoreDeps {
  api: Pick<Api, 'agentActivityTail'>;
  now: () => number;
  review: {
    noteWrites: (writes: Extract<Event, { kind: 'write' }>[]) => void;
    markSeen: (rel: string) => void;
  };
  /** The vault note shown now, or null. */
  currentNote: () => string | null;
  /** Shows a vault note, its folders opened in the tree. */
  showNote: (rel: string) => void;
}

export function createActivityStore(deps: ActivityStoreDeps) {
  return create<ActivityState>()((set, get) => {
    // Following starts with the switch: a write made before it, and only reported by a poll
    // that comes after, is not followed.
    let followFrom = deps.now();
    /** Hands the writes among `events` to the review; with `news`, a follower moves to the last. */
    const takeWrites = (events: readonly Event[], news: boolean) => {
      const writes = events.filter((event): event is Extract<Event, { kind: 'write' }> => event.kind === 'write');
      if (writes.length === 0) return;
      deps.review.noteWrites(writes);
      const current = deps.currentNote();
      // A note changed while the user looks at it is not waiting for review.
      if (current !== null && writes.some((write) => write.rel === current)) deps.review.markSeen(current);
      const lastWrite = writes.filter((write) => write.at >= followFrom).at(-1);
      if (news && get().follow && lastWrite !== undefined && lastWrite.rel !== current) deps.showNote(lastWrite.rel);
    };

    return {
      root: '',
      offset: -1,
      since: 0,
      latest: null,
      presence: {},
      touched: {},
      follow: readStorage(storageKeys.followAgents) === '1',
      seq: 0,
      windowOpen: false,

      setFollow: (on) => {
        if (on && !get().follow) followFrom = deps.now();
        set({ follow: on });
        writeStorage(storageKeys.followAgents, on ? '1' : '0');
      },

      prune: () => {
        const now = deps.now();
        const touched = get().touched;
        const kept: TouchedMap = {};
        let dropped = false;
        for (const [rel, touch] of Object.entries(touched)) {
          if (now - touch.at < touchMs) kept[rel] = touch;
          else dropped = true;
        }
        if (dropped) set({ touched: kept });
      },

      setWindowOpen: (open) => {
        set({ windowOpen: open });
      },

      poll: async (root) => {
        if (root !== get().root) set({ root, offset: -1, since: 0, latest: null, presence: {}, touched: {} });
        const offset = get().offset;
        let page;
        try {
          page = await deps.api.agentActivityTail(Math.max(0, offset));
        } catch {
          return;
        }
        if (get().root !== root) return;
        const now = deps.now();
        if (offset === -1) {
          // The log as it was when the vault opened: only a picture of who is there now. Old
          // events neither count as news, nor reach the review, nor move a follower.
          const recent = page.events.slice(-firstPictureEvents);
          set({
            offset: page.offset,
            // With nothing logged yet, whatever comes is new: a clock reading here would drop
          // the events logged between the back end's read and this answer.
          since: page.events.at(-1)?.at ?? 0,
            presence: updatePresence({}, recent),
            touched: updateTouched({}, recent, now),
          });
          // Writes made after review was loaded but before this first read (an agent that
          // connected and wrote at once, or a session too short for any poll) would otherwise
          // never be offered for review; the review skips all it already had or the user saw.
          takeWrites(page.events, false);
          return;
        }
        const since = get().since;
        const fresh = page.events.filter((event) => event.at > since);
        set({ offset: page.offset });
        const last = fresh.at(-1);
        if (last === undefined) return;
        set({
          since: last.at,
          latest: last,
          seq: get().seq + 1,
          presence: updatePresence(get().presence, fresh),
          touched: updateTouched(get().touched, fresh, now),
        });
        takeWrites(fresh, true);
      },
    };
  });
}

function shownVaultNote(): string | null {
  const view = useVaultStore.getState().view;
  return view?.type === 'note' && view.note.kind === 'vault' ? view.note.rel : null;
}

export const useActivityStore = createActivityStore({
  api: pageApi,
  now: () => Date.now(),
  review: {
    noteWrites: (writes) => {
      useReviewStore.getState().noteWrites(writes);
    },
    markSeen: (rel) => {
      useReviewStore.getState().markSeen(rel);
    },
  },
  currentNote: shownVaultNote,
  showNote: (rel) => {
    const vault = useVaultStore.getState();
    vault.expandTo(rel);
    vault.setView({ type: 'note', note: { kind: 'vault', rel } });
  },
});
