// What the update store needs of the desktop shell's updater and process plugins: check for
// a newer version, download it with progress, install it, restart into it. The desktop
// shell of this build offers no updater, so the page's updater answers "no update"; a shell
// that has one plugs it in here and nothing else changes.

/** An update the updater offers. */
export interface AvailableUpdate {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  /** The manifest record as the update endpoint gave it. */
  rawJson: Record<string, unknown>;
}

/** The progress of a download, in the order the updater reports it. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface Updater {
  /** The offered update, or null when this is the newest version. */
  check(): Promise<AvailableUpdate | null>;
  download(update: AvailableUpdate, onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(update: AvailableUpdate): Promise<void>;
  /** Restarts the application (into the installed update). */
  restart(): Promise<void>;
}

const nothingToDo = () => Promise.reject(new Error('no update is available'));

/** The updater of a shell without one: never an update, so nothing to download or install. */
export const noUpdater: Updater = {
  check: () => Promise.resolve(null),
  download: nothingToDo,
  install: nothingToDo,
  restart: nothingToDo,
};

export const pageUpdater: Updater = noUpdater;
