// The interface's texts: lookup by key in the English or Simplified Chinese table with
// placeholders and shortcut spelling, the hook and the plain function bound to the current
// language, and the language store that decides it.

import { useCallback } from 'react';

import { useLanguageStore } from './languageInstance';
import { translate, type TextParams } from './lookup';

export { translate, shortcutLabel, type Language, type TextParams } from './lookup';
export { useLanguageStore, isFirstStart } from './languageInstance';
export type { LanguageState } from './languageStore';

/** The key's text in the current language, for code outside components. */
export function uiText(key: string, params?: TextParams): string {
  return translate(useLanguageStore.getState().language, key, params);
}

/** A text function bound to the current language; the component re-renders when it changes. */
export function useText(): (key: string, params?: TextParams) => string {
  const language = useLanguageStore((state) => state.language);
  return useCallback((key: string, params?: TextParams) => translate(language, key, params), [language]);
}
