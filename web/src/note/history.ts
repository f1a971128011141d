// The note history's pure parts: how an entry's time and size read, and the restore of a
// snapshot in its fixed order — the unsaved text saved first, the current text kept as a
// snapshot (so the restore itself can be undone from the history), then the snapshot written.

export interface RestoreSteps {
  /** Saves the note's unsaved text; throws `RestoreStopped` when it is still unsaved after. */
  flushCurrent(): Promise<void>;
  snapshotNote(rel: string): Promise<unknown>;
  readSnapshot(rel: string, timestamp: number): Promise<string>;
  writeNote(rel: string, content: string): Promise<unknown>;
  /** The view takes over the restored text. */
  restored(): void | Promise<void>;
}

/** The restore stopped because the edit could not be saved; the saver has said why. */
export class RestoreStopped extends Error {
  constructor() {
    super('the unsaved text could not be saved');
    this.name = 'RestoreStopped';
  }
}

/** Restores the snapshot; any failure stops it and is passed on, with nothing written after it. */
export async function restoreSnapshot(steps: RestoreSteps, rel: string, timestamp: number): Promise<void> {
  await steps.flushCurrent();
  await steps.snapshotNote(rel);
  const text = await steps.readSnapshot(rel, timestamp);
  await steps.writeNote(rel, text);
  await steps.restored();
}

/** "Mar 4, 09:05" in the interface's locale. */
export function entryTime(timestamp: number, locale: string): string {
  return new Date(timestamp).toLocaleString(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export function entrySize(bytes: number): string {
  return `${(bytes / 1024).toFixed(1)} KB`;
}
