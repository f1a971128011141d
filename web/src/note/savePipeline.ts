// The note saver: every open note's unsaved text, the text it was last read or saved as (the
// base of the next three-way save), and at most one save in flight per note. Views hand it
// their edits; it writes them 500 ms after the last one, or at once on a flush, and decides
// from the back end's answer whether the view takes over a merged text.
//
// Rules it keeps, whatever order the answers come back in:
// - a failed save puts its text back as pending; nothing is taken over from disk while a
//   note's save is failing, the failure toast stays until a save succeeds, and the next flush
//   or edit writes it again;
// - one save per note at a time: edits made meanwhile wait behind it and are written with
//   the base the finished save left (the text written or merged), never an older one;
// - each note keeps its own base, so a note saved after the view moved on still merges;
// - a note renamed or moved keeps its pending text and base under the new name; while the
//   back end moves it, its text is first written and later saves wait, so nothing is
//   written to the old path behind the move;
// - a deleted note's unsaved text goes with it;
// - a note that was never read (its file could not be read as text) is never written;
// - a note stays open while any view shows it: a view that comes back to it while its last
//   save is still running gets the text being written, not the older disk text, and its
//   later edits are written.
import type { SaveOutcome } from '../api/types';
import type { ToastOptions, ToastKind } from '../components/toast';
import type { SaveState } from '../stores/uiStore';
import type { NoteTab } from '../stores/vaultStore';
import { linkSignature, noteKey } from './noteText';

export const saveDelayMs = 500;
/** A failed save is tried again after 2 s, then 4 s, … up to every 30 s, until it succeeds. */
export const retryFirstMs = 2_000;
export const retryMostMs = 30_000;

export interface SaveClient {
  saveNote(rel: string, content: string, base?: string | null): Promise<SaveOutcome>;
  writeExternalNote(path: string, content: string): Promise<unknown>;
}

export interface SaveToasts {
  show(kind: ToastKind, title: string, options?: ToastOptions): void;
  dismiss(id: string): void;
}

