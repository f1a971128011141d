// Test hooks of the end-to-end runs, live only while the program is driven by WebDriver
// (`navigator.webdriver`, which the web view sets for an --automation start). The local
// storage key "tamsel:e2e:probe" asks for a failing render ("crash") or an open dialog
// ("dialog"); without a driver the key is never read. "tree" mounts the sidebar's pinned
// notes and note tree in a panel of their own while a vault is open, for tests that run
// before the main layout hosts them.
import { useState } from 'react';

import { ModalDialog } from '../components/ModalDialog';
import { readStorage } from '../stores/storage';
import { useVaultStore } from '../stores/vaultStore';
import { NoteTree } from '../tree/NoteTree';
import { PinnedNotes } from '../tree/PinnedNotes';

function probe(): string | null {
  return typeof navigator !== 'undefined' && navigator.webdriver ? readStorage('tamsel:e2e:probe') : null;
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

function ProbeSidebar() {
  const ready = useVaultStore((s) => s.status === 'ready');
  if (!ready) return null;
  return (
    <aside data-probe="sidebar" className="fixed top-0 bottom-0 left-0 z-[500] flex w-[260px] flex-col border-r border-border bg-panel text-ink">
      <PinnedNotes />
      <NoteTree />
    </aside>
  );
}

function Crash(): never {
  throw new Error('probe: a render failed on purpose');
}

export function AutomationProbe() {
  const [asked] = useState(probe);
  if (asked === 'crash') return <Crash />;
  if (asked === 'dialog') return <ProbeDialog />;
  if (asked === 'tree') return <ProbeSidebar />;
  return null;
}
