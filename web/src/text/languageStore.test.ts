import { describe, expect, it } from 'vitest';

import { createClient } from '../api/client';
import { FakeBus, FakeTransport } from '../api/fakeTransport';
import { settingsChangedEvent, type SettingsAppliers } from '../api/settingsSync';
import type { Language } from './lookup';
import { createLanguageStore, languageStorageKey, type LanguageStorage } from './languageStore';

class MemoryStorage implements LanguageStorage {
  readonly values = new Map<string, string>();
  constructor(entries: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(entries)) this.values.set(key, value);
  }
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.values.set(key, value);
  }
}

interface PageOptions {
  stored?: Record<string, string>;
  saved?: Language | (() => never);
  system?: string;
  transport?: FakeTransport;
  storage?: LanguageStorage;
}

/** One window's language store on a fake back end, with what it did to the page. */
function page(options: PageOptions = {}) {
  const transport = options.transport ?? new FakeTransport('main');
  const saved = options.saved ?? 'en';
  transport.on('get_language', () => (typeof saved === 'function' ? saved() : saved));
  transport.on('set_language', () => null);
  const client = createClient(transport);
  const storage = options.storage ?? new MemoryStorage(options.stored);
  const documentElement = { lang: 'en' };
  const errors: unknown[] = [];
  const created = createLanguageStore({
    getLanguage: () => client.api.getLanguage(),
    saveLanguage: (language) => client.api.setLanguage(language),
    broadcastSettings: client.broadcastSettings,
    storage,
    documentElement,
    systemLanguage: () => options.system,
    showSaveError: (error) => errors.push(error),
  });
  return { ...created, transport, client, storage, documentElement, errors };
}

const commands = (transport: FakeTransport) => transport.calls.map((call) => call.command);

describe('language at page load', () => {
  it.each([
    [{ [languageStorageKey]: 'zh-CN' }, 'zh-CN', false],
    [{ [languageStorageKey]: 'en' }, 'en', false],
    [{ [languageStorageKey]: 'fr' }, 'en', false],
    [{}, 'en', true],
  ] as const)('stored %j starts as %s (first start: %s)', (stored, language, firstStart) => {
    const window = page({ stored });
    expect(window.store.getState().language).toBe(language);
    expect(window.firstStart).toBe(firstStart);
    expect(window.documentElement.lang).toBe(language);
    expect(window.storage.getItem(languageStorageKey)).toBe(language);
  });

  it('survives a storage that throws, without counting it as a first start', () => {
    const broken: LanguageStorage = {
      getItem: () => {
        throw new Error('storage disabled');
      },
      setItem: () => {
        throw new Error('storage disabled');
      },
    };
    const window = page({ storage: broken });
    expect(window.store.getState().language).toBe('en');
    expect(window.firstStart).toBe(false);
  });
});

describe('startup', () => {
  it('switches a first start on a Chinese system to zh-CN and saves it', async () => {
    const window = page({ system: 'zh-TW' });
    await window.store.getState().startup();
    expect(window.store.getState().language).toBe('zh-CN');
    expect(window.documentElement.lang).toBe('zh-CN');
    expect(window.storage.getItem(languageStorageKey)).toBe('zh-CN');
    expect(window.transport.calls.at(-1)).toEqual({ command: 'set_language', args: { language: 'zh-CN' } });
  });

  it.each([
    ['a later start', { [languageStorageKey]: 'en' }, 'zh-CN'],
    ['a system that is not Chinese', {}, 'en-US'],
    ['a tag that only begins with zh', {}, 'zhx'],
  ])('keeps English on %s', async (_, stored, system) => {
    const window = page({ stored, system });
    await window.store.getState().startup();
    expect(window.store.getState().language).toBe('en');
    expect(commands(window.transport)).toEqual(['get_language']);
  });

  it('takes the saved language, and English for one it does not know', async () => {
    const chinese = page({ stored: { [languageStorageKey]: 'en' }, saved: 'zh-CN' });
    await chinese.store.getState().startup();
    expect(chinese.store.getState().language).toBe('zh-CN');
    expect(chinese.storage.getItem(languageStorageKey)).toBe('zh-CN');

    const foreign = page({ stored: { [languageStorageKey]: 'zh-CN' }, saved: 'fr' as Language });
    await foreign.store.getState().startup();
    expect(foreign.store.getState().language).toBe('en');
  });

  it('keeps the starting language when the back end cannot answer', async () => {
    const window = page({
      stored: { [languageStorageKey]: 'zh-CN' },
      saved: () => {
        throw { kind: 'io', message: 'settings unreadable' };
      },
    });
    await window.store.getState().startup();
    expect(window.store.getState().language).toBe('zh-CN');
    expect(window.errors).toEqual([]);
  });
});

