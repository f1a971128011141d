// The main window's interface state: the palette and dialog switches, the sidebar, focus
// mode, the editor switches and the shown note's save state. The sidebar width and the
// shortcut bar are remembered per machine; paragraph focus is a shared setting, saved in
// the back end and sent to the other window.

import { toast } from 'sonner';
import { create } from 'zustand';

import { api, broadcastSettings, errorMessage, trackUsage } from '../api';
import { clampSidebarWidth, sidebarWidthDefault } from './look';
import { readStorage, removeStorage, storageKeys, writeStorage } from './storage';

export type SaveState = 'idle' | 'saving' | 'error';

/** One entry of the release notes the what's-new dialog shows. */
export interface ReleaseNote {
  version: string;
  dateTime: string;
  summary: string;
  changes: string[];
  zh?: { summary: string; changes: string[] };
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

  mcpOpen: boolean;
  tagsOpen: boolean;
  saveTemplateOpen: boolean;
  unusedAssetsOpen: boolean;
  importOpen: boolean;
  setMcpOpen: (open: boolean) => void;
  setTagsOpen: (open: boolean) => void;
  setSaveTemplateOpen: (open: boolean) => void;
  setUnusedAssetsOpen: (open: boolean) => void;
  setImportOpen: (open: boolean) => void;

  whatsNew: ReleaseNote[] | null;
  setWhatsNew: (notes: ReleaseNote[] | null) => void;

  sidebarHidden: boolean;
  toggleSidebar: () => void;
  sidebarWidth: number;
  /** Sets the width (clamped); stores it only when `persist` is true. */
  setSidebarWidth: (width: number, persist?: boolean) => void;
  shortcutBarHidden: boolean;
  toggleShortcutBar: () => void;
  focusMode: boolean;
  toggleFocusMode: () => void;

  typewriterScroll: boolean;
  paragraphFocus: boolean;
  toggleParagraphFocus: () => void;
  markdownSource: boolean;
  toggleMarkdownSource: () => void;

  saveState: SaveState;
  setSaveState: (state: SaveState) => void;
}

/** The stored sidebar width, clamped; the default when nothing usable is stored. */
export function readStoredSidebarWidth(): number {
  const stored = readStorage(storageKeys.sidebarWidth);
  return stored === null ? sidebarWidthDefault : clampSidebarWidth(Number(stored));
}

/** A fresh store, reading what the storage remembers; the page makes one. */
export function createUiStore() {
  return create<UiState>()((set, get) => {
    // The sidebar state from before focus mode, put back when it ends.
    let sidebarBeforeFocus = false;

    const openPalette = (query: string, aside: boolean) => {
      if (!get().paletteOpen) trackUsage('palette');
      set({ paletteOpen: true, paletteQuery: query, paletteAside: aside });
    };

    return {
      statusInfoEl: null,
      setStatusInfoEl: (el) => {
        set({ statusInfoEl: el });
      },

      paletteOpen: false,
      paletteQuery: '',
      paletteAside: false,
      openPaletteWith: (query) => {
        openPalette(query, false);
      },
      setPaletteOpen: (open) => {
        if (open) openPalette('', false);
        else set({ paletteOpen: false, paletteAside: false });
      },
      openPaletteAside: () => {
        openPalette('', true);
      },

      mcpOpen: false,
      tagsOpen: false,
      saveTemplateOpen: false,
      unusedAssetsOpen: false,
      importOpen: false,
      setMcpOpen: (open) => {
        set({ mcpOpen: open });
      },
      setTagsOpen: (open) => {
        set({ tagsOpen: open });
      },
      setSaveTemplateOpen: (open) => {
        set({ saveTemplateOpen: open });
      },
      setUnusedAssetsOpen: (open) => {
        set({ unusedAssetsOpen: open });
      },
      setImportOpen: (open) => {
        set({ importOpen: open });
      },

      whatsNew: null,
      setWhatsNew: (notes) => {
        set({ whatsNew: notes });
      },

      sidebarHidden: false,
      toggleSidebar: () => {
        set({ sidebarHidden: !get().sidebarHidden });
      },
      sidebarWidth: readStoredSidebarWidth(),
      setSidebarWidth: (width, persist = false) => {
        const clamped = clampSidebarWidth(width);
        set({ sidebarWidth: clamped });
        if (!persist) return;
        // The default is what an absent key means: no need to remember it.
        if (clamped === sidebarWidthDefault) removeStorage(storageKeys.sidebarWidth);
        else writeStorage(storageKeys.sidebarWidth, String(clamped));
      },
      shortcutBarHidden: readStorage(storageKeys.shortcutBarHidden) === '1',
      toggleShortcutBar: () => {
        const hidden = !get().shortcutBarHidden;
        set({ shortcutBarHidden: hidden });
        writeStorage(storageKeys.shortcutBarHidden, hidden ? '1' : '0');
      },
      focusMode: false,
      toggleFocusMode: () => {
        if (get().focusMode) {
          set({ focusMode: false, sidebarHidden: sidebarBeforeFocus });
          return;
        }
        sidebarBeforeFocus = get().sidebarHidden;
        set({ focusMode: true, sidebarHidden: true });
        trackUsage('focus_mode');
      },

      typewriterScroll: true,
      paragraphFocus: false,
      toggleParagraphFocus: () => {
        const previous = get().paragraphFocus;
        const next = !previous;
        set({ paragraphFocus: next });
        if (next) trackUsage('paragraph_focus');
        broadcastSettings({ paragraphFocus: next });
        api.setParagraphFocus(next).catch((error: unknown) => {
          // Only this window goes back: the other one keeps what it was sent.
          set({ paragraphFocus: previous });
          toast.error(errorMessage(error));
        });
      },
      markdownSource: false,
      toggleMarkdownSource: () => {
        set({ markdownSource: !get().markdownSource });
      },

      saveState: 'idle',
      setSaveState: (state) => {
        set({ saveState: state });
      },
    };
  });
}

export const useUiStore = createUiStore();
