// The folder the library view shows: its `rel`, "" for the notes root. Kept for this page
// only; an import or a deep link to a folder sets it.

import { create } from 'zustand';

export interface LibraryDirState {
  dir: string;
  setDir(dir: string): void;
}

export const useLibraryDirStore = create<LibraryDirState>()((set) => ({
  dir: '',
  setDir: (dir) => {
    set({ dir });
  },
}));
