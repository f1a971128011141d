// The crash-recovery list: the notes being opened at this moment, kept in the back end's
// file while each is read and rendered, so that a note whose rendering kills the page is
// named at the next start and not reopened by the session restore.
//
// An opening key is the vault root, a line break and the note's tab key.

import { api, type Api } from '../api';

export interface OpeningRegistration {
  /** Settles once the list holding this note has been handed to the back end (or that failed). */
  ready: Promise<void>;
  /** Releases the note after it has been shown: one animation frame, then 400 ms. */
  settle: () => void;
  /** Releases the note at once: the load failed or the pane went away. */
  drop: () => void;
}

export interface CrashRecovery {
  registerOpening: (root: string, key: string) => OpeningRegistration;
  /** The tab keys of this vault's notes that were being opened when the last run died. */
  takeCrashed: (root: string) => Promise<Set<string>>;
  /** The opening keys now in the list. */
  openingKeys: () => string[];
}

type Backend = Pick<Api, 'setOpeningNotes' | 'takeCrashedNotes'>;

export const settleDelayMs = 400;

function afterShown(release: () => void): void {
  if (typeof requestAnimationFrame === 'function') {
    requestAnimationFrame(() => setTimeout(release, settleDelayMs));
  } else {
    setTimeout(release, settleDelayMs);
  }
}

export function openingKey(root: string, key: string): string {
  return `${root}\n${key}`;
}

export function createCrashRecovery(backend: Backend, schedule: (release: () => void) => void = afterShown): CrashRecovery {
  const counts = new Map<string, number>();
  let crashed: Promise<Set<string>> | null = null;

  // The page renders a note only after `ready`; a back end that cannot store the list
  // must not keep the note from ever showing, so a failure settles it too.
  const send = (): Promise<void> =>
    backend.setOpeningNotes([...counts.keys()]).then(
      () => undefined,
      () => undefined,
    );

  const registerOpening = (root: string, key: string): OpeningRegistration => {
    const opening = openingKey(root, key);
    counts.set(opening, (counts.get(opening) ?? 0) + 1);
    const ready = send();
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      const left = (counts.get(opening) ?? 1) - 1;
      if (left > 0) {
        counts.set(opening, left);
        return;
      }
      counts.delete(opening);
      void send();
    };
    return {
      ready,
      settle: () => {
        if (!released) schedule(release);
      },
      drop: release,
    };
  };

  const takeCrashed = async (root: string): Promise<Set<string>> => {
    crashed ??= backend.takeCrashedNotes().then(
      (keys) => new Set(Array.isArray(keys) ? keys.filter((key) => typeof key === 'string') : []),
      () => new Set<string>(),
    );
    const all = await crashed;
    const prefix = `${root}\n`;
    const mine = new Set<string>();
    for (const key of [...all]) {
      if (key.startsWith(prefix)) {
        all.delete(key);
        mine.add(key.slice(prefix.length));
      }
    }
    return mine;
  };

  return { registerOpening, takeCrashed, openingKeys: () => [...counts.keys()] };
}

/** The page's one list. */
export const crashRecovery = createCrashRecovery(api);
export const registerOpening = crashRecovery.registerOpening;
