// Stand-in for the interface texts until the real module arrives: the keys are returned as
// they are, so code written against it calls the same functions with the same keys.
import { create } from 'zustand';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

export function shortcutLabel(text: string): string {
  return text;
}

export function translate(_language: Language, key: string, params?: TextParams): string {
  let text = key;
  for (const [name, value] of Object.entries(params ?? {})) text = text.replace(`{${name}}`, String(value));
  return shortcutLabel(text);
}

interface LanguageState {
  language: Language;
  startup: () => void;
  setLanguage: (language: Language) => void;
  applyRemoteLanguage: (language: Language) => void;
}

export const useLanguageStore = create<LanguageState>((set) => ({
  language: 'en',
  startup: () => undefined,
  setLanguage: (language) => { set({ language }); },
  applyRemoteLanguage: (language) => { set({ language }); },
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
