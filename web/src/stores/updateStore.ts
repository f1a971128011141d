// The updater's state in this window: whether an update is being looked for, offered,
// downloaded (with its progress) or installed. Each step may be tried again after a
// failure; the toasts tell the user what happened.

import { toast } from 'sonner';
import { create } from 'zustand';

import { errorMessage } from '../api';
import { uiText } from '../text';
import { pageUpdater, type AvailableUpdate, type DownloadEvent, type Updater } from './updater';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  version: string | null;
  progress: number | null;
  update: AvailableUpdate | null;
  /** Looks for an update; a silent check (the default) shows nothing when there is none or
   *  the check fails. */
  check(options?: { silent?: boolean }): Promise<void>;
  download(): Promise<void>;
  restartAndInstall(): Promise<void>;
}

export interface UpdateNotices {
  info(text: string): void;
  /** `detail`: the failure's reason, under the text. */
  error(text: string, detail?: string): void;
}

const toastNotices: UpdateNotices = {
  info: (text) => {
    toast(text);
  },
  error: (text, detail) => {
    toast.error(text, detail === undefined ? undefined : { description: detail });
  },
};

/** Tells what failed and, when the failure says, why: the reason matters most here (a bad
 *  signature, a build missing for this system, a folder that cannot be written). */
function reportFailure(notices: UpdateNotices, failure: unknown, fallbackKey: string): void {
  const message = failure === undefined || failure === null ? '' : errorMessage(failure).trim();
  notices.error(uiText(fallbackKey), message === '' ? undefined : message);
}

/** Download progress: the total from "Started" when it is known, then the share received. */
export function progressTracker(onProgress: (progress: number | null) => void) {
  let total: number | null = null;
  let received = 0;
  return (event: DownloadEvent) => {
    switch (event.event) {
      case 'Started': {
        const length = event.data.contentLength;
        // A length of 0 says nothing about the size: treat it as unknown.
        total = typeof length === 'number' && length > 0 ? length : null;
        received = 0;
        onProgress(total === null ? null : 0);
        break;
      }
      case 'Progress':
        received += event.data.chunkLength;
        if (total !== null) onProgress(Math.min(100, (received / total) * 100));
        break;
      case 'Finished':
        onProgress(100);
        break;
    }
  };
}

export function createUpdateStore(updater: Updater = pageUpdater, notices: UpdateNotices = toastNotices) {
  return create<UpdateState>()((set, get) => ({
    status: 'idle',
    version: null,
    progress: null,
    update: null,

    check: async ({ silent = true } = {}) => {
      const { status } = get();
      if (status === 'checking' || status === 'downloading' || status === 'installing') return;
      set({ status: 'checking' });
      try {
        const update = await updater.check();
        if (update) {
          set({ status: 'available', version: update.version, update, progress: null });
        } else {
          set({ status: 'idle', version: null, update: null, progress: null });
          if (!silent) notices.info(uiText('toast.latest'));
        }
      } catch (failure) {
        set({ status: 'error' });
        if (!silent) reportFailure(notices, failure, 'toast.updateCheckFailed');
      }
    },

    download: async () => {
      const { status, update } = get();
      if (status !== 'available' || update === null) return;
      set({ status: 'downloading', progress: 0 });
      try {
        await updater.download(
          update,
          progressTracker((progress) => {
            set({ progress });
          }),
        );
        set({ status: 'ready', progress: 100 });
      } catch (failure) {
        set({ status: 'available', progress: null });
        reportFailure(notices, failure, 'toast.updateDownloadFailed');
      }
    },

    restartAndInstall: async () => {
      const { status, update } = get();
      if (status !== 'ready' || update === null) return;
      set({ status: 'installing' });
      try {
        await updater.install(update);
        await updater.restart();
      } catch (failure) {
        set({ status: 'ready' });
        reportFailure(notices, failure, 'toast.updateInstallFailed');
      }
    },
  }));
}

export const useUpdateStore = createUpdateStore();
