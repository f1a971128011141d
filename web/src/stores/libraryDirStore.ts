// Stand-in of the library's folder.
import { create } from 'zustand';

export const useLibraryDirStore = create<{ dir: string; setDir: (dir: string) => void }>()((set) => ({
  dir: '',
  setDir: (dir) => {
    set({ dir });
  },
}));
