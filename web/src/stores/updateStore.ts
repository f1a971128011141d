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
  error(text: string): void;
}

const toastNotices: UpdateNotices = {
  info: (text) => {
    toast(text);
  },
  error: (text) => {
    toast.error(text);
  },
};

/** The failure's message, or the fallback text when it has none. */
function failureText(failure: unknown, fallbackKey: string): string {
  const message = failure === undefined || failure === null ? '' : errorMessage(failure);
  return message.trim() === '' ? uiText(fallbackKey) : message;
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
        if (!silent) notices.error(failureText(failure, 'toast.updateCheckFailed'));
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
        notices.error(failureText(failure, 'toast.updateDownloadFailed'));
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
        notices.error(failureText(failure, 'toast.updateInstallFailed'));
      }
    },
  }));
}

export const useUpdateStore = createUpdateStore();
