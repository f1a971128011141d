// The status bar's update pill: shown while an update is offered, downloading, ready or
// being installed; a click downloads it, or restarts into it once it is ready.
import { IconDownload, IconLoader2, IconRefresh } from '@tabler/icons-react';

import { Tooltip } from '../components/Tooltip';
import { useUpdateStore } from '../stores/updateStore';
import { useText } from '../text';
import { pillLabel } from './updateLabels';

export function UpdatePill() {
  const t = useText();
  const status = useUpdateStore((s) => s.status);
  const version = useUpdateStore((s) => s.version) ?? '';
  const progress = useUpdateStore((s) => s.progress);
  const label = pillLabel(t, status, version, progress);
  if (label === null) return null;
  const busy = status === 'downloading' || status === 'installing';
  return (
    <Tooltip label={label} side="top">
      <button
        type="button"
        data-update-pill={status}
        aria-label={label}
        disabled={busy}
        onClick={() => {
          const store = useUpdateStore.getState();
          void (status === 'ready' ? store.restartAndInstall() : store.download());
        }}
        className="inline-flex h-5 items-center gap-1 rounded-full border border-line px-2 text-[11px] font-medium text-ink transition-colors hover:bg-hover disabled:cursor-default disabled:opacity-80"
      >
        {status === 'available' && <IconDownload size={12} />}
        {busy && <IconLoader2 size={12} className="animate-spin" />}
        {status === 'ready' && <IconRefresh size={12} />}
        <span>{status === 'available' ? `v${version}` : label}</span>
      </button>
    </Tooltip>
  );
}
