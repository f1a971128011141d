// The texts of the update pill and of the About section's update row for each state of the
// update store.
import type { UpdateStatus } from '../stores/updateStore';

type Text = (key: string, params?: Record<string, string | number>) => string;

/** The pill's label (tooltip and accessible name); null while the pill is hidden. */
export function pillLabel(t: Text, status: UpdateStatus, version: string, progress: number | null): string | null {
  switch (status) {
    case 'available':
      return t('sidebar.update.toVersion', { version });
    case 'downloading':
      return progress === null
        ? t('sidebar.update.downloading')
        : t('sidebar.update.downloadingPercent', { progress: Math.round(progress) });
    case 'ready':
      return t('sidebar.update.restart');
    case 'installing':
      return t('sidebar.update.restarting');
    default:
      return null;
  }
}

/** The row's status line under "Tamsel {appVersion}". */
export function rowStatus(t: Text, status: UpdateStatus, version: string, appVersion: string): string {
  switch (status) {
    case 'available':
      return t('updates.available', { version });
    case 'downloading':
      return t('updates.downloading', { version });
    case 'ready':
      return t('updates.ready', { version });
    case 'installing':
      return t('updates.installing');
    case 'checking':
      return t('updates.checking');
    case 'error':
      return t('updates.error');
    case 'idle':
      return t('updates.currentVersion', { version: appVersion });
  }
}
