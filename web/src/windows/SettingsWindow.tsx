// The settings window's root: it follows the other window's settings and reads the
// language and the vault's settings when it mounts. The settings screens replace the body.
import { useEffect } from 'react';

import { useSettingsSync } from '../api';
import { useVaultStore } from '../stores/vaultStore';
import { useLanguageStore } from '../text';
import { settingsAppliers } from './settingsAppliers';

export function SettingsWindow() {
  useSettingsSync(settingsAppliers);
  useEffect(() => {
    void useLanguageStore.getState().startup();
    void useVaultStore.getState().hydrateSettings();
  }, []);
  return <div data-root="settings" className="h-screen w-screen" />;
}
