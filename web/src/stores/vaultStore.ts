// Stand-in of the vault store: opening a vault from the back end's answer and the members
// the main window's frame reads.
import { create } from 'zustand';
import { toast } from 'sonner';

import { api, errorMessage, type DarkPalette, type LightPalette, type OpenedVault, type Theme, type TreeNode } from '../api';
import { useTabsStore } from '../tabs/tabsStore';
import { viewToTab, type View } from '../tabs/tabs';
import { uiText } from '../text';
import { applyPalettes, applyTheme } from './look';

export interface VaultState {
  status: 'loading' | 'welcome' | 'ready';
  root: string;
  name: string;
  tree: TreeNode[];
  vaultVersion: number;
  expanded: ReadonlySet<string>;
  recentNotes: string[];
  view: View | null;
  theme: Theme;
  lightPalette: LightPalette;
  darkPalette: DarkPalette;
  startup: () => Promise<void>;
  chooseVault: () => Promise<void>;
  createVault: () => Promise<void>;
  refreshTree: () => Promise<void>;
  setView: (view: View | null, options?: { record?: boolean }) => void;
  expandTo: (rel: string) => void;
  pushRecent: (rel: string) => void;
  createNote: (folder: string) => Promise<string | null>;
  openDailyNote: (date?: Date) => Promise<string | null>;
  setTheme: (theme: Theme) => Promise<void>;
  setLightPalette: (palette: LightPalette) => Promise<void>;
  setDarkPalette: (palette: DarkPalette) => Promise<void>;
}

export const useVaultStore = create<VaultState>()((set, get) => {
  const adopt = (vault: OpenedVault) => {
    applyPalettes({ light: vault.lightPalette, dark: vault.darkPalette });
    applyTheme(vault.theme);
    set({
      status: 'ready',
      root: vault.root,
      name: vault.name,
      tree: vault.tree,
      theme: vault.theme,
      lightPalette: vault.lightPalette,
      darkPalette: vault.darkPalette,
      vaultVersion: Date.now(),
      view: null,
      expanded: new Set(),
    });
    useTabsStore.getState().clear();
  };
  const opening = async (ask: () => Promise<OpenedVault | null>) => {
    try {
      const vault = await ask();
      if (vault) adopt(vault);
    } catch (error) {
      toast.error(errorMessage(error));
    }
  };
  return {
    status: 'loading',
    root: '',
    name: '',
    tree: [],
    vaultVersion: 0,
    expanded: new Set(),
    recentNotes: [],
    view: null,
    theme: 'system',
    lightPalette: 'default',
    darkPalette: 'default',
    startup: async () => {
      try {
        const vault = await api.startup();
        if (vault) adopt(vault);
        else {
          applyTheme('system');
          set({ status: 'welcome' });
        }
      } catch (error) {
        toast.error(errorMessage(error));
        set({ status: 'welcome' });
      }
    },
    chooseVault: () => opening(() => api.chooseVault()),
    createVault: () => opening(() => api.createVault()),
    refreshTree: async () => {
      if (get().status !== 'ready') return;
      const tree = await api.loadTree().catch(() => null);
      if (tree) set({ tree, vaultVersion: get().vaultVersion + 1 });
    },
    setView: (view) => {
      set({ view });
      if (!view) return;
      useTabsStore.getState().open(viewToTab(view));
      if (view.type === 'note' && view.note.kind === 'vault') {
        get().expandTo(view.note.rel);
        get().pushRecent(view.note.rel);
      }
    },
    expandTo: (rel) => {
      const parts = rel.split('/');
      const expanded = new Set(get().expanded);
      for (let i = 1; i < parts.length; i++) expanded.add(parts.slice(0, i).join('/'));
      set({ expanded });
    },
    pushRecent: (rel) => {
      set({ recentNotes: [rel, ...get().recentNotes.filter((r) => r !== rel)].slice(0, 8) });
    },
    createNote: async (folder) => {
      try {
        const rel = await api.createNote(folder, uiText('common.untitled'));
        await get().refreshTree();
        get().setView({ type: 'note', note: { kind: 'vault', rel } });
        return rel;
      } catch (error) {
        toast.error(errorMessage(error));
        return null;
      }
    },
    openDailyNote: () => Promise.resolve(null),
    setTheme: (theme) => {
      applyTheme(theme);
      set({ theme });
      return api.setTheme(theme).then(
        () => {},
        (error: unknown) => {
          toast.error(errorMessage(error));
        },
      );
    },
    setLightPalette: (lightPalette) => {
      applyPalettes({ light: lightPalette, dark: get().darkPalette });
      set({ lightPalette });
      return api.setLightPalette(lightPalette).then(
        () => {},
        (error: unknown) => {
          toast.error(errorMessage(error));
        },
      );
    },
    setDarkPalette: (darkPalette) => {
      applyPalettes({ light: get().lightPalette, dark: darkPalette });
      set({ darkPalette });
      return api.setDarkPalette(darkPalette).then(
        () => {},
        (error: unknown) => {
          toast.error(errorMessage(error));
        },
      );
    },
  };
});
