// The main window: its start sequence, its reactions to the back end's events, its global
// shortcuts, and what it shows in each state of the vault store (the welcome screen, the
// main layout once a vault is ready, the command palette always, the toast host last).
import { lazy, Suspense, useEffect } from 'react';

import {
  api,
  dispatchPageEvent,
  listenEvent,
  subscribe,
  trackUsage,
  useSettingsSync,
  type BackupRecord,
  type ExportDone,
  type RichText,
  type ShellEvent,
} from '../api';
import { useReviewStore } from '../activity/reviewStore';
import { notify, notifyError, notifySuccess, notifyWarning, showError } from '../components/toast';
import { Toasts } from '../components/Toasts';
import { applyNoteZoom, readStoredNoteZoom, zoomStep } from '../stores/look';
import { useSearchStore } from '../stores/searchStore';
import { useUiStore } from '../stores/uiStore';
import { useUpdateStore } from '../stores/updateStore';
import { folderForNewNotes, useVaultStore } from '../stores/vaultStore';
import { closeShownTab, focusNextPane, focusPane, goBack, goForward } from '../tabs/actions';
import { restoreSession, startSessionPersistence } from '../tabs/session';
import { useTabsStore } from '../tabs/tabsStore';
import { isFirstStart, uiText, useLanguageStore } from '../text';
import { appVersion, notesOfVersion, takeWhatsNew } from '../updates/releaseNotes';
import { Welcome } from '../welcome/Welcome';
import { settingsAppliers } from './settingsAppliers';
import { decideShortcut, type ShortcutAction } from './shortcuts';
import { handleOpenLinks } from '../welcome/vaultOpening';
import { workingSet } from './workingSet';

const AppShell = lazy(() => import('../layout/AppShell').then((m) => ({ default: m.AppShell })));
const AgentDialogs = lazy(() => import('../activity/AgentDialogs').then((m) => ({ default: m.AgentDialogs })));
const CommandPalette = lazy(() => import('../palette/CommandPalette').then((m) => ({ default: m.CommandPalette })));
const WhatsNewDialog = lazy(() => import('../updates/WhatsNewDialog').then((m) => ({ default: m.WhatsNewDialog })));

// The start runs once per page, also when a development build mounts the root twice.
let started = false;

async function startOnce(): Promise<void> {
  if (started) return;
  started = true;
  // Saving starts before anything can change the tabs; it writes only once a vault is ready.
  startSessionPersistence();
  await useLanguageStore.getState().startup();
  await useVaultStore.getState().startup();
  await useUpdateStore.getState().check({ silent: true });
}

/** Listens to a back-end event for as long as the returned function is not called; a
 *  registration that fails leaves the window without that reaction. */
function listen<P>(name: string, handler: (event: ShellEvent<P>) => void): () => void {
  return subscribe(() => listenEvent<P>(name, handler));
}

async function copyRichText(rich: RichText): Promise<void> {
  try {
    if (typeof ClipboardItem === 'function' && typeof navigator.clipboard.write === 'function') {
      await navigator.clipboard.write([
        new ClipboardItem({
          'text/html': new Blob([rich.html], { type: 'text/html' }),
          'text/plain': new Blob([rich.plain], { type: 'text/plain' }),
        }),
      ]);
    } else {
      await navigator.clipboard.writeText(rich.plain);
    }
    notifySuccess(uiText('toast.richCopied'));
  } catch (error) {
    showError(error);
  }
}

let noteZoom = readStoredNoteZoom();

function runShortcut(action: ShortcutAction): void {
  const vault = useVaultStore.getState();
  const ui = useUiStore.getState();
  switch (action.kind) {
    case 'focusPane':
      focusPane(action.index);
      return;
    case 'nextPane':
      focusNextPane();
      return;
    case 'back':
      goBack();
      return;
    case 'forward':
      goForward();
      return;
    case 'closeTab':
      closeShownTab();
      return;
    case 'focusMode': {
      const entering = !ui.focusMode;
      ui.toggleFocusMode();
      if (entering) notify(uiText('focus.entered'));
      return;
    }
    case 'paragraphFocus': {
      ui.toggleParagraphFocus();
      notify(uiText(useUiStore.getState().paragraphFocus ? 'paragraphFocus.on' : 'paragraphFocus.off'));
      return;
    }
    case 'zoom': {
      const next = zoomStep(noteZoom, action.direction);
      if (next !== noteZoom) trackUsage('zoom');
      noteZoom = next;
      applyNoteZoom(next);
      notify(uiText('zoom.level', { percent: Math.round(next * 100) }), { id: 'note-zoom' });
      return;
    }
    case 'toggleTheme':
      void vault.cycleTheme();
      return;
    case 'searchPanel': {
      const search = useSearchStore.getState();
      const panel = document.querySelector('[data-search-panel]');
      if (search.open && panel?.contains(document.activeElement)) search.close();
      else search.show();
      return;
    }
    case 'palette':
      ui.setPaletteOpen(!ui.paletteOpen);
      return;
    case 'newNote':
      void vault.createNote(folderForNewNotes(vault.view));
      return;
    case 'dailyNote':
      void vault.openDailyNote();
      return;
    case 'openOutside':
      void vault.chooseExternalNotes();
      return;
    case 'paletteAside':
      ui.openPaletteAside();
      return;
    case 'sidebar':
      ui.toggleSidebar();
      return;
    case 'settings':
      api.openSettingsWindow().catch(() => {});
      return;
    case 'none':
      return;
  }
}

