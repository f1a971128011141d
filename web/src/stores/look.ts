// The look of the page: the dark class and the palette attribute on the document element,
// the note typography and zoom variables, and the remembered values of each. The sheet
// (theme/theme.css) turns these marks into colours; this module only sets them.
//
//   applyTheme, applyPalettes      the marks, inside a view transition where it helps
//   applyTypography, applyNoteZoom the note variables
//   readStored…                    what the last session left, checked and defaulted
//   zoomStep, clampSidebarWidth    the stepping and clamping rules
//   followSystemTheme              re-applies the theme when the system turns dark or light

import { setWindowTheme as clientSetWindowTheme } from '../api';
import type { DarkPalette, LightPalette, Theme, Typography, WindowTheme } from '../api';
import { readStorage, readStoredJson, storageKeys, writeStorage, writeStoredJson } from './storage';

export const themes: readonly Theme[] = ['system', 'light', 'dark'];
export const lightPalettes: readonly LightPalette[] = ['default', 'paper', 'paper-textured'];
export const darkPalettes: readonly DarkPalette[] = ['default', 'basalt', 'tokyo-techno', 'early-ember', 'neon-noir'];

export interface Palettes {
  light: LightPalette;
  dark: DarkPalette;
}
export const defaultPalettes: Palettes = { light: 'default', dark: 'default' };

export const fontSizes: Readonly<Record<Typography['fontSize'], number>> = { small: 14, normal: 15, large: 16, larger: 18 };
export const lineWidths: Readonly<Record<Typography['lineWidth'], number>> = { narrow: 760, medium: 960, wide: 1200 };
export const lineHeights: Readonly<Record<Typography['lineHeight'], number>> = { compact: 1.6, normal: 1.8, loose: 2 };
export const defaultTypography: Typography = { fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' };

export const noteZoomSteps: readonly number[] = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6];

export const sidebarWidthDefault = 240;
export const sidebarWidthMin = 200;
export const sidebarWidthMax = 480;
/** Share of the window the sidebar may take at most. */
export const sidebarWidthWindowShare = 0.45;
/** What Left and Right on the sidebar's resizer change the width by. */
export const sidebarWidthKeyStep = 16;

/** The view transition is skipped this soon after the page loaded: the start shows no flourish. */
export const transitionQuietMs = 1500;

const darkClass = 'dark';
const paletteAttribute = 'data-palette';