export interface SaverDeps {
  client: SaveClient;
  toasts: SaveToasts;
  text: (key: string, params?: Record<string, string | number>) => string;
  now: () => number;
  touchNote: (rel: string, modifiedMs: number, changed: boolean) => void;
  setSaveState: (state: SaveState) => void;
  showHistory: (rel: string) => void;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

/** What the view showing a note offers the saver. */
export interface SaverView {
  /** Puts a merged text into the editor; false when the editor could not take it. */
  applyMerged(text: string, by: string | null, ownText: string): boolean;
}

interface Session {
  note: NoteTab;
  base: string;
  /** Gives the full text to write (front matter and body); null when nothing is unsaved. */
  pending: (() => string) | null;
  timer: unknown;
  inFlight: Promise<void> | null;
  /** A scheduled save came while one was in flight: write again when it ends. */
  again: boolean;
  failing: boolean;
  /** Failed saves in a row. */
  failures: number;
  /** Renames or moves under way: timed saves wait until the last one ends. */
  held: number;
  /** The text of the save in flight, newer than the disk until it is answered. */
  writing: string | null;
}

export interface NoteSaver {
  /** The note was read with `disk`; gives the text to show (the unsaved text, if any). */
  open(note: NoteTab, disk: string): string;
  /** The view took over `text` from disk or from history: it is the new base. */
  rebase(key: string, text: string): void;
  attach(key: string, view: SaverView): void;
  detach(key: string, view: SaverView): void;
  /** A change: `produce` gives the full text when the save runs. Ignored for unread notes. */
  edit(key: string, produce: () => string): void;
  /** Turns the pending text into a fixed text now (the editor that could produce it goes). */
  capture(key: string): void;
  /** Writes the pending text at once; resolves when this and any save in flight have ended. */
  flush(key: string): Promise<void>;
  flushAll(): Promise<void>;
  /** The note now lives under another path; its unsaved text and base go with it. */
  move(fromKey: string, to: NoteTab): void;
  /** The notes the saver holds, open or still writing. */
  openNotes(): NoteTab[];
  /** Writes the notes' unsaved text and keeps their timed saves back (a rename or move is
   *  under way) until the returned call, which writes what was typed meanwhile. */
  hold(keys: readonly string[]): Promise<() => void>;
  /** The note is gone: its unsaved text is dropped and nothing more is written. */
  drop(key: string): void;
  /** Nothing unsaved, in flight or failing: a re-read may take over the disk text. */
  canTakeOver(key: string): boolean;
  hasPending(key: string): boolean;
  /** The base of the next save, for tests and the view's own comparisons. */
  base(key: string): string | null;
  /** Closes the session once its text is written. */
  close(key: string): Promise<void>;
}

export function createNoteSaver(deps: SaverDeps): NoteSaver {
  const sessions = new Map<string, Session>();
  // The views showing each note, kept apart from the sessions: a view may attach before its
  // note's first read opens the session, and a session lives on while a view shows its note.
  const views = new Map<string, Set<SaverView>>();
  const viewsOf = (key: string): ReadonlySet<SaverView> => views.get(key) ?? new Set();
  const attachView = (key: string, view: SaverView) => {
    const shown = views.get(key);
    if (shown) shown.add(view);
    else views.set(key, new Set([view]));
  };

  const keyOf = (session: Session) => noteKey(session.note);
  const who = (by: string | null) => by ?? deps.text('save.someone');

  const cancelTimer = (session: Session) => {
    if (session.timer !== null) deps.clearTimer(session.timer);
    session.timer = null;
  };

  const reportState = () => {
    let state: SaveState = 'idle';
    for (const session of sessions.values()) {
      if (session.failing) {
        state = 'error';
        break;
      }
      if (session.pending || session.inFlight) state = 'saving';
    }
    deps.setSaveState(state);
  };

  const outcomeToast = (session: Session, outcome: SaveOutcome) => {
    const id = `merge-${keyOf(session)}`;
    if (outcome.kind === 'merged') {
      deps.toasts.show('success', deps.text('save.merged', { who: who(outcome.by) }), { id });
    } else if (outcome.kind === 'kept') {
      const rel = session.note.kind === 'vault' ? session.note.rel : '';
      deps.toasts.show('warning', deps.text('save.kept', { who: who(outcome.by) }), {
        id,
        description: deps.text('save.keptHint'),
        action: {
          label: deps.text('save.showHistory'),
          onClick: () => {
            deps.showHistory(rel);
          },
        },
      });
    }
  };

  function run(session: Session): Promise<void> {
    const produce = session.pending;
    if (!produce) return Promise.resolve();
    cancelTimer(session);
    session.pending = null;
    session.again = false;
    const text = produce();
    const base = session.base;
    const note = session.note;
    session.writing = text;
    const done = (async () => {
      try {
        let outcome: SaveOutcome = { kind: 'saved' };
        if (note.kind === 'vault') outcome = await deps.client.saveNote(note.rel, text, base);
        else await deps.client.writeExternalNote(note.path, text);
        let next = text;
        // A note dropped meanwhile has no views left to take the merged text.
        if (outcome.kind === 'merged' && !session.pending && sessions.get(keyOf(session)) === session) {
          let applied = false;
          for (const view of viewsOf(keyOf(session))) applied = view.applyMerged(outcome.text, outcome.by, text) || applied;
          if (applied) next = outcome.text;
        }
        session.base = next;
        session.failing = false;
        session.failures = 0;
        deps.toasts.dismiss(`save-${keyOf(session)}`);
        outcomeToast(session, outcome);
        if (note.kind === 'vault') deps.touchNote(note.rel, deps.now(), linkSignature(text) !== linkSignature(base));
      } catch (error) {
        // The text is not on disk: it stays unsaved. A newer edit already holds it (the
        // editor's whole text), so only an empty slot takes it back. A note deleted
        // meanwhile has nothing left to keep.
        if (sessions.get(keyOf(session)) === session) {
          session.pending ??= () => text;
          session.failing = true;
          session.failures += 1;
          deps.toasts.show('error', deps.text('toast.noteSaveFailed'), {
            id: `save-${keyOf(session)}`,
            description: error instanceof Error ? error.message : String(error),
            duration: Number.POSITIVE_INFINITY,
          });
        }
      } finally {
        session.inFlight = null;
        session.writing = null;
      }
      if (session.again && session.pending && !session.failing) session.inFlight = run(session);
      else if (session.failing && session.timer === null) retryLater(session);
      reportState();
    })();
    session.inFlight = done;
    reportState();
    return done;
  }

  const fire = (session: Session) => {
    session.timer = null;
    if (session.held > 0) return;
    if (session.inFlight) session.again = true;
    else void run(session);
  };

  const retryLater = (session: Session) => {
    const wait = Math.min(retryMostMs, retryFirstMs * 2 ** Math.min(10, session.failures - 1));
    session.timer = deps.setTimer(() => {
      fire(session);
    }, wait);
  };

  const schedule = (session: Session) => {
    cancelTimer(session);
    session.timer = deps.setTimer(() => {
      fire(session);
    }, saveDelayMs);
  };

  async function flushSession(session: Session): Promise<void> {
    cancelTimer(session);
    while (session.inFlight) await session.inFlight;
    if (session.pending) await run(session);
  }

  return {
    open(note, disk) {
      const key = noteKey(note);
      const session = sessions.get(key);
      if (session) {
        session.note = note;
        if (session.pending) return session.pending();
        if (session.writing !== null) return session.writing;
        if (!session.failing) session.base = disk;
        return disk;
      }
      sessions.set(key, {
        note,
        base: disk,
        pending: null,
        timer: null,
        inFlight: null,
        again: false,
        failing: false,
        failures: 0,
        held: 0,
        writing: null,
      });
      return disk;
    },
    rebase(key, text) {
      const session = sessions.get(key);
      if (session) session.base = text;
    },
    attach: attachView,
    detach(key, view) {
      const shown = views.get(key);
      shown?.delete(view);
      if (shown?.size === 0) views.delete(key);
    },
    edit(key, produce) {
      const session = sessions.get(key);
      if (!session) return;
      session.pending = produce;
      schedule(session);
      deps.setSaveState('saving');
    },
    capture(key) {
      const session = sessions.get(key);
      if (!session?.pending) return;
      const text = session.pending();
      session.pending = () => text;
    },
    flush(key) {
      const session = sessions.get(key);
      return session ? flushSession(session) : Promise.resolve();
    },
    async flushAll() {
      await Promise.all([...sessions.values()].map(flushSession));
    },
    move(fromKey, to) {
      const session = sessions.get(fromKey);
      const toKey = noteKey(to);
      if (!session || fromKey === toKey) return;
      sessions.delete(fromKey);
      session.note = to;
      sessions.set(toKey, session);
      // The views showing it follow it to its new path.
      const moving = views.get(fromKey);
      if (moving) {
        views.delete(fromKey);
        for (const view of moving) attachView(toKey, view);
      }
    },
    openNotes() {
      return [...sessions.values()].map((session) => session.note);
    },
    async hold(keys) {
      const held = keys.flatMap((key) => sessions.get(key) ?? []);
      for (const session of held) session.held += 1;
      await Promise.all(held.map(flushSession));
      return () => {
        for (const session of held) {
          session.held -= 1;
          const live = sessions.get(keyOf(session)) === session;
          if (live && session.held === 0 && session.pending && session.timer === null) schedule(session);
        }
      };
    },
    drop(key) {
      const session = sessions.get(key);
      if (!session) return;
      cancelTimer(session);
      session.pending = null;
      sessions.delete(key);
      reportState();
    },
    canTakeOver(key) {
      const session = sessions.get(key);
      return !!session && !session.pending && !session.inFlight && !session.failing;
    },
    hasPending(key) {
      return !!sessions.get(key)?.pending;
    },
    base(key) {
      return sessions.get(key)?.base ?? null;
    },
    async close(key) {
      const session = sessions.get(key);
      if (!session) return;
      await flushSession(session);
      // A failed save keeps its session, so a later flush of the page still retries it; a
      // view that shows the note again meanwhile keeps it too.
      const idle = !session.pending && !session.inFlight && !session.failing;
      if (sessions.get(key) === session && idle && viewsOf(key).size === 0) sessions.delete(key);
      reportState();
    },
  };
}
