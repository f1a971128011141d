// How the main and settings windows take the other window's settings broadcasts.
import type { SettingsAppliers } from '../api';
import { applyTypography } from '../stores/look';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useLanguageStore } from '../text';

export const settingsAppliers: SettingsAppliers = {
  theme: (theme) => {
    useVaultStore.getState().applyRemoteTheme(theme);
  },
  palettes: (light, dark) => {
    useVaultStore.getState().applyRemotePalettes(light, dark);
  },
  language: (language) => {
    useLanguageStore.getState().applyRemoteLanguage(language);
  },
  outlineSound: (enabled) => {
    useVaultStore.getState().applyRemoteOutlineSound(enabled);
  },
  cursorAnimation: (enabled) => {
    useVaultStore.getState().applyRemoteCursorAnimation(enabled);
  },
  imageUpload: (upload) => {
    useVaultStore.getState().applyRemoteImageUpload(upload);
  },
  typography: (typography) => {
    applyTypography(typography);
  },
  typewriterScroll: (enabled) => {
    useUiStore.setState({ typewriterScroll: enabled });
  },
  paragraphFocus: (enabled) => {
    useUiStore.setState({ paragraphFocus: enabled });
  },
  vault: (vault) => {
    useVaultStore.getState().adoptVaultSnapshot(vault);
  },
};
