// Stand-in of the interface texts: the lookup with the keys the main window's frame uses.
import { create } from 'zustand';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

const en: Record<string, string> = {
  'welcome.tagline': 'Plain markdown notes. Yours, on disk.',
  'welcome.create': 'Create new vault',
  'welcome.open': 'Open existing',
  'welcome.detail': 'Your notes live in a folder you own, as plain .md files',
  'common.external': 'External',
  'common.copied': 'Copied',
  'common.settings': 'Settings',
  'common.newNote': 'New note',
  'common.close': 'Close',
  'common.untitled': 'Untitled',
  'sidebar.search': 'Search…',
  'sidebar.resize': 'Drag to resize, double-click to reset',
  'daily.new': 'New daily note',
  'library.title': 'Library',
  'search.title': 'Search all notes',
  'tasks.title': 'Tasks',
  'graph.title': 'Graph',
  'editor.toggleSidebar': 'Toggle sidebar ⌘\\',
  'editor.showSource': 'Show Markdown source',
  'editor.showRich': 'Show rich editor',
  'editor.emptyTitle': 'Nothing open yet',
  'editor.emptyDetail': 'Jump to a note, or start something new.',
  'editor.noteActions': 'Note actions',
  'editor.exportMarkdown': 'Export as Markdown',
  'editor.exportPdf': 'Export as PDF',
  'editor.exportHtml': 'Export as HTML',
  'editor.copyRich': 'Copy as rich text',
  'editor.copyMarkdown': 'Copy Markdown',
  'editor.copyPath': 'Copy path',
  'editor.deleteNote': 'Delete note',
  'palette.toggleFocus': 'Toggle focus mode',
  'focus.entered': 'Focus mode on · ⌘⇧F to exit',
  'split.splitPane': 'Split this pane',
  'split.options': 'Pane options',
  'split.swap': 'Swap with next pane',
  'split.openPanes': 'Open panes',
  'split.closePane': 'Close this pane',
  'settings.shortcut.back': 'Back',
  'settings.shortcut.forward': 'Forward',
  'settings.shortcut.paneNext': 'Next pane',
  'settings.shortcut.palette': 'Command palette',
  'settings.shortcut.newNote': 'New note',
  'settings.shortcut.dailyNote': 'Daily note',
  'settings.shortcut.find': 'Find in note',
  'settings.shortcut.sidebar': 'Toggle sidebar',
  'settings.shortcut.closeTab': 'Close tab',
  'settings.shortcut.openFile': 'Open file',
  'settings.theme.system': 'System',
  'settings.theme.light': 'Light',
  'settings.theme.dark': 'Dark',
  'settings.palette.light': 'Light palette',
  'settings.palette.dark': 'Dark palette',
  'theme.switch': 'Theme',
  'link.invalid': 'Could not open that tamsel:// link',
  'palette.default': 'Default',
  'palette.paper': 'Paper',
  'palette.paperTextured': 'Paper (textured)',
  'palette.basalt': 'Basalt',
  'palette.tokyoTechno': 'Tokyo Techno',
  'palette.earlyEmber': 'Early Ember',
  'palette.neonNoir': 'Neon Noir',
};

export function shortcutLabel(text: string): string {
  return text.replaceAll('⌘', 'Ctrl+').replaceAll('⇧', 'Shift+').replaceAll('⌥', 'Alt+');
}

export function translate(_language: Language, key: string, params?: TextParams): string {
  const text = (en[key] ?? key).replace(/\{\{?(\w+)\}?\}/g, (whole, name: string) =>
    params && name in params ? String(params[name]) : whole,
  );
  return shortcutLabel(text);
}

interface LanguageState {
  language: Language;
  startup: () => Promise<void>;
  setLanguage: (language: Language) => void;
  applyRemoteLanguage: (language: Language) => void;
}

export const useLanguageStore = create<LanguageState>()((set) => ({
  language: 'en',
  startup: () => Promise.resolve(),
  setLanguage: (language) => {
    set({ language });
  },
  applyRemoteLanguage: (language) => {
    set({ language });
  },
}));

export function uiText(key: string, params?: TextParams): string {
  return translate(useLanguageStore.getState().language, key, params);
}

export function useText(): (key: string, params?: TextParams) => string {
  const language = useLanguageStore((s) => s.language);
  return (key, params) => translate(language, key, params);
}

export function isFirstStart(): boolean {
  return false;
}
