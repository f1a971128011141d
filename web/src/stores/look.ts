// Stand-in of the look: the constants and the theme and palette marks on the document.
import type { DarkPalette, LightPalette, Theme } from '../api';
import { writeStorage } from './storage';

export const lightPalettes: readonly LightPalette[] = ['default', 'paper', 'paper-textured'];
export const darkPalettes: readonly DarkPalette[] = ['default', 'basalt', 'tokyo-techno', 'early-ember', 'neon-noir'];

export const sidebarWidthDefault = 240;
export const sidebarWidthMin = 200;
export const sidebarWidthMax = 480;
export const sidebarWidthWindowShare = 0.45;
export const sidebarWidthKeyStep = 16;

let palettes: { light: LightPalette; dark: DarkPalette } = { light: 'default', dark: 'default' };
let theme: Theme = 'system';

function prefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

function paint(): void {
  const dark = theme === 'dark' || (theme === 'system' && prefersDark());
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  const palette = dark ? palettes.dark : palettes.light;
  if (palette === 'default') root.removeAttribute('data-palette');
  else root.setAttribute('data-palette', palette);
}

export function applyTheme(next: Theme): void {
  theme = next;
  paint();
  writeStorage('tamsel:theme', next);
}

export function applyPalettes(next: { light: LightPalette; dark: DarkPalette }): void {
  palettes = next;
  paint();
  writeStorage('tamsel:palettes', JSON.stringify(next));
}
