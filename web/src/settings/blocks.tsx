// The settings window's larger blocks: typography, image upload with its check of the saved
// command, the backup folder and its runs.
import { IconFolderOpen, IconLoader2 } from '@tabler/icons-react';
import { useCallback, useEffect, useState } from 'react';

import { api, broadcastSettings, errorMessage, useShellEvent } from '../api';
import type { BackupStatus, PdfSettings, Typography } from '../api';
import { Button } from '../components/Button';
import { notify, notifyError, notifySuccess, showError } from '../components/toast';
import { useVaultStore } from '../stores/vaultStore';
import { useLanguageStore, useText } from '../text';
import { SegmentedControl, SettingBlock, SettingRow } from './rows';
import { defaultTypography, formatBackupSize, normaliseTypography, rowKeywords } from './search';

/** A value read once when the block mounts: null until the answer, `fallback` when the read fails. */
function useLoaded<T>(load: () => Promise<T>, fallback: T): [T | null, (value: T) => void] {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    load().then(
      (answer) => {
        if (live) setValue(answer);
      },
      () => {
        if (live) setValue(fallback);
      },
    );
    return () => {
      live = false;
    };
  }, [load, fallback]);
  return [value, setValue];
}

const loadTypography = () => api.getTypography().then(normaliseTypography);
const defaultPdf: PdfSettings = { paper: 'system', margins: 'normal' };

export function TypographyBlock() {
  const t = useText();
  const [typography, setTypography] = useLoaded(loadTypography, defaultTypography);
  if (typography === null) return null;

  const change = (next: Typography) => {
    const old = typography;
    setTypography(next);
    broadcastSettings({ typography: next });
    api.setTypography(next).catch((error: unknown) => {
      setTypography(old);
      broadcastSettings({ typography: old });
      showError(error);
    });
  };
  return (
    <>
      <SettingRow
        label={t('settings.typography.size')}
        control={
          <SegmentedControl
            id="font-size"
            ariaLabel={t('settings.typography.size')}
            value={typography.fontSize}
            options={[
              { value: 'small', label: '14' },
              { value: 'normal', label: '15' },
              { value: 'large', label: '16' },
              { value: 'larger', label: '18' },
            ]}
            onChange={(fontSize) => {
              change({ ...typography, fontSize });
            }}
          />
        }
      />
      <SettingRow
        label={t('settings.typography.width')}
        hint={t('settings.typography.widthDetail')}
        control={
          <SegmentedControl
            id="line-width"
            ariaLabel={t('settings.typography.width')}
            value={typography.lineWidth}
            options={[
              { value: 'narrow', label: t('settings.typography.width.narrow') },
              { value: 'medium', label: t('settings.typography.width.medium') },
              { value: 'wide', label: t('settings.typography.width.wide') },
            ]}
            onChange={(lineWidth) => {
              change({ ...typography, lineWidth });
            }}
          />
        }
      />
      <SettingRow
        label={t('settings.typography.leading')}
        control={
          <SegmentedControl
            id="line-height"
            ariaLabel={t('settings.typography.leading')}
            value={typography.lineHeight}
            options={[
              { value: 'compact', label: '1.6' },
              { value: 'normal', label: '1.8' },
              { value: 'loose', label: '2.0' },
            ]}
            onChange={(lineHeight) => {
              change({ ...typography, lineHeight });
            }}
          />
        }
      />
    </>
  );
}

// A 1 × 1 pixel PNG, uploaded to check the command.
const probePng =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

export function ImageUploadBlock() {
  const t = useText();
  const upload = useVaultStore((s) => s.imageUpload);
  const setImageUpload = useVaultStore((s) => s.setImageUpload);
  const [field, setField] = useState(upload.command);
  const [verifying, setVerifying] = useState(false);
  // The field follows the saved command whenever that changes (here or in the other window).
  const [followed, setFollowed] = useState(upload.command);
  if (followed !== upload.command) {
    setFollowed(upload.command);
    setField(upload.command);
  }

  const saveField = () => {
    const command = field.trim();
    if (command !== upload.command.trim()) void setImageUpload({ mode: upload.mode, command });
  };

  // Only a command that is saved runs: while the field holds other text, the user is asked
  // to save it first, so no text typed here can be run without having been stored.
  const verify = () => {
    const command = field.trim();
    if (command === '' || command !== upload.command.trim()) {
      notify(t('settings.imageUpload.saveFirst'));
      return;
    }
    setVerifying(true);
    api
      .uploadImage(probePng, 'png', command)
      .then(
        (url) => {
          notifySuccess(t('settings.imageUpload.verified', { url: url.length > 60 ? `${url.slice(0, 60)}…` : url }));
        },
        (error: unknown) => {
          showError(error);
        },
      )
      .finally(() => {
        setVerifying(false);
      });
  };

  return (
    <>
      <SettingRow
        label={t('settings.imageUpload.mode')}
        hint={t('settings.imageUpload.modeDetail')}
        control={
          <SegmentedControl
            id="upload-mode"
            ariaLabel={t('settings.imageUpload.mode')}
            value={upload.mode}
            options={[
              { value: 'local', label: t('settings.imageUpload.off') },
              { value: 'custom', label: t('settings.imageUpload.custom') },
            ]}
            onChange={(mode) => {
              void setImageUpload({ mode, command: field.trim() });
            }}
          />
        }
      />
      {upload.mode === 'custom' && (
        <SettingBlock label={t('settings.imageUpload.commandLabel')} keywords={rowKeywords.uploadCommand}>
          <div className="flex gap-2">
            <input
              data-upload-command=""
              className="h-8 min-w-0 flex-1 rounded-md border border-line bg-bg px-2 font-mono text-[12.5px] text-ink outline-none focus:border-faint"
              value={field}
              placeholder={t('settings.imageUpload.commandPlaceholder')}
              spellCheck={false}
              autoCapitalize="off"
              autoCorrect="off"
              onChange={(e) => {
                setField(e.target.value);
              }}
              onBlur={saveField}
              onKeyDown={(e) => {
                if (e.key === 'Enter') e.currentTarget.blur();
              }}
            />
            <Button size="sm" data-verify-upload="" disabled={verifying} onClick={verify}>
              {verifying && <IconLoader2 size={14} className="animate-spin" />}
              {verifying ? t('settings.imageUpload.verifying') : t('settings.imageUpload.verify')}
            </Button>
          </div>
          <p className="mt-2 text-[12px] text-muted">{t('settings.imageUpload.commandHint')}</p>
        </SettingBlock>
      )}
    </>
  );
}

