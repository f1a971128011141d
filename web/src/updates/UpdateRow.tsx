// About › Updates in the settings window: the running version, the update store's state and
// the one action that state allows (check, download, restart), swapped with a short fade.
import { IconLoader2, IconRefresh } from '@tabler/icons-react';
import { AnimatePresence, motion } from 'motion/react';

import { Button } from '../components/Button';
import { useReducedMotion } from '../components/motion';
import { SettingRow } from '../settings/rows';
import { useUpdateStore } from '../stores/updateStore';
import { useText } from '../text';
import { appVersion } from './releaseNotes';
import { rowStatus } from './updateLabels';

function Action() {
  const t = useText();
  const status = useUpdateStore((s) => s.status);
  const version = useUpdateStore((s) => s.version) ?? '';
  const progress = useUpdateStore((s) => s.progress);
  const store = useUpdateStore.getState;
  switch (status) {
    case 'available':
      return (
        <Button size="sm" variant="primary" aria-label={t('updates.downloadAria', { version })} onClick={() => void store().download()}>
          v{version}
        </Button>
      );
    case 'downloading': {
      const shown = progress ?? 8;
      return (
        <div className="flex w-40 flex-col items-end gap-1">
          <div
            role="progressbar"
            aria-label={t('updates.downloadingAria', { version })}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress === null ? undefined : Math.round(progress)}
            className="h-1.5 w-full overflow-hidden rounded-full bg-hover"
          >
            <div className="h-full rounded-full bg-[var(--accent)] transition-[width]" style={{ width: `${String(shown)}%` }} />
          </div>
          <span className="text-[11.5px] text-muted">
            {progress === null ? t('sidebar.update.downloading') : `${String(Math.round(progress))}%`}
          </span>
        </div>
      );
    }
    case 'ready':
      return (
        <Button size="sm" variant="primary" onClick={() => void store().restartAndInstall()}>
          {t('updates.restart')}
        </Button>
      );
    case 'installing':
      return (
        <span className="inline-flex items-center gap-1.5 text-[12.5px] text-muted">
          <IconLoader2 size={14} className="animate-spin" />
          {t('updates.restarting')}
        </span>
      );
    default:
      return (
        <Button size="sm" variant="outline" disabled={status === 'checking'} onClick={() => void store().check({ silent: false })}>
          <IconRefresh size={14} className={status === 'checking' ? 'animate-spin' : ''} />
          {t('common.check')}
        </Button>
      );
  }
}

/** `keywords`: the search words of the Updates group, which the row carries too. */
export function UpdateRow({ keywords }: { keywords: string }) {
  const t = useText();
  const status = useUpdateStore((s) => s.status);
  const version = useUpdateStore((s) => s.version) ?? '';
  const reduced = useReducedMotion() ?? false;
  // The action changes only with the state; checking, idle and error share the Check button.
  const actionKey = status === 'checking' || status === 'error' ? 'idle' : status;
  return (
    <SettingRow
      label={`Tamsel ${appVersion}`}
      keywords={keywords}
      hint={
        <span aria-live="polite" data-update-status={status}>
          {rowStatus(t, status, version, appVersion)}
        </span>
      }
      control={
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={actionKey}
            initial={reduced ? false : { opacity: 0, y: 2 }}
            animate={{ opacity: 1, y: 0 }}
            exit={reduced ? undefined : { opacity: 0, y: -2 }}
            transition={{ duration: 0.14 }}
          >
            <Action />
          </motion.div>
        </AnimatePresence>
      }
    />
  );
}