function isOneOf<T extends string>(values: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (values as readonly string[]).includes(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A typography record with every member that is missing, not text or not one of its names
 *  replaced by its default. */
export function normalizeTypography(value: unknown): Typography {
  const record = isRecord(value) ? value : {};
  const pick = <K extends keyof Typography>(key: K, names: Readonly<Record<Typography[K], number>>): Typography[K] => {
    const value = record[key];
    return isOneOf(Object.keys(names) as Typography[K][], value) ? value : defaultTypography[key];
  };
  return {
    fontSize: pick('fontSize', fontSizes),
    lineWidth: pick('lineWidth', lineWidths),
    lineHeight: pick('lineHeight', lineHeights),
  };
}

/** One of the zoom steps, or 1 for anything else. */
export function normalizeNoteZoom(value: unknown): number {
  return typeof value === 'number' && noteZoomSteps.includes(value) ? value : 1;
}

const stepTolerance = 0.000001;

/** The zoom step after `current` in `direction`: 0 goes back to 1; up and down stop at the
 *  ends of the steps. */
export function zoomStep(current: number, direction: number): number {
  if (direction === 0) return 1;
  const first = noteZoomSteps[0] ?? 1;
  const last = noteZoomSteps[noteZoomSteps.length - 1] ?? 1;
  if (direction > 0) return noteZoomSteps.find((step) => step > current + stepTolerance) ?? last;
  return noteZoomSteps.findLast((step) => step < current - stepTolerance) ?? first;
}

/**
 * A sidebar width within its bounds, in whole pixels: at least 200, at most 480 and, where
 * the window width is given, at most 45 % of it (never below 200). Anything that is not a
 * finite number gives the default.
 */
export function clampSidebarWidth(width: unknown, windowWidth?: number): number {
  if (typeof width !== 'number' || !Number.isFinite(width)) return sidebarWidthDefault;
  let max = sidebarWidthMax;
  if (windowWidth !== undefined && Number.isFinite(windowWidth)) {
    max = Math.max(sidebarWidthMin, Math.min(max, Math.floor(windowWidth * sidebarWidthWindowShare)));
  }
  return Math.round(Math.min(max, Math.max(sidebarWidthMin, width)));
}

export function readStoredTheme(): Theme {
  const stored = readStorage(storageKeys.theme);
  return isOneOf(themes, stored) ? stored : 'system';
}

export function readStoredPalettes(): Palettes {
  const stored = readStoredJson(storageKeys.palettes);
  if (!isRecord(stored)) return { ...defaultPalettes };
  return {
    light: isOneOf(lightPalettes, stored.light) ? stored.light : 'default',
    dark: isOneOf(darkPalettes, stored.dark) ? stored.dark : 'default',
  };
}

export function readStoredTypography(): Typography {
  return normalizeTypography(readStoredJson(storageKeys.typography));
}

export function readStoredNoteZoom(): number {
  const stored = readStorage(storageKeys.noteZoom);
  return stored === null || stored.trim() === '' ? 1 : normalizeNoteZoom(Number(stored));
}

/** The parts of the document element the look writes. */
export interface LookRoot {
  readonly classList: { contains(name: string): boolean; toggle(name: string, force: boolean): unknown };
  getAttribute(name: string): string | null;
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
  readonly style: { setProperty(name: string, value: string): void };
}

/** What the look needs of the web view and the shell. */
export interface LookEnv {
  root(): LookRoot | undefined;
  prefersDark(): boolean;
  prefersReducedMotion(): boolean;
  /** The web view's view transition, or undefined where it has none. */
  viewTransition(): ((update: () => void) => void) | undefined;
  pageVisible(): boolean;
  /** Milliseconds since the page started loading. */
  sinceLoadMs(): number;
  /** The platform's name as the web view reports it ("Win32", "Linux x86_64", …). */
  platform(): string;
  setWindowTheme(theme: WindowTheme | null): Promise<void>;
  /** Calls `onChange` whenever the system's dark preference changes. */
  watchPrefersDark(onChange: () => void): void;
}

export interface Look {
  readonly applyTheme: (theme: Theme) => void;
  readonly applyPalettes: (palettes: Palettes) => void;
  readonly applyTypography: (typography: Typography) => void;
  /** Applies and stores the zoom; answers the step applied. */
  readonly applyNoteZoom: (step: number) => number;
  readonly currentPalettes: () => Palettes;
  /** Whether the document shows the dark look now. */
  readonly darkShown: () => boolean;
  /** Once per page: re-applies `theme()` whenever the system's preference changes. */
  readonly followSystemTheme: (theme: () => Theme) => void;
}

/** The number a name stands for, or `fallback` for a name the table lacks. */
function valueOf(table: Readonly<Record<string, number>>, name: string, fallback: number): number {
  return Object.hasOwn(table, name) ? (table[name] ?? fallback) : fallback;
}

/** Sentinel for "nothing sent to the window yet": null is a value (follow the system). */
const nothingSent = Symbol('nothing sent');

export function createLook(env: LookEnv): Look {
  let palettes: Palettes | undefined;
  let sentWindowTheme: WindowTheme | null | typeof nothingSent = nothingSent;
  let following = false;

  const currentPalettes = (): Palettes => (palettes ??= readStoredPalettes());

  const shownPalette = (root: LookRoot): string | null => root.getAttribute(paletteAttribute);

  /** Runs a change of the visible look, in a view transition where that is welcome. */
  const changeLook = (update: () => void): void => {
    const transition = env.viewTransition();
    if (
      transition !== undefined &&
      env.pageVisible() &&
      env.sinceLoadMs() > transitionQuietMs &&
      !env.prefersReducedMotion()
    ) {
      transition(update);
    } else {
      update();
    }
  };

  const setMarks = (root: LookRoot, dark: boolean, palette: string | null): void => {
    root.classList.toggle(darkClass, dark);
    if (palette === null) root.removeAttribute(paletteAttribute);
    else root.setAttribute(paletteAttribute, palette);
  };

  const paletteFor = (dark: boolean): string | null => {
    const current = currentPalettes();
    const name = dark ? current.dark : current.light;
    return name === 'default' ? null : name;
  };

  const sendWindowTheme = (theme: Theme): void => {
    // Only the target system's native frames follow a theme set by the page.
    if (!env.platform().toLowerCase().startsWith('win')) return;
    const value: WindowTheme | null = theme === 'system' ? null : theme;
    if (value === sentWindowTheme) return;
    sentWindowTheme = value;
    env.setWindowTheme(value).catch(() => {
      // Forget it, so that the next call tries again.
      sentWindowTheme = nothingSent;
    });
  };

  const applyTheme = (theme: Theme): void => {
    const root = env.root();
    if (root) {
      const dark = theme === 'dark' || (theme === 'system' && env.prefersDark());
      const palette = paletteFor(dark);
      const update = () => {
        setMarks(root, dark, palette);
      };
      if (root.classList.contains(darkClass) === dark && shownPalette(root) === palette) update();
      else changeLook(update);
    }
    sendWindowTheme(theme);
    writeStorage(storageKeys.theme, theme);
  };

  const applyPalettes = (next: Palettes): void => {
    palettes = { light: next.light, dark: next.dark };
    const root = env.root();
    if (root) {
      const dark = root.classList.contains(darkClass);
      const palette = paletteFor(dark);
      const update = () => {
        setMarks(root, dark, palette);
      };
      if (shownPalette(root) === palette) update();
      else changeLook(update);
    }
    writeStoredJson(storageKeys.palettes, palettes);
  };

  const applyTypography = (typography: Typography): void => {
    const root = env.root();
    if (root) {
      // A record from the other window is applied as it came; a name this page does not
      // know still leaves the variable a number.
      const size = valueOf(fontSizes, typography.fontSize, fontSizes.normal);
      root.style.setProperty('--note-size', `${String(size)}px`);
      root.style.setProperty('--note-width', `${String(valueOf(lineWidths, typography.lineWidth, lineWidths.wide))}px`);
      root.style.setProperty('--note-leading', String(valueOf(lineHeights, typography.lineHeight, lineHeights.normal)));
    }
    writeStoredJson(storageKeys.typography, typography);
  };

  const applyNoteZoom = (step: number): number => {
    const zoom = normalizeNoteZoom(step);
    env.root()?.style.setProperty('--note-zoom', String(zoom));
    writeStorage(storageKeys.noteZoom, String(zoom));
    return zoom;
  };

  return {
    applyTheme,
    applyPalettes,
    applyTypography,
    applyNoteZoom,
    currentPalettes: () => ({ ...currentPalettes() }),
    darkShown: () => env.root()?.classList.contains(darkClass) ?? false,
    followSystemTheme: (theme) => {
      if (following) return;
      following = true;
      env.watchPrefersDark(() => {
        applyTheme(theme());
      });
    },
  };
}

function media(query: string): MediaQueryList | undefined {
  try {
    return typeof matchMedia === 'function' ? matchMedia(query) : undefined;
  } catch {
    return undefined;
  }
}

const darkQuery = '(prefers-color-scheme: dark)';

/** The look's environment in the web view. */
export function browserLookEnv(): LookEnv {
  return {
    root: () => (typeof document === 'undefined' ? undefined : document.documentElement),
    prefersDark: () => media(darkQuery)?.matches ?? false,
    prefersReducedMotion: () => media('(prefers-reduced-motion: reduce)')?.matches ?? false,
    viewTransition: () => {
      if (typeof document === 'undefined' || typeof document.startViewTransition !== 'function') return undefined;
      return (update) => {
        document.startViewTransition(update);
      };
    },
    pageVisible: () => typeof document !== 'undefined' && document.visibilityState === 'visible',
    sinceLoadMs: () => (typeof performance === 'undefined' ? 0 : performance.now()),
    platform: () => {
      if (typeof navigator === 'undefined') return '';
      const found = navigator as { userAgentData?: { platform?: string }; platform?: string };
      return found.userAgentData?.platform ?? found.platform ?? '';
    },
    setWindowTheme: clientSetWindowTheme,
    watchPrefersDark: (onChange) => {
      media(darkQuery)?.addEventListener('change', onChange);
    },
  };
}

/** The page's look. */
export const look = createLook(browserLookEnv());

export const applyTheme = look.applyTheme;
export const applyPalettes = look.applyPalettes;
export const applyTypography = look.applyTypography;
export const applyNoteZoom = look.applyNoteZoom;
export const currentPalettes = look.currentPalettes;
export const darkShown = look.darkShown;
export const followSystemTheme = look.followSystemTheme;
