// Carrying out what a link click decided (linkClicks.ts), and `openNoteAndReveal`, which the
// mentions footer, the task views and the graphs use to show a note at a line.
import { api, openInBrowser } from '../api';
import { showError } from '../components/toast';
import { useVaultStore } from '../stores/vaultStore';
import { openTabAside } from '../tabs/actions';
import type { NoteTab } from '../tabs/tabs';
import { useTabsStore } from '../tabs/tabsStore';
import type { LinkAction } from './linkClicks';

export async function followLink(action: LinkAction): Promise<void> {
  const store = useVaultStore.getState();
  switch (action.kind) {
    case 'none':
      return;
    case 'web':
      await openInBrowser(action.url).catch(showError);
      return;
    case 'outside':
      try {
        const note = await api.openExternalLink(action.path, action.href);
        if (note) useVaultStore.getState().openExternalNotes([note]);
      } catch (error) {
        showError(error);
      }
      return;
    case 'daily':
      await store.openDailyNote(action.date);
      return;
    case 'note': {
      let rel = action.rel;
      if (action.create) {
        // The store reports a note it could not make; the page stays as it was.
        const made = await store.createNoteAtRel(rel);
        if (made === null) return;
        rel = made;
      }
      const tab: NoteTab = { kind: 'vault', rel };
      if (action.aside) openTabAside(tab);
      else useVaultStore.getState().setView({ type: 'note', note: tab });
      const tabs = useTabsStore.getState();
      if (action.heading !== null) tabs.requestHeadingReveal(tab, action.heading);
      else tabs.requestScrollTop(tab);
    }
  }
}

/**
 * Shows the note `rel` in the current pane, at `line` (a line's plain text) when one is
 * given, else from its top. `fromRel` is the note the request comes from.
 */
export function openNoteAndReveal(rel: string, _fromRel: string, line?: string): void {
  const tab: NoteTab = { kind: 'vault', rel };
  const store = useVaultStore.getState();
  store.expandTo(rel);
  store.setView({ type: 'note', note: tab });
  if (line !== undefined && line !== '') useTabsStore.getState().requestReveal(tab, line);
  else useTabsStore.getState().requestScrollTop(tab);
}
