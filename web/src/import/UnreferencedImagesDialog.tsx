// The unreferenced-images dialog of the main window: the images of the vault's asset folder
// that no note, snapshot or template refers to, largest first, and one button that moves
// them all to the Trash on its second click. The back end checks every name again before
// it moves it, so the number moved may be smaller than the number listed.
import { IconPhotoOff } from '@tabler/icons-react';
import { useEffect, useState } from 'react';

import { api } from '../api';
import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { notifySuccess, showError } from '../components/toast';
import { useUiStore } from '../stores/uiStore';
import { uiText, useText } from '../text';
import { cleanupSummary, createCleanupFlow, kilobytes, type CleanupFlow, type CleanupState } from './cleanupFlow';

export function UnreferencedImagesDialog() {
  const open = useUiStore((s) => s.unusedAssetsOpen);
  const t = useText();
  const [state, setState] = useState<CleanupState>({ assets: null, failed: false, confirming: false, trashing: false });
  const [flow] = useState(() =>
    createCleanupFlow({
      list: () => api.listUnusedAssets(),
      trash: (names) => api.trashAssets(names),
      trashed: (moved) => {
        notifySuccess(uiText('assets.trashed', { count: moved }));
      },
      failed: showError,
      changed: setState,
    }),
  );

  useEffect(() => {
    if (!open) return;
    flow.load();
    return () => {
      flow.close();
    };
  }, [open, flow]);

  return (
    <ModalDialog
      open={open}
      onClose={() => {
        useUiStore.getState().setUnusedAssetsOpen(false);
      }}
      align="top"
      label={t('assets.title')}
    >
      <CleanupPanel state={state} flow={flow} />
    </ModalDialog>
  );
}

function CleanupPanel({ state, flow }: { state: CleanupState; flow: CleanupFlow }) {
  const t = useText();
  const { assets, failed, confirming, trashing } = state;
  const summary = cleanupSummary(assets);
  const any = assets !== null && assets.length > 0;
  return (
    <div data-unused-assets-dialog="" className="flex w-[520px] max-w-[calc(100vw-32px)] flex-col">
      <header className="flex items-baseline gap-2 border-b border-border px-5 pt-4 pb-3">
        <h2 className="text-[15px] font-semibold">{t('assets.title')}</h2>
        {summary !== null && (
          <span data-assets-summary="" className="text-[12.5px] text-muted">
            {summary}
          </span>
        )}
      </header>
      <div className="overflow-y-auto px-2 py-2" style={{ maxHeight: '46vh' }}>
        {failed ? (
          <div data-assets-failed="" className="flex items-center justify-between gap-3 px-3 py-3">
            <p className="text-[13px] text-muted">{t('assets.loadFailed')}</p>
            <Button
              size="sm"
              onClick={() => {
                flow.load();
              }}
            >
              {t('error.reload')}
            </Button>
          </div>
        ) : assets === null ? null : assets.length === 0 ? (
          <p data-assets-empty="" className="px-3 py-4 text-[13px] text-muted">
            {t('assets.empty')}
          </p>
        ) : (
          <ul>
            {assets.map((asset) => (
              <li key={asset.name} data-asset={asset.name} className="flex items-center gap-3 rounded-md px-3 py-1.5 hover:bg-hover">
                <IconPhotoOff size={16} stroke={1.6} className="shrink-0 text-muted" aria-hidden />
                <span className="min-w-0 flex-1 truncate font-mono text-[12.5px] text-ink" title={asset.name}>
                  {asset.name}
                </span>
                <span className="shrink-0 text-[12px] text-muted tabular-nums">{kilobytes(asset.size)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
      {any && (
        <footer className="flex items-center justify-between gap-3 border-t border-border px-5 py-3">
          <span className="text-[12.5px] text-muted">{t('assets.hint')}</span>
          <Button
            size="sm"
            variant={confirming ? 'danger' : 'secondary'}
            className={confirming ? 'border border-current' : ''}
            disabled={trashing}
            data-assets-cleanup=""
            data-confirming={confirming ? '' : undefined}
            onClick={(event) => {
              // A click does not focus a button in every web view; the confirmation is taken
              // back when the focus leaves, so it has to be on the button first.
              event.currentTarget.focus();
              flow.press();
            }}
            onBlur={() => {
              flow.leave();
            }}
          >
            {confirming ? t('assets.confirm') : t('assets.cleanup')}
          </Button>
        </footer>
      )}
    </div>
  );
}
