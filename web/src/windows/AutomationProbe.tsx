// Test hooks of the end-to-end runs, live only while the program is driven by WebDriver
// (`navigator.webdriver`, which the web view sets for an --automation start). The local
// storage key "tamsel:e2e:probe" asks for a failing render ("crash") or an open dialog
// ("dialog"); without a driver the key is never read. "note:<rel>" shows the note pane of
// that vault note over the window on its own. Under a driver the page's stores can also be
// read from the test's scripts (`window.__tamselStores`), so a test can see what a reaction
// did when the screen shows nothing of it yet, and can change the language where no screen
// offers it yet.
import { lazy, Suspense, useEffect, useState } from 'react';

import { ModalDialog } from '../components/ModalDialog';
import { readStorage } from '../stores/storage';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { useLanguageStore, type LanguageState } from '../text';

declare global {
  interface Window {
    __tamselStores?: { ui: () => unknown; vault: () => unknown; tabs: () => unknown; language: () => LanguageState };
  }
}

function driven(): boolean {
  return typeof navigator !== 'undefined' && navigator.webdriver;
}

function probe(): string | null {
  return driven() ? readStorage('tamsel:e2e:probe') : null;
}

function ProbeDialog() {
  const [open, setOpen] = useState(true);
  return (
    <ModalDialog
      open={open}
      onClose={() => {
        setOpen(false);
      }}
      label="Probe dialog"
    >
      <div className="flex gap-2 p-6">
        <button type="button" data-probe="first">
          First
        </button>
        <input data-probe="middle" aria-label="Middle" />
        <button type="button" data-probe="last">
          Last
        </button>
      </div>
    </ModalDialog>
  );
}

const NoteView = lazy(() => import('../note/NoteView'));

function ProbeNote({ rel }: { rel: string }) {
  return (
    <div data-probe="note" className="fixed inset-0 z-50 overflow-auto bg-paper">
      <button
        type="button"
        data-probe="toggle-source"
        className="fixed right-2 top-2"
        onClick={() => {
          useUiStore.getState().toggleMarkdownSource();
        }}
      >
        Source
      </button>
      <Suspense fallback={null}>
        <NoteView tab={{ kind: 'vault', rel }} active />
      </Suspense>
    </div>
  );
}

function Crash(): never {
  throw new Error('probe: a render failed on purpose');
}

export function AutomationProbe() {
  const [asked] = useState(probe);
  useEffect(() => {
    if (!driven()) return;
    window.__tamselStores = {
      ui: useUiStore.getState,
      vault: useVaultStore.getState,
      tabs: useTabsStore.getState,
      language: useLanguageStore.getState,
    };
  }, []);
  if (asked === 'crash') return <Crash />;
  if (asked === 'dialog') return <ProbeDialog />;
  if (asked?.startsWith('note:')) return <ProbeNote rel={asked.slice('note:'.length)} />;
  return null;
}
