// What the update store needs of the desktop shell's updater and process plugins: check for
// a newer version, download it with progress, install it, restart into it. The shell checks
// the download's signature before it keeps it and installs only what it checked; a build
// without an update endpoint answers every call with its reason.

import { client, type CommandName } from '../api';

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

/** The progress event the shell sends to the window that asked for a download. */
export const updateProgressEvent = 'tamsel-update-progress';

// The shell's plugin commands share the command channel with the application's commands.
function plugin<R>(command: string, args?: Record<string, unknown>): Promise<R> {
  return client.invokeCommand<R>(command as CommandName, args);
}

/** The desktop shell's updater and process plugins. */
export const shellUpdater: Updater = {
  check: () => plugin<AvailableUpdate | null>('plugin:updater|check', {}),
  download: async (update, onEvent) => {
    const stop = await client.listenEvent<DownloadEvent>(updateProgressEvent, (event) => {
      onEvent(event.payload);
    });
    try {
      await plugin('plugin:updater|download', { version: update.version });
    } finally {
      stop();
    }
  },
  install: () => plugin('plugin:updater|install', {}),
  restart: async () => {
    // This window's unsaved notes are written first; the shell lets the main window's page
    // do the same before the program ends.
    await Promise.resolve(window.__tamselFlushNotes?.()).catch(() => {});
    await plugin('plugin:process|restart', {});
  },
};

export const pageUpdater: Updater = typeof window !== 'undefined' && window.__TAMSEL_SHELL__ ? shellUpdater : noUpdater;
