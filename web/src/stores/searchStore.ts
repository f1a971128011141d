// Stand-in of the search panel's store: shown or not.
import { create } from 'zustand';

export interface SearchState {
  open: boolean;
  show: (query?: string) => void;
  close: () => void;
  reset: (root: string) => void;
}

export const useSearchStore = create<SearchState>()((set) => ({
  open: false,
  show: () => {
    set({ open: true });
  },
  close: () => {
    set({ open: false });
  },
  reset: () => {
    set({ open: false });
  },
}));
