// Stand-in of the text module: lookup with placeholders and shortcut labels, and a small
// language store, with the exports the rest of the page builds against.
import { create } from 'zustand';

import { en } from './en';
import { zhCN } from './zhCN';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

const tables: Record<Language, Record<string, string>> = { en, 'zh-CN': zhCN };

function isMac(): boolean {
  return typeof navigator !== 'undefined' && navigator.userAgent.toLowerCase().includes('mac');
}

const glyphNames: Record<string, string> = { '⌘': 'Ctrl', '⌃': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };

export function shortcutLabel(text: string): string {
  if (isMac()) return text;
  let out = '';
  const chars = Array.from(text);
  chars.forEach((c, i) => {
    const name = glyphNames[c];
    if (name === undefined) out += c;
    else out += i + 1 < chars.length ? `${name}+` : name;
  });
  return out;
}

export function translate(language: Language, key: string, params?: TextParams): string {
  const text = tables[language][key] ?? key;
  const filled = text.replace(/\{\{(\w+)\}\}|\{(\w+)\}/g, (whole, a?: string, b?: string) => {
    const name = a ?? b ?? '';
    const value = params?.[name];
    return value === undefined ? whole : String(value);
  });
  return shortcutLabel(filled);
}

let firstStart = false;
function startingLanguage(): Language {
  try {
    const stored = localStorage.getItem('tamsel:language');
    firstStart = stored === null;
    return stored === 'zh-CN' ? 'zh-CN' : 'en';
  } catch {
    return 'en';
  }
}

export function isFirstStart(): boolean {
  return firstStart;
}

interface LanguageState {
  language: Language;
  startup: () => Promise<void>;
  setLanguage: (language: Language) => void;
  applyRemoteLanguage: (language: Language) => void;
}

export const useLanguageStore = create<LanguageState>()((set) => ({
  language: typeof localStorage === 'undefined' ? 'en' : startingLanguage(),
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
