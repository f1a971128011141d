// The main window's part of opening a vault's working set that the vault store does not
// hold: handling the pending deep links, the vault-note test for a file handed in from
// outside, and revealing the vault folder.
import { toast } from 'sonner';

import { api, errorMessage, type OpenLink } from '../api';
import { useLibraryDirStore } from '../stores/libraryDirStore';
import { useUiStore } from '../stores/uiStore';
import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';
import { uiText } from '../text';

/** The `rel` of a file inside the vault's `notes` folder, or null for a file outside it.
 *  Both separators count and the root may end in one, so a Windows path handed in with
 *  either separator is still recognised; a path that merely begins with the root's text
 *  (a sibling folder) is not inside. */
export function vaultNoteRel(root: string, path: string): string | null {
  if (root === '') return null;
  const norm = (p: string) => p.replaceAll('\\', '/');
  const base = norm(root).replace(/\/$/, '');
  const full = norm(path);
  const prefix = `${base}/notes/`;
  if (!full.startsWith(prefix)) return null;
  const rel = full.slice(prefix.length);
  if (rel === '' || rel.split('/').some((s) => s === '' || s === '.' || s === '..')) return null;
  return rel;
}

/** Carries out one pending deep link. */
export function handleOpenLink(link: OpenLink): void {
  const vault = useVaultStore.getState();
  switch (link.kind) {
    case 'note': {
      const tab = { kind: 'vault' as const, rel: link.rel };
      // Showing a vault note adds its tab, expands its folders and puts it first among
      // the recent notes.
      vault.setView({ type: 'note', note: tab });
      if (link.text !== null && link.text !== '') useTabsStore.getState().requestReveal(tab, link.text);
      return;
    }
    case 'folder':
      useLibraryDirStore.getState().setDir(link.rel);
      vault.setView({ type: 'library' });
      return;
    case 'search':
      useUiStore.getState().openPaletteWith(link.query);
      return;
    case 'invalid':
      toast.error(uiText('link.invalid'), { description: link.reason });
      return;
  }
}

/** Handles the links in the order received. */
export function handleOpenLinks(links: readonly OpenLink[]): void {
  for (const link of links) handleOpenLink(link);
}

/** Takes the back end's pending links and handles them; a failure gives no links. */
export async function takeAndHandleOpenLinks(): Promise<void> {
  const links = await api.takeOpenLinks().catch(() => [] as OpenLink[]);
  handleOpenLinks(links);
}

/** Shows the vault's notes folder in the file manager. The back end's reveal takes a path
 *  inside the open vault only, so nothing the page holds can make it open anything else. */
export function revealVault(): void {
  if (useVaultStore.getState().root === '') return;
  api.revealEntry('').catch((error: unknown) => {
    toast.error(errorMessage(error));
  });
}