export function onMainKeyDown(event: KeyboardEvent): void {
  const vault = useVaultStore.getState();
  const action = decideShortcut(event, {
    paneCount: useTabsStore.getState().split?.panes.length ?? 0,
    ready: vault.status === 'ready',
    noteShown: vault.view?.type === 'note',
    viewShown: vault.view !== null,
  });
  if (action === null) return;
  event.preventDefault();
  runShortcut(action);
}

function useMainReactions(): void {
  const status = useVaultStore((s) => s.status);
  const root = useVaultStore((s) => s.root);
  const ready = status === 'ready';

  // 1. The other window's settings.
  useSettingsSync(settingsAppliers);

  // 2. The start.
  useEffect(() => {
    void startOnce();
  }, []);

  // 5. The vault's working set, for each ready root.
  useEffect(() => {
    if (!ready || root === '') return;
    const vault = useVaultStore.getState();
    const set = workingSet(root, api, {
      restoreSession,
      loadPinned: vault.loadPinned,
      openExternalNotes: (notes) => {
        useVaultStore.getState().openExternalNotes(notes);
      },
      handleLinks: handleOpenLinks,
    });
    const stopMarkdown = listen('open-markdown', (event) => {
      set.onOpenMarkdown(event.payload);
    });
    const stopLinks = listen('tamsel-open-link', () => {
      set.onOpenLink();
    });
    void set.open();
    return () => {
      set.stop();
      stopMarkdown();
      stopLinks();
    };
  }, [ready, root]);

  // 6. Requests to show a dialog.
  useEffect(
    () =>
      listen<unknown>('tamsel-show', (event) => {
        if (event.payload === 'import' && useVaultStore.getState().status === 'ready') {
          useUiStore.getState().setImportOpen(true);
        }
        if (event.payload === 'whatsNew') useUiStore.getState().setWhatsNew(notesOfVersion(appVersion));
      }),
    [],
  );

  // 6b. The release notes of the versions installed since this computer last ran one with a
  // vault open, once per upgrade.
  useEffect(() => {
    if (!ready) return;
    const notes = takeWhatsNew(appVersion, isFirstStart());
    if (notes.length > 0) useUiStore.getState().setWhatsNew(notes);
  }, [ready]);

  // 7. and 9. The events that need a vault.
  useEffect(() => {
    if (!ready) return;
    const stops = [
      listen<RichText>('tamsel-rich-text', (event) => {
        void copyRichText(event.payload);
      }),
      listen<ExportDone | string>('tamsel-export-done', (event) => {
        const { path, missingImages = [] } = typeof event.payload === 'string' ? { path: event.payload } : event.payload;
        // A file whose pictures are partly blank is not a plain success: the notice names them.
        const missing = missingImages.length > 0;
        const notice = missing ? notifyWarning : notifySuccess;
        notice(uiText(missing ? 'toast.noteExportedMissingImages' : 'toast.noteExported'), {
          description: missing ? `${uiText('toast.imagesNotRead', { images: missingImages.join(', ') })} — ${path}` : path,
          action: {
            label: uiText('toast.showInFinder'),
            onClick: () => {
              api.revealExport(path).catch(showError);
            },
          },
        });
      }),
      listen('tamsel-vault-changed', () => {
        void useVaultStore
          .getState()
          .refreshTree()
          .then(() => {
            dispatchPageEvent('tamsel-agent-notes-changed', undefined);
          });
      }),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [ready]);

  // 8. The tree is read again whenever the window comes forward.
  useEffect(() => {
    const onFocus = () => {
      void useVaultStore.getState().refreshTree();
    };
    window.addEventListener('focus', onFocus);
    return () => {
      window.removeEventListener('focus', onFocus);
    };
  }, []);

  // 10. Failed backups.
  useEffect(
    () =>
      listen<Partial<BackupRecord> | null>('tamsel-backup', (event) => {
        const record = event.payload;
        if (record?.ok === false) notifyError(uiText('toast.backupFailed'), { description: record.detail ?? '' });
      }),
    [],
  );

  // 10b. Exports the print window could not finish.
  useEffect(
    () =>
      listen<unknown>('tamsel-export-failed', (event) => {
        if (typeof event.payload === 'string') notifyError(event.payload);
      }),
    [],
  );

  // 12. Review: loaded for each ready vault; a vault note shown is a note seen.
  useEffect(() => {
    if (!ready || root === '') return;
    void useReviewStore
      .getState()
      .load(root)
      .then(() => {
        // The note already shown when the vault opened has been seen too.
        const view = useVaultStore.getState().view;
        if (view?.type === 'note' && view.note.kind === 'vault') useReviewStore.getState().markSeen(view.note.rel);
      });
  }, [ready, root]);
  const seenRel = useVaultStore((s) => (s.view?.type === 'note' && s.view.note.kind === 'vault' ? s.view.note.rel : null));
  useEffect(() => {
    if (seenRel !== null) useReviewStore.getState().markSeen(seenRel);
  }, [seenRel]);

  // 11. The global shortcuts.
  useEffect(() => {
    window.addEventListener('keydown', onMainKeyDown);
    return () => {
      window.removeEventListener('keydown', onMainKeyDown);
    };
  }, []);
}

export function MainWindow() {
  useMainReactions();
  const status = useVaultStore((s) => s.status);
  return (
    <div data-root="main" className="h-screen w-screen">
      {status === 'welcome' && <Welcome />}
      <Suspense fallback={null}>
        {status === 'ready' && <AppShell />}
        {status === 'ready' && <AgentDialogs />}
        <CommandPalette />
        <WhatsNewDialog />
      </Suspense>
      <Toasts />
    </div>
  );
}
