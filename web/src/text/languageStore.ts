// The interface language of one window: held in the store, on the document element's
// `lang` and under "tamsel:language" in local storage; the settings file keeps the user's
// choice. A change made here reaches the other window through the settings broadcast.

import { create, type StoreApi, type UseBoundStore } from 'zustand';

import type { SettingsPatch } from '../api/settingsSync';
import type { Language } from './lookup';

export const languageStorageKey = 'tamsel:language';

export interface LanguageState {
  language: Language;
  /** Asks the back end for the saved language; on a first start may switch to Chinese. */
  startup: () => Promise<void>;
  /** A change by the user: applied, broadcast, then saved. */
  setLanguage: (language: Language) => Promise<void>;
  /** A change broadcast by the other window: applied only. */
  applyRemoteLanguage: (language: Language) => void;
}

export type LanguageStore = UseBoundStore<StoreApi<LanguageState>>;

/** The part of local storage this store uses. */
export interface LanguageStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface LanguageStoreDeps {
  getLanguage: () => Promise<Language>;
  saveLanguage: (language: Language) => Promise<unknown>;
  broadcastSettings: (patch: SettingsPatch) => void;
  storage: LanguageStorage | undefined;
  documentElement: { lang: string } | undefined;
  /** The language the web view reports ("zh-TW", "en-US" …). */
  systemLanguage: () => string | undefined;
  /** Tells the user that a change could not be saved. */
  showSaveError: (error: unknown) => void;
}

/** Anything but "zh-CN" (an old or foreign value) means English. */
export function asLanguage(value: unknown): Language {
  return value === 'zh-CN' ? 'zh-CN' : 'en';
}

/** zh, zh-CN, zh-TW, zh-Hant …: any Chinese tag. */
const chineseTag = /^zh\b/i;

export interface CreatedLanguageStore {
  store: LanguageStore;
  /** True when no language had ever been stored before this page loaded. */
  firstStart: boolean;
}

/**
 * Reads the stored language, applies it to the document and writes it back (so that the
 * key exists from the first start on), then builds the store around it.
 */
export function createLanguageStore(deps: LanguageStoreDeps): CreatedLanguageStore {
  let stored: string | null = null;
  // Storage that cannot be read counts as not a first start: guessing the language again
  // on every start would override a choice the user made.
  let firstStart = false;
  try {
    stored = deps.storage?.getItem(languageStorageKey) ?? null;
    firstStart = deps.storage !== undefined && stored === null;
  } catch {
    // Read as nothing stored; `stored` keeps its null.
  }

  const apply = (language: Language): void => {
    if (deps.documentElement) deps.documentElement.lang = language;
    try {
      deps.storage?.setItem(languageStorageKey, language);
    } catch {
      // A storage that refuses writes loses only the remembered value; the page goes on.
    }
  };

  const initial = asLanguage(stored);
  apply(initial);

  const store = create<LanguageState>()((set, get) => {
    const take = (language: Language): void => {
      apply(language);
      set({ language });
    };

    return {
      language: initial,
      startup: async () => {
        let saved: Language;
        try {
          saved = asLanguage(await deps.getLanguage());
        } catch {
          return;
        }
        if (firstStart && saved === 'en' && chineseTag.test(deps.systemLanguage() ?? '')) {
          await get().setLanguage('zh-CN');
          return;
        }
        take(saved);
      },
      setLanguage: async (language) => {
        take(language);
        deps.broadcastSettings({ language });
        try {
          await deps.saveLanguage(language);
        } catch (error) {
          // The page keeps the new language; the settings file keeps the old one until
          // the next change, and the user is told so.
          deps.showSaveError(error);
        }
      },
      applyRemoteLanguage: (language) => {
        take(asLanguage(language));
      },
    };
  });

  return { store, firstStart };
}
