// Text lookup: a key's text in one language's table, its placeholders filled in, and the
// Mac key glyphs of shortcuts spelled out on every other system.

import { en } from './en';
import { zhCN } from './zhCN';

export type Language = 'en' | 'zh-CN';
export type TextParams = Record<string, string | number>;

const tables: Record<Language, Readonly<Record<string, string>>> = { en, 'zh-CN': zhCN };

// `{name}` and `{{name}}` mean the same; the doubled form is tried first so that its outer
// braces go with it.
const placeholder = /\{\{(\w+)\}\}|\{(\w+)\}/g;

/** The text with each placeholder that names a parameter replaced; others stay as written. */
export function fillPlaceholders(text: string, params: TextParams | undefined): string {
  if (!params) return text;
  return text.replace(placeholder, (whole, doubled: string | undefined, single: string | undefined) => {
    const name = doubled ?? single ?? '';
    return Object.hasOwn(params, name) ? String(params[name]) : whole;
  });
}

const glyphNames: Readonly<Record<string, string>> = { '⌘': 'Ctrl', '⌃': 'Ctrl', '⌥': 'Alt', '⇧': 'Shift' };

/** The platform name the web view reports, or "" where there is none. */
function currentPlatform(): string {
  // The platform name is what tells a Mac here; the web views this runs in still report it.
  // eslint-disable-next-line @typescript-eslint/no-deprecated
  return typeof navigator === 'undefined' ? '' : navigator.platform;
}

/**
 * Shortcuts are written with the Mac glyphs. On a Mac the text stays as it is; elsewhere
 * a glyph followed by anything becomes its name and "+", a glyph at the end its name
 * alone: "⌘⇧F" reads "Ctrl+Shift+F".
 */
export function shortcutLabel(text: string, platform: string = currentPlatform()): string {
  if (platform.toLowerCase().includes('mac')) return text;
  return text.replace(/[⌘⌃⌥⇧]/g, (glyph, offset: number) => {
    const name = glyphNames[glyph] ?? glyph;
    return offset + glyph.length === text.length ? name : `${name}+`;
  });
}

/** The key's text in `language`; an unknown key reads as itself. */
export function translate(language: Language, key: string, params?: TextParams): string {
  const text = tables[language][key] ?? tables.en[key] ?? key;
  return shortcutLabel(fillPlaceholders(text, params));
}
