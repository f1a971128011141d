// The window-to-window broadcast that keeps the main and settings windows in step: a
// window that changes a shared setting applies it, broadcasts the change as a patch, then
// saves it; every other window applies the patch member by member.

import type {
  DarkPalette,
  ImageUpload,
  Language,
  LightPalette,
  OpenedVault,
  Theme,
  Typography,
} from './types';

export const settingsChangedEvent = 'tamsel:settings-changed';

export interface SettingsPatch {
  theme?: Theme;
  lightPalette?: LightPalette;
  darkPalette?: DarkPalette;
  language?: Language;
  outlineSound?: boolean;
  cursorAnimation?: boolean;
  typography?: Typography;
  typewriterScroll?: boolean;
  paragraphFocus?: boolean;
  imageUpload?: ImageUpload;
  vault?: OpenedVault;
}

/** The broadcast's payload: the patch and the sending page's `sourceId`. */
export type SettingsMessage = SettingsPatch & { source: string };

/** How a window takes each member of a patch. */
export interface SettingsAppliers {
  theme(theme: Theme): void;
  /** A palette that the patch does not carry is undefined and stays as it is. */
  palettes(light: LightPalette | undefined, dark: DarkPalette | undefined): void;
  language(language: Language): void;
  outlineSound(enabled: boolean): void;
  cursorAnimation(enabled: boolean): void;
  imageUpload(upload: ImageUpload): void;
  typography(typography: Typography): void;
  typewriterScroll(enabled: boolean): void;
  paragraphFocus(enabled: boolean): void;
  vault(vault: OpenedVault): void;
}

/**
 * An id for one page, so that it can tell its own broadcasts: the time in milliseconds in
 * base 36, "-", and eight base-36 characters of a random fraction.
 */
export function makeSourceId(now: number = Date.now(), random: () => number = Math.random): string {
  // A fraction with a short base-36 form (0.5 is "0.i") is filled up so the id keeps its shape.
  const tail = random().toString(36).slice(2, 10).padEnd(8, '0');
  return `${now.toString(36)}-${tail}`;
}

function present<T>(value: T | null | undefined | ''): value is T {
  return value !== undefined && value !== null && value !== '';
}

/**
 * Applies one broadcast received by the page `ownSource`. Gives false, applying nothing,
 * for the page's own broadcasts and for payloads that are no patch. Boolean members are
 * applied whenever they are booleans, false too; the others only when present and not
 * empty, so that `language: ""` changes nothing.
 */
export function applySettingsMessage(payload: unknown, ownSource: string, appliers: SettingsAppliers): boolean {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return false;
  const { source, ...patch } = payload as Partial<SettingsMessage>;
  if (source === ownSource) return false;

  if (present(patch.theme)) appliers.theme(patch.theme);
  if (present(patch.lightPalette) || present(patch.darkPalette)) {
    appliers.palettes(
      present(patch.lightPalette) ? patch.lightPalette : undefined,
      present(patch.darkPalette) ? patch.darkPalette : undefined,
    );
  }
  if (present(patch.language)) appliers.language(patch.language);
  if (typeof patch.outlineSound === 'boolean') appliers.outlineSound(patch.outlineSound);
  if (typeof patch.cursorAnimation === 'boolean') appliers.cursorAnimation(patch.cursorAnimation);
  if (present(patch.imageUpload)) appliers.imageUpload(patch.imageUpload);
  if (present(patch.typography)) appliers.typography(patch.typography);
  if (typeof patch.typewriterScroll === 'boolean') appliers.typewriterScroll(patch.typewriterScroll);
  if (typeof patch.paragraphFocus === 'boolean') appliers.paragraphFocus(patch.paragraphFocus);
  if (present(patch.vault)) appliers.vault(patch.vault);
  return true;
}
