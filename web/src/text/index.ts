// Stand-in for the page's text lookup until the real module lands: the same exports, each
// answering the key itself.
import { create } from 'zustand';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

export function translate(...args: [language: Language, key: string, params?: TextParams]): string {
  return args[1];
}

export function uiText(key: string, params?: TextParams): string {
  return translate('en', key, params);
}

export function useText(): (key: string, params?: TextParams) => string {
  return uiText;
}

export function shortcutLabel(text: string): string {
  return text;
}

interface LanguageState {
  language: Language;
  startup(): Promise<void>;
  setLanguage(language: Language): Promise<void>;
  applyRemoteLanguage(language: Language): void;
}

export const useLanguageStore = create<LanguageState>()((set) => ({
  language: 'en',
  startup: () => Promise.resolve(),
  setLanguage: (language) => {
    set({ language });
    return Promise.resolve();
  },
  applyRemoteLanguage: (language) => {
    set({ language });
  },
}));

export function isFirstStart(): boolean {
  return false;
}
