// Stand-in of the interface-state store: the members the main window's frame uses.
import { create } from 'zustand';

import { sidebarWidthDefault, sidebarWidthMax, sidebarWidthMin } from './look';
import { readStorage, removeStorage, writeStorage } from './storage';

const widthKey = 'tamsel.sidebarWidth';

function clamp(width: number): number {
  if (!Number.isFinite(width)) return sidebarWidthDefault;
  return Math.round(Math.min(sidebarWidthMax, Math.max(sidebarWidthMin, width)));
}

function storedWidth(): number {
  const text = readStorage(widthKey);
  return text === null ? sidebarWidthDefault : clamp(Number(text));
}

export interface UiState {
  statusInfoEl: HTMLElement | null;
  setStatusInfoEl: (el: HTMLElement | null) => void;
  paletteOpen: boolean;
  paletteQuery: string;
  paletteAside: boolean;
  openPaletteWith: (query: string) => void;
  setPaletteOpen: (open: boolean) => void;
  openPaletteAside: () => void;
  sidebarHidden: boolean;
  toggleSidebar: () => void;
  sidebarWidth: number;
  setSidebarWidth: (width: number, persist?: boolean) => void;
  shortcutBarHidden: boolean;
  focusMode: boolean;
  toggleFocusMode: () => void;
  markdownSource: boolean;
  toggleMarkdownSource: () => void;
}

let hiddenBeforeFocus = false;

export const useUiStore = create<UiState>()((set, get) => ({
  statusInfoEl: null,
  setStatusInfoEl: (statusInfoEl) => {
    set({ statusInfoEl });
  },
  paletteOpen: false,
  paletteQuery: '',
  paletteAside: false,
  openPaletteWith: (paletteQuery) => {
    set({ paletteOpen: true, paletteQuery, paletteAside: false });
  },
  setPaletteOpen: (paletteOpen) => {
    set({ paletteOpen, paletteAside: false });
  },
  openPaletteAside: () => {
    set({ paletteOpen: true, paletteAside: true });
  },
  sidebarHidden: false,
  toggleSidebar: () => {
    set((s) => ({ sidebarHidden: !s.sidebarHidden }));
  },
  sidebarWidth: storedWidth(),
  setSidebarWidth: (width, persist = false) => {
    const next = clamp(width);
    set({ sidebarWidth: next });
    if (!persist) return;
    if (next === sidebarWidthDefault) removeStorage(widthKey);
    else writeStorage(widthKey, String(next));
  },
  shortcutBarHidden: readStorage('tamsel.shortcutBarHidden') === '1',
  focusMode: false,
  toggleFocusMode: () => {
    if (get().focusMode) {
      set({ focusMode: false, sidebarHidden: hiddenBeforeFocus });
    } else {
      hiddenBeforeFocus = get().sidebarHidden;
      set({ focusMode: true, sidebarHidden: true });
    }
  },
  markdownSource: false,
  toggleMarkdownSource: () => {
    set((s) => ({ markdownSource: !s.markdownSource }));
  },
}));
