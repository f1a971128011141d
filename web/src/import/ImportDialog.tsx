// The import dialog of the main window: the libraries of other note applications found on
// this computer, each with an "Import" button, and a folder picker for anything else. A
// finished import closes the dialog and says where the notes went, with a toast action that
// shows that folder in the library view. The dialog cannot be closed while an import runs.
import { IconFolder, IconFolderOpen } from '@tabler/icons-react';
import { useEffect, useState } from 'react';

import { api, trackUsage, type ImportReport } from '../api';
import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { notifySuccess, showError } from '../components/toast';
import { useLibraryDirStore } from '../stores/libraryDirStore';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { uiText, useText } from '../text';
import { createImportFlow, kindLabelKey, reportTexts, runningLabels, type ImportFlow, type ImportState } from './importFlow';

function showReport(report: ImportReport): void {
  trackUsage('import');
  useUiStore.getState().setImportOpen(false);
  void useVaultStore.getState().refreshTree();
  const { title, description } = reportTexts(report, uiText);
  notifySuccess(title, {
    ...(description === undefined ? {} : { description }),
    action: {
      label: uiText('import.show'),
      onClick: () => {
        useLibraryDirStore.getState().setDir(report.folder);
        useVaultStore.getState().setView({ type: 'library' });
      },
    },
  });
}

export function ImportDialog() {
  const open = useUiStore((s) => s.importOpen);
  const t = useText();
  const [state, setState] = useState<ImportState>({ sources: null, running: null });
  const [flow] = useState(() =>
    createImportFlow({
      sources: () => api.importSources(),
      chooseFolder: () => api.chooseImportFolder(),
      importLibrary: (path, kind) => api.importLibrary(path, kind),
      imported: showReport,
      failed: showError,
      changed: setState,
    }),
  );

  // A new opening starts from "Looking…", never from the last opening's list: the dialog's
  // first control takes the focus a frame after it shows, and a button of a stale list that
  // the fresh search then removes would take the focus out of the dialog with it.
  const [shownOpen, setShownOpen] = useState(open);
  if (open !== shownOpen) {
    setShownOpen(open);
    if (open) setState({ sources: null, running: null });
  }

  useEffect(() => {
    if (!open) return;
    flow.open();
    return () => {
      flow.close();
    };
  }, [open, flow]);

  return (
    <ModalDialog
      open={open}
      onClose={() => {
        if (flow.close()) useUiStore.getState().setImportOpen(false);
      }}
      align="top"
      label={t('import.title')}
    >
      <ImportPanel state={state} flow={flow} />
    </ModalDialog>
  );
}

function ImportPanel({ state, flow }: { state: ImportState; flow: ImportFlow }) {
  const t = useText();
  const { sources, running } = state;
  const labels = runningLabels(state);
  const busy = running !== null;
  return (
    <div data-import-dialog="" data-running={busy ? '' : undefined} className="flex w-[540px] max-w-[calc(100vw-32px)] flex-col">
      <header className="border-b border-border px-5 pt-4 pb-3">
        <h2 className="text-[15px] font-semibold">{t('import.title')}</h2>
        <p className="mt-1 text-[12.5px] leading-snug text-muted">{t('import.hint')}</p>
      </header>
      <div className="overflow-y-auto px-2 py-2" style={{ maxHeight: '46vh' }}>
        {sources === null ? (
          <p data-import-looking="" className="px-3 py-4 text-[13px] text-muted">
            {t('import.looking')}
          </p>
        ) : sources.length === 0 ? (
          <p data-import-none="" className="px-3 py-4 text-[13px] text-muted">
            {t('import.none')}
          </p>
        ) : (
          <ul>
            {sources.map((source) => (
              <li
                key={source.path}
                data-import-source={source.path}
                className="flex items-center gap-3 rounded-md px-3 py-2 hover:bg-hover"
              >
                <IconFolder size={18} stroke={1.6} className="shrink-0 text-muted" aria-hidden />
                <div className="min-w-0 flex-1">
                  <div className="flex items-baseline gap-2 text-[13px]">
                    <span className="truncate font-medium text-ink">{source.name}</span>
                    <span className="shrink-0 text-[12px] text-muted">
                      {t(kindLabelKey(source.kind))}
                      {' · '}
                      {t('import.notes', { count: source.notes })}
                    </span>
                  </div>
                  <div className="truncate font-mono text-[11.5px] text-faint" title={source.path}>
                    {source.path}
                  </div>
                </div>
                <Button
                  size="sm"
                  disabled={busy}
                  data-import-run=""
                  onClick={() => {
                    flow.importSource(source.path, source.kind);
                  }}
                >
                  {labels.rowPath === source.path ? t('import.running') : t('import.run')}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <footer className="flex items-center justify-between gap-3 border-t border-border px-5 py-3">
        <span className="text-[12.5px] text-muted">{t('import.folderHint')}</span>
        <Button
          size="sm"
          disabled={busy}
          data-import-folder=""
          onClick={() => {
            flow.chooseFolder();
          }}
        >
          <IconFolderOpen size={14} />
          {labels.folder ? t('import.running') : t('import.folder')}
        </Button>
      </footer>
    </div>
  );
}
