// Stand-in of the updater's store: the silent check at start does nothing yet.
import { create } from 'zustand';

export interface UpdateState {
  status: 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';
  check: (options?: { silent?: boolean }) => Promise<void>;
}

export const useUpdateStore = create<UpdateState>()(() => ({
  status: 'idle',
  check: () => Promise.resolve(),
}));
