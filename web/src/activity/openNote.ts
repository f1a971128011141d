// Shows a vault note from the agent views: its folders opened in the tree, its tab shown.
import { useVaultStore } from '../stores/vaultStore';

export function openVaultNote(rel: string): void {
  const vault = useVaultStore.getState();
  vault.expandTo(rel);
  vault.setView({ type: 'note', note: { kind: 'vault', rel } });
}
