import { describe, expect, test, vi } from 'vitest';

import type { Theme, WindowTheme } from '../api';
import {
  browserLookEnv,
  clampSidebarWidth,
  createLook,
  readStoredNoteZoom,
  readStoredPalettes,
  readStoredTheme,
  readStoredTypography,
  zoomStep,
  type LookEnv,
  type LookRoot,
} from './look';
import { readStorage, removeStorage, storageKeys, writeStorage } from './storage';
import { BrokenStorage, stubMemoryStorage } from './testStorage';

const storage = stubMemoryStorage();

describe('stored look values', () => {
  test.each([
    [null, 'system'],
    ['dark', 'dark'],
    ['light', 'light'],
    ['Dark', 'system'],
    ['"dark"', 'system'],
    ['', 'system'],
  ])('theme %j reads as %s', (stored, expected) => {
    if (stored !== null) storage().setItem(storageKeys.theme, stored);
    expect(readStoredTheme()).toBe(expected);
  });

  test.each([
    [null, { light: 'default', dark: 'default' }],
    ['{"light":"paper"}', { light: 'paper', dark: 'default' }],
    ['{"light":"paper-textured","dark":"neon-noir"}', { light: 'paper-textured', dark: 'neon-noir' }],
    // Names of the other look, and names of no look at all.
    ['{"light":"basalt","dark":"paper"}', { light: 'default', dark: 'default' }],
    ['{"light":3,"dark":null}', { light: 'default', dark: 'default' }],
    ['not json', { light: 'default', dark: 'default' }],
    ['["paper","basalt"]', { light: 'default', dark: 'default' }],
    ['"paper"', { light: 'default', dark: 'default' }],
  ])('palettes %j read as %j', (stored, expected) => {
    if (stored !== null) storage().setItem(storageKeys.palettes, stored);
    expect(readStoredPalettes()).toEqual(expected);
  });

  const typographyDefault = { fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' };
  test.each([
    [null, typographyDefault],
    ['{"fontSize":"huge"}', typographyDefault],
    ['{"fontSize":"larger","lineWidth":"narrow","lineHeight":"loose"}', { fontSize: 'larger', lineWidth: 'narrow', lineHeight: 'loose' }],
    ['{"fontSize":"small","lineWidth":960,"lineHeight":"compact"}', { fontSize: 'small', lineWidth: 'wide', lineHeight: 'compact' }],
    ['{"lineWidth":"toString"}', typographyDefault],
    ['null', typographyDefault],
    ['{broken', typographyDefault],
  ])('typography %j reads as %j', (stored, expected) => {
    if (stored !== null) storage().setItem(storageKeys.typography, stored);
    expect(readStoredTypography()).toEqual(expected);
  });

  test.each([
    [null, 1],
    ['1.25', 1.25],
    ['0.8', 0.8],
    ['1.6', 1.6],
    ['1.3', 1],
    ['2', 1],
    ['', 1],
    ['zoom', 1],
  ])('note zoom %j reads as %d', (stored, expected) => {
    if (stored !== null) storage().setItem(storageKeys.noteZoom, stored);
    expect(readStoredNoteZoom()).toBe(expected);
  });

  test('a storage that throws gives the defaults and swallows writes', () => {
    vi.stubGlobal('localStorage', new BrokenStorage());
    expect(readStorage(storageKeys.theme)).toBeNull();
    expect(readStoredTheme()).toBe('system');
    expect(readStoredTypography()).toEqual(typographyDefault);
    expect(() => {
      writeStorage(storageKeys.theme, 'dark');
      removeStorage(storageKeys.theme);
    }).not.toThrow();
  });

  test('a page without storage gives the defaults', () => {
    vi.stubGlobal('localStorage', undefined);
    expect(readStoredPalettes()).toEqual({ light: 'default', dark: 'default' });
    expect(readStoredNoteZoom()).toBe(1);
  });
});

describe('zoom stepping', () => {
  test.each([
    [1, 1, 1.1],
    [1.1, 1, 1.25],
    [1.6, 1, 1.6],
    [1.3, 1, 1.4],
    [1, -1, 0.9],
    [0.8, -1, 0.8],
    [1.3, -1, 1.25],
    [1.0000001, 1, 1.1],
    [1.0000001, -1, 0.9],
    [1.6, 0, 1],
    [0.8, 0, 1],
  ])('from %d in direction %d gives %d', (current, direction, expected) => {
    expect(zoomStep(current, direction)).toBe(expected);
  });
});

describe('sidebar width', () => {
  test.each([
    [100, undefined, 200],
    [240, undefined, 240],
    [1000, undefined, 480],
    [250.6, undefined, 251],
    [470, 1000, 450],
    [470, 1001, 450],
    [300, 300, 200],
    [Number.NaN, undefined, 240],
    [Number.POSITIVE_INFINITY, undefined, 240],
    ['300', undefined, 240],
  ])('%j in a window %j wide is %d', (width, windowWidth, expected) => {
    expect(clampSidebarWidth(width, windowWidth)).toBe(expected);
  });
});

/** A document element and web view to watch the look's decisions on. */
function fakeEnv(options: Partial<{ dark: boolean; reduced: boolean; visible: boolean; sinceLoad: number; platform: string; transitions: boolean }> = {}) {
  const classes = new Set<string>();
  const attributes = new Map<string, string>();
  const variables = new Map<string, string>();
  const root: LookRoot = {
    classList: {
      contains: (name) => classes.has(name),
      toggle: (name, force) => (force ? classes.add(name) : classes.delete(name)),
    },
    getAttribute: (name) => attributes.get(name) ?? null,
    setAttribute: (name, value) => attributes.set(name, value),
    removeAttribute: (name) => attributes.delete(name),
    style: { setProperty: (name, value) => variables.set(name, value) },
  };
  const state = { dark: false, reduced: false, visible: true, sinceLoad: 5000, platform: 'Win32', transitions: true, ...options };
  const transitions: number[] = [];
  const sent: (WindowTheme | null)[] = [];
  let failSend = false;
  let onSystemChange: (() => void) | undefined;
  const env: LookEnv = {
    root: () => root,
    prefersDark: () => state.dark,
    prefersReducedMotion: () => state.reduced,
    viewTransition: () =>
      state.transitions
        ? (update) => {
            transitions.push(transitions.length);
            update();
          }
        : undefined,
    pageVisible: () => state.visible,
    sinceLoadMs: () => state.sinceLoad,
    platform: () => state.platform,
    setWindowTheme: (theme) => {
      sent.push(theme);
      return failSend ? Promise.reject(new Error('no window')) : Promise.resolve();
    },
    watchPrefersDark: (onChange) => {
      onSystemChange = onChange;
    },
  };
  return {
    env,
    state,
    transitions,
    sent,
    failNextSends: (fail: boolean) => {
      failSend = fail;
    },
    systemChanged: () => onSystemChange?.(),
    marks: () => ({ dark: classes.has('dark'), palette: attributes.get('data-palette') ?? null }),
    variables,
  };
}

describe('applyTheme', () => {
  test.each<[Theme, boolean, boolean]>([
    ['light', false, false],
    ['light', true, false],
    ['dark', false, true],
    ['system', true, true],
    ['system', false, false],
  ])('theme %s with the system dark %s shows dark %s', (theme, systemDark, dark) => {
    const page = fakeEnv({ dark: systemDark });
    createLook(page.env).applyTheme(theme);
    expect(page.marks()).toEqual({ dark, palette: null });
    expect(storage().getItem(storageKeys.theme)).toBe(theme);
  });

  test('puts the palette of the look shown on the document', () => {
    const page = fakeEnv();
    const look = createLook(page.env);
    look.applyPalettes({ light: 'paper', dark: 'basalt' });
    look.applyTheme('dark');
    expect(page.marks()).toEqual({ dark: true, palette: 'basalt' });
    look.applyTheme('light');
    expect(page.marks()).toEqual({ dark: false, palette: 'paper' });
  });

  test('starts with the stored palettes', () => {
    storage().setItem(storageKeys.palettes, '{"dark":"tokyo-techno"}');
    const page = fakeEnv();
    createLook(page.env).applyTheme('dark');
    expect(page.marks()).toEqual({ dark: true, palette: 'tokyo-techno' });
  });

  test.each([
    ['a change on a settled, visible page', {}, 1],
    ['the first 1.5 s after load', { sinceLoad: 1500 }, 0],
    ['a hidden page', { visible: false }, 0],
    ['reduced motion', { reduced: true }, 0],
    ['a web view without transitions', { transitions: false }, 0],
  ])('view transitions: %s → %d', (_what, options, count) => {
    const page = fakeEnv(options);
    createLook(page.env).applyTheme('dark');
    expect(page.marks().dark).toBe(true);
    expect(page.transitions.length).toBe(count);
  });

  test('the look already shown is applied without a transition', () => {
    const page = fakeEnv({ dark: true });
    const look = createLook(page.env);
    look.applyTheme('dark');
    look.applyTheme('system');
    look.applyTheme('dark');
    expect(page.transitions.length).toBe(1);
  });

  test('sends the native window theme once per value, and again after a failure', async () => {
    const page = fakeEnv();
    const look = createLook(page.env);
    look.applyTheme('dark');
    look.applyTheme('dark');
    look.applyTheme('system');
    look.applyTheme('light');
    expect(page.sent).toEqual(['dark', null, 'light']);

    page.failNextSends(true);
    look.applyTheme('dark');
    await Promise.resolve();
    await Promise.resolve();
    page.failNextSends(false);
    look.applyTheme('dark');
    expect(page.sent).toEqual(['dark', null, 'light', 'dark', 'dark']);
  });

  test('leaves the native window theme alone off the target system', () => {
    const page = fakeEnv({ platform: 'Linux x86_64' });
    createLook(page.env).applyTheme('dark');
    expect(page.sent).toEqual([]);
  });

  test('follows the system preference once per page', () => {
    const page = fakeEnv();
    const look = createLook(page.env);
    look.applyTheme('system');
    look.followSystemTheme(() => 'system');
    look.followSystemTheme(() => 'light');
    page.state.dark = true;
    page.systemChanged();
    expect(page.marks().dark).toBe(true);
  });
});

describe('applyPalettes', () => {
  test('changes the attribute only for the look shown, and stores both', () => {
    const page = fakeEnv();
    const look = createLook(page.env);
    look.applyTheme('dark');
    const before = page.transitions.length;
    look.applyPalettes({ light: 'paper-textured', dark: 'default' });
    expect(page.marks()).toEqual({ dark: true, palette: null });
    expect(page.transitions.length).toBe(before);
    expect(JSON.parse(storage().getItem(storageKeys.palettes) ?? '')).toEqual({ light: 'paper-textured', dark: 'default' });

    look.applyPalettes({ light: 'paper-textured', dark: 'early-ember' });
    expect(page.marks()).toEqual({ dark: true, palette: 'early-ember' });
    expect(page.transitions.length).toBe(before + 1);
  });
});

describe('typography and zoom', () => {
  test('sets the note variables and stores the record', () => {
    const page = fakeEnv();
    const look = createLook(page.env);
    look.applyTypography({ fontSize: 'larger', lineWidth: 'narrow', lineHeight: 'loose' });
    expect(Object.fromEntries(page.variables)).toEqual({ '--note-size': '18px', '--note-width': '760px', '--note-leading': '2' });
    expect(readStoredTypography()).toEqual({ fontSize: 'larger', lineWidth: 'narrow', lineHeight: 'loose' });
  });

  test.each([
    [1.4, 1.4],
    [1.3, 1],
    [Number.NaN, 1],
  ])('zoom %d applies and stores %d', (step, expected) => {
    const page = fakeEnv();
    expect(createLook(page.env).applyNoteZoom(step)).toBe(expected);
    expect(page.variables.get('--note-zoom')).toBe(String(expected));
    expect(storage().getItem(storageKeys.noteZoom)).toBe(String(expected));
  });
});

describe('the look in the web view', () => {
  /** A page whose media queries answer from `matches`. */
  function stubPage(matches: Record<string, boolean>, platform: string) {
    const classes = new Set<string>();
    const attributes = new Map<string, string>();
    const transitions: (() => void)[] = [];
    const listeners: (() => void)[] = [];
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: matches[query] ?? false,
      addEventListener: (_type: string, listener: () => void) => listeners.push(listener),
    }));
    vi.stubGlobal('document', {
      documentElement: {
        classList: { contains: (n: string) => classes.has(n), toggle: (n: string, f: boolean) => (f ? classes.add(n) : classes.delete(n)) },
        getAttribute: (n: string) => attributes.get(n) ?? null,
        setAttribute: (n: string, v: string) => attributes.set(n, v),
        removeAttribute: (n: string) => attributes.delete(n),
        style: { setProperty: () => undefined },
      },
      visibilityState: 'visible',
      startViewTransition: (update: () => void) => {
        transitions.push(update);
        update();
      },
    });
    vi.stubGlobal('performance', { now: () => 10_000 });
    vi.stubGlobal('navigator', { platform });
    return { classes, transitions, listeners };
  }

  test('reads the system preferences through the media queries', () => {
    const dark = stubPage({ '(prefers-color-scheme: dark)': true }, 'Linux x86_64');
    const sent: unknown[] = [];
    const look = createLook({ ...browserLookEnv(), setWindowTheme: (t) => (sent.push(t), Promise.resolve()) });
    look.applyTheme('system');
    expect(dark.classes.has('dark')).toBe(true);
    expect(dark.transitions).toHaveLength(1);
    expect(sent).toEqual([]);

    const reduced = stubPage({ '(prefers-color-scheme: dark)': false, '(prefers-reduced-motion: reduce)': true }, 'Win32');
    const look2 = createLook({ ...browserLookEnv(), setWindowTheme: (t) => (sent.push(t), Promise.resolve()) });
    look2.applyTheme('dark');
    expect(reduced.classes.has('dark')).toBe(true);
    expect(reduced.transitions).toHaveLength(0);
    expect(sent).toEqual(['dark']);

    look2.followSystemTheme(() => 'system');
    expect(reduced.listeners).toHaveLength(1);
    reduced.listeners[0]?.();
    expect(reduced.classes.has('dark')).toBe(false);
  });
});
