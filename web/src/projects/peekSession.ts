// The editing session behind the task peek: the section around one task line, loaded with
// the note's revision token and written back only while the note still has that revision.
// Typed text waits 600 ms, then is written; a write refused because the note changed (or
// failing otherwise) keeps the text on screen and pending. Leaving the target (closing, or
// peeking another task) first writes what is pending and is refused while that write fails,
// so that typed text is never dropped without the user choosing to reload.
import type { Api, IssueContext } from '../api';
import { toCommandError } from '../api/errors';

export interface PeekTarget {
  rel: string;
  line: number;
}

export interface PeekState {
  target: PeekTarget | null;
  context: IssueContext | null;
  /** The text shown in the text area. */
  text: string;
  /** Typed and not yet written, or null. */
  pending: string | null;
  conflict: boolean;
  failed: boolean;
}

export const saveDelayMs = 600;

export type PeekApi = Pick<Api, 'issueContext' | 'writeIssueContext'>;

export interface PeekDeps {
  api: PeekApi;
  /** Told after every write, so that the tasks and open notes re-read. */
  written: () => void;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

const sameTarget = (a: PeekTarget | null, b: PeekTarget | null) => a?.rel === b?.rel && a?.line === b?.line;

export class PeekSession {
  private state: PeekState = { target: null, context: null, text: '', pending: null, conflict: false, failed: false };
  private readonly listeners = new Set<() => void>();
  private timer: unknown = null;
  private loadSeq = 0;
  private saving: Promise<boolean> | null = null;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(private readonly deps: PeekDeps) {
    this.setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = deps.clearTimer ?? ((timer) => { clearTimeout(timer as ReturnType<typeof setTimeout>); });
  }

  get(): PeekState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private set(patch: Partial<PeekState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  /** Whether typed text is waiting or was refused. */
  unsaved(): boolean {
    return this.state.pending !== null;
  }

  /** Shows `target`, writing what is pending first. False (and the old target stays) while
   *  that write is refused. */
  async open(target: PeekTarget): Promise<boolean> {
    if (sameTarget(target, this.state.target)) return true;
    if (!(await this.save())) return false;
    await this.load(target);
    return true;
  }

  /** Loads the target again, dropping any pending text (the Reload button). */
  reload(): Promise<void> {
    const target = this.state.target;
    return target ? this.load(target) : Promise.resolve();
  }

  private async load(target: PeekTarget): Promise<void> {
    this.cancelTimer();
    const seq = ++this.loadSeq;
    this.set({ target, context: null, text: '', pending: null, conflict: false, failed: false });
    try {
      const context = await this.deps.api.issueContext(target.rel, target.line);
      if (seq !== this.loadSeq) return;
      this.set({ context, text: context.text, pending: null });
    } catch {
      if (seq !== this.loadSeq) return;
      this.set({ context: null, failed: true });
    }
  }

  edit(text: string): void {
    this.set({ text, pending: text });
    this.cancelTimer();
    this.timer = this.setTimer(() => {
      this.timer = null;
      void this.save();
    }, saveDelayMs);
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }

  /** Writes the pending text; true when nothing is left unsaved. */
  save(): Promise<boolean> {
    this.cancelTimer();
    // One write at a time: a save asked for while one runs follows it, with the revision it gives.
    const run = (this.saving ?? Promise.resolve(true)).then(() => this.write());
    this.saving = run;
    void run.finally(() => {
      if (this.saving === run) this.saving = null;
    });
    return run;
  }

  private async write(): Promise<boolean> {
    const { pending, context, target } = this.state;
    if (pending === null) return true;
    if (!context || !target) return false;
    this.set({ pending: null });
    try {
      const rev = await this.deps.api.writeIssueContext(target.rel, context.start, context.end, context.rev, pending);
      if (!sameTarget(target, this.state.target)) return true;
      const end = context.start + pending.split('\n').length;
      this.set({ context: { ...context, end, rev, text: pending }, conflict: false, failed: false });
      this.deps.written();
      return this.state.pending === null;
    } catch (error) {
      const conflict = toCommandError(error).kind === 'conflict';
      // Text typed meanwhile is newer than the refused one and stays as it is.
      this.set({ pending: this.state.pending ?? pending, conflict, failed: !conflict });
      return false;
    }
  }

  /** Ends the session: writes what is pending; false (nothing closes) while that is refused. */
  async close(): Promise<boolean> {
    if (!(await this.save())) return false;
    this.cancelTimer();
    this.loadSeq += 1;
    this.set({ target: null, context: null, text: '', pending: null, conflict: false, failed: false });
    return true;
  }
}
