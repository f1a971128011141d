// Stand-in of the text module: English lookup with placeholders for the keys the tabs use,
// shortcut labels and a fixed language store, with the exports the page builds against.
import { create } from 'zustand';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

const en: Record<string, string> = {
  'graph.title': 'Graph',
  'tasks.title': 'Tasks',
  'library.title': 'Library',
  'editor.closeTab': 'Close ⌘W',
  'editor.closeNote': 'Close {title}',
  'editor.closeTabMenu': 'Close',
  'editor.closeOtherTabs': 'Close Others',
  'editor.closeTabsToLeft': 'Close Tabs to the Left',
  'editor.closeTabsToRight': 'Close Tabs to the Right',
  'split.openAside': 'Open to the side',
  'split.close': 'Close split view',
  'session.leftClosed': '“{title}” was left closed',
  'session.leftClosedMany': '{count} notes were left closed',
  'session.leftClosedHint':
    "Tamsel quit while opening it last time, so it wasn't reopened. Open it again when you're ready.",
};

const glyphNames: Record<string, string> = { '⌘': 'Ctrl', '⌃': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };

export function shortcutLabel(text: string): string {
  return text.replace(/([⌘⌃⌥⇧])(?=(.?))/gu, (_glyph, glyph: string, next: string) => {
    const name = glyphNames[glyph] ?? glyph;
    return next === '' ? name : `${name}+`;
  });
}

export function translate(_language: Language, key: string, params?: TextParams): string {
  const text = en[key] ?? key;
  return shortcutLabel(
    text.replace(/\{\{(\w+)\}\}|\{(\w+)\}/g, (whole, a?: string, b?: string) => {
      const value = params?.[a ?? b ?? ''];
      return value === undefined ? whole : String(value);
    }),
  );
}

export function isFirstStart(): boolean {
  return false;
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
