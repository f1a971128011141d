// Stand-in of the interface-state store: the members the main window's shortcuts use.
import { create } from 'zustand';

export interface UiState {
  paletteOpen: boolean;
  paletteQuery: string;
  paletteAside: boolean;
  openPaletteWith: (query: string) => void;
  setPaletteOpen: (open: boolean) => void;
  openPaletteAside: () => void;
  sidebarHidden: boolean;
  toggleSidebar: () => void;
  focusMode: boolean;
  toggleFocusMode: () => void;
  typewriterScroll: boolean;
  paragraphFocus: boolean;
  toggleParagraphFocus: () => void;
  importOpen: boolean;
  setImportOpen: (open: boolean) => void;
  whatsNew: unknown;
  setWhatsNew: (notes: unknown) => void;
}

export const useUiStore = create<UiState>()((set) => ({
  paletteOpen: false,
  paletteQuery: '',
  paletteAside: false,
  openPaletteWith: (query) => {
    set({ paletteOpen: true, paletteQuery: query, paletteAside: false });
  },
  setPaletteOpen: (open) => {
    set({ paletteOpen: open, paletteAside: false });
  },
  openPaletteAside: () => {
    set({ paletteOpen: true, paletteAside: true });
  },
  sidebarHidden: false,
  toggleSidebar: () => {
    set((s) => ({ sidebarHidden: !s.sidebarHidden }));
  },
  focusMode: false,
  toggleFocusMode: () => {
    set((s) => ({ focusMode: !s.focusMode }));
  },
  typewriterScroll: true,
  paragraphFocus: false,
  toggleParagraphFocus: () => {
    set((s) => ({ paragraphFocus: !s.paragraphFocus }));
  },
  importOpen: false,
  setImportOpen: (open) => {
    set({ importOpen: open });
  },
  whatsNew: null,
  setWhatsNew: (notes) => {
    set({ whatsNew: notes });
  },
}));
