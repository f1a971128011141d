// This page's language store, on the page's client, storage and document. Built while the
// module loads, so the stored language is on the document before the first render.

import { toast } from 'sonner';

import { api, broadcastSettings, errorMessage } from '../api';
import { createLanguageStore, type LanguageStorage } from './languageStore';

function pageStorage(): LanguageStorage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    // Reaching localStorage itself throws where the web view forbids storage.
    return undefined;
  }
}

const created = createLanguageStore({
  getLanguage: () => api.getLanguage(),
  saveLanguage: (language) => api.setLanguage(language),
  broadcastSettings,
  storage: pageStorage(),
  documentElement: typeof document === 'undefined' ? undefined : document.documentElement,
  systemLanguage: () => (typeof navigator === 'undefined' ? undefined : navigator.language),
  showSaveError: (error) => {
    toast.error(errorMessage(error));
  },
});

export const useLanguageStore = created.store;

/** True when this page found no stored language: the application's first start. */
export function isFirstStart(): boolean {
  return created.firstStart;
}