/** A window's reactions to the settings broadcast, of which only the language matters here. */
function languageAppliers(apply: (language: Language) => void): SettingsAppliers {
  const ignore = () => {};
  return {
    theme: ignore,
    palettes: ignore,
    language: apply,
    outlineSound: ignore,
    cursorAnimation: ignore,
    imageUpload: ignore,
    typography: ignore,
    typewriterScroll: ignore,
    paragraphFocus: ignore,
    vault: ignore,
  };
}

describe('changing the language', () => {
  it('applies it, then broadcasts it, then saves it', async () => {
    const window = page();
    const atBroadcast: { language: string; lang: string; commands: string[]; payload: unknown }[] = [];
    await window.client.listenEvent(settingsChangedEvent, (event) => {
      atBroadcast.push({
        language: window.store.getState().language,
        lang: window.documentElement.lang,
        commands: commands(window.transport),
        payload: event.payload,
      });
    });

    await window.store.getState().setLanguage('zh-CN');

    expect(atBroadcast).toEqual([
      {
        language: 'zh-CN',
        lang: 'zh-CN',
        commands: [],
        payload: { language: 'zh-CN', source: window.client.sourceId },
      },
    ]);
    expect(window.transport.calls).toEqual([{ command: 'set_language', args: { language: 'zh-CN' } }]);
    expect(window.storage.getItem(languageStorageKey)).toBe('zh-CN');
    expect(window.errors).toEqual([]);
  });

  it('reaches the other window, which applies it without broadcasting or saving', async () => {
    const bus = new FakeBus();
    const settings = page({ transport: new FakeTransport('settings', bus) });
    const main = page({ transport: new FakeTransport('main', bus) });
    for (const window of [settings, main]) {
      await window.client.listenEvent(settingsChangedEvent, (event) => {
        window.client.applySettingsEvent(
          event,
          languageAppliers((language) => {
            window.store.getState().applyRemoteLanguage(language);
          }),
        );
      });
    }
    const emitted: unknown[] = [];
    await main.client.listenEvent(settingsChangedEvent, (event) => emitted.push(event.payload));

    await settings.store.getState().setLanguage('zh-CN');

    expect(main.store.getState().language).toBe('zh-CN');
    expect(main.documentElement.lang).toBe('zh-CN');
    expect(main.storage.getItem(languageStorageKey)).toBe('zh-CN');
    expect(emitted).toHaveLength(1);
    expect(commands(main.transport)).toEqual([]);
    expect(commands(settings.transport)).toEqual(['set_language']);
  });

  it('keeps the new language when saving fails, and reports the back end message', async () => {
    const window = page();
    window.transport.on('set_language', () => {
      throw { kind: 'io', message: 'could not write the settings file' };
    });

    await window.store.getState().setLanguage('zh-CN');

    expect(window.store.getState().language).toBe('zh-CN');
    expect(window.documentElement.lang).toBe('zh-CN');
    expect(window.errors).toHaveLength(1);
    expect(window.errors[0]).toMatchObject({ kind: 'io', message: 'could not write the settings file' });
  });
});