export function BackupBlock() {
  const t = useText();
  const language = useLanguageStore((s) => s.language);
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => {
    api.getBackup().then(setStatus, () => {});
  }, []);
  useEffect(load, [load]);
  useShellEvent('tamsel-backup', load);

  if (status === null) return null;

  const failed = (error: unknown) => {
    notifyError(t('toast.backupFailed'), { description: errorMessage(error) });
  };
  const backUpNow = () => {
    setBusy(true);
    api
      .runBackupNow()
      .then(setStatus, (error: unknown) => {
        failed(error);
        load();
      })
      .finally(() => {
        setBusy(false);
      });
  };
  const chosen = (answer: Promise<BackupStatus | null>) => {
    answer.then(
      (next) => {
        if (next === null) return;
        setStatus(next);
        backUpNow();
      },
      failed,
    );
  };

  const suggestions = status.suggestions.filter((s) => s.path !== status.folder);
  const last = status.last;
  const when = (atMs: number) =>
    new Date(atMs).toLocaleString(language === 'zh-CN' ? 'zh-CN' : 'en', { dateStyle: 'medium', timeStyle: 'short' });
  const lastHint =
    last === null
      ? t('settings.backup.never')
      : last.ok
        ? t('settings.backup.last', { when: when(last.atMs), size: formatBackupSize(last.size) })
        : t('settings.backup.failed', { error: last.detail });

  return (
    <>
      <SettingRow
        label={t('settings.backup.folder')}
        keywords={status.folder ?? undefined}
        hint={
          status.folder === null ? (
            t('settings.backup.none')
          ) : (
            <span className="font-mono break-all">{status.folder}</span>
          )
        }
        control={
          <Button
            size="sm"
            disabled={busy}
            onClick={() => {
              chosen(api.chooseBackupFolder());
            }}
          >
            <IconFolderOpen size={14} />
            {t('settings.backup.choose')}
          </Button>
        }
      />
      {suggestions.length > 0 && (
        <SettingBlock label={t('settings.backup.suggested')} keywords={rowKeywords.backupSuggestions}>
          <div className="flex flex-wrap gap-2">
            {suggestions.map((s) => (
              <Button
                key={s.path}
                size="sm"
                className="rounded-full"
                disabled={busy}
                onClick={() => {
                  chosen(api.setBackupFolder(s.path));
                }}
              >
                {t('settings.backup.use', { name: s.label })}
              </Button>
            ))}
          </div>
        </SettingBlock>
      )}
      {status.folder !== null && (
        <SettingRow
          label={t('settings.backup.status')}
          hint={lastHint}
          danger={last !== null && !last.ok}
          control={
            <>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  api.revealBackupFolder().catch(showError);
                }}
              >
                {t('settings.backup.show')}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                disabled={busy}
                onClick={() => {
                  api.setBackupFolder(null).then(setStatus, () => {});
                }}
              >
                {t('settings.backup.off')}
              </Button>
              <Button size="sm" data-backup-now="" disabled={busy} onClick={backUpNow}>
                {busy ? t('settings.backup.running') : t('settings.backup.now')}
              </Button>
            </>
          }
        />
      )}
    </>
  );
}

/**
 * The paper of printed notes. Only the paper is offered: the print operation takes it from
 * the stored settings, while the stored margins do not reach it yet.
 */
export function PdfBlock() {
  const t = useText();
  const [pdf, setPdf] = useLoaded(api.getPdfSettings, defaultPdf);
  if (pdf === null) return null;
  return (
    <SettingRow
      label={t('settings.pdf.paper')}
      hint={t('settings.pdf.paperDetail')}
      control={
        <SegmentedControl
          id="pdf-paper"
          ariaLabel={t('settings.pdf.paper')}
          value={pdf.paper}
          options={(['system', 'a4', 'letter', 'a5'] as const).map((p) => ({ value: p, label: t(`settings.pdf.paper.${p}`) }))}
          onChange={(paper) => {
            const old = pdf;
            const next = { ...pdf, paper };
            setPdf(next);
            api.setPdfSettings(next).catch((error: unknown) => {
              setPdf(old);
              showError(error);
            });
          }}
        />
      }
    />
  );
}
