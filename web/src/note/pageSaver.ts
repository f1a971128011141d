// The page's one note saver, wired to the back end, the toasts and the stores (the vault
// store's renames, moves and deletes go through it), and the page events that write every
// unsaved note at once: the page being hidden or unloaded (a reload, the window closing).
import { toast as sonner } from 'sonner';

import { api, dispatchPageEvent } from '../api';
import { pageToaster } from '../components/toast';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { uiText } from '../text';
import { createNoteSaver, type NoteSaver } from './savePipeline';

export const noteSaver: NoteSaver = createNoteSaver({
  client: api,
  toasts: {
    show: (kind, title, options) => {
      pageToaster.show(kind, title, options);
    },
    dismiss: (id) => {
      sonner.dismiss(id);
    },
  },
  text: uiText,
  now: () => Date.now(),
  touchNote: (rel, modifiedMs, changed) => {
    useVaultStore.getState().touchNote(rel, modifiedMs, changed);
  },
  setSaveState: (state) => {
    useUiStore.getState().setSaveState(state);
  },
  showHistory: (rel) => {
    dispatchPageEvent('tamsel:show-history', rel);
  },
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => {
    clearTimeout(handle as ReturnType<typeof setTimeout>);
  },
});

// Renames, moves and deletes of the vault store write and carry the open notes they touch.
useVaultStore.getState().connectNotes(noteSaver);

declare global {
  interface Window {
    /** Called by the shell before it closes the main window; settles once all is written. */
    __tamselFlushNotes?: () => Promise<void>;
  }
}

if (typeof window !== 'undefined') {
  const flushEverything = () => {
    void noteSaver.flushAll();
  };
  window.__tamselFlushNotes = () => noteSaver.flushAll();
  window.addEventListener('pagehide', flushEverything);
  window.addEventListener('beforeunload', flushEverything);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushEverything();
  });
}
