// Stand-in of the look functions: the dark mark, the palette attribute, the typography and
// zoom variables, each stored for the next start.
import type { DarkPalette, LightPalette, Theme, Typography } from '../api';
import { readStorage, writeStorage } from './storage';

export const noteZoomSteps = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6] as const;
export const defaultTypography: Typography = { fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' };

export interface Palettes {
  light: LightPalette;
  dark: DarkPalette;
}

let palettes: Palettes = { light: 'default', dark: 'default' };
let theme: Theme = 'system';

function prefersDark(): boolean {
  return typeof window !== 'undefined' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

function show(): void {
  const dark = theme === 'dark' || (theme === 'system' && prefersDark());
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
  const palette = dark ? palettes.dark : palettes.light;
  if (palette === 'default') root.removeAttribute('data-palette');
  else root.setAttribute('data-palette', palette);
}

export function applyTheme(next: Theme): void {
  theme = next;
  show();
  writeStorage('tamsel:theme', next);
}

export function applyPalettes(next: Palettes): void {
  palettes = next;
  show();
  writeStorage('tamsel:palettes', JSON.stringify(next));
}

export function applyTypography(next: Typography): void {
  writeStorage('tamsel:typography', JSON.stringify(next));
}

export function applyNoteZoom(step: number): void {
  const value = (noteZoomSteps as readonly number[]).includes(step) ? step : 1;
  document.documentElement.style.setProperty('--note-zoom', String(value));
  writeStorage('tamsel:noteZoom', String(value));
}

export function zoomStep(current: number, direction: number): number {
  if (direction === 0) return 1;
  if (direction > 0) return noteZoomSteps.find((s) => s > current + 0.000001) ?? 1.6;
  return noteZoomSteps.toReversed().find((s) => s < current - 0.000001) ?? 0.8;
}

export function readStoredTheme(): Theme {
  const stored = readStorage('tamsel:theme');
  return stored === 'light' || stored === 'dark' ? stored : 'system';
}

export function readStoredPalettes(): Palettes {
  try {
    const parsed = JSON.parse(readStorage('tamsel:palettes') ?? '{}') as Partial<Palettes>;
    return { light: parsed.light ?? 'default', dark: parsed.dark ?? 'default' };
  } catch {
    return { light: 'default', dark: 'default' };
  }
}

export function readStoredTypography(): Typography {
  return defaultTypography;
}

export function readStoredNoteZoom(): number {
  const value = Number(readStorage('tamsel:noteZoom'));
  return (noteZoomSteps as readonly number[]).includes(value) ? value : 1;
}
