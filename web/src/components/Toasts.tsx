// The toast host: top right, 8 px between toasts and 16 px from the window's edges, in
// the light or dark look that follows the vault's theme; action buttons in inverted
// colours with a 4 px radius.
import { Toaster } from 'sonner';

import { useVaultStore } from '../stores/vaultStore';

export function Toasts() {
  const theme = useVaultStore((s) => s.theme);
  return (
    <Toaster
      position="top-right"
      gap={8}
      offset={16}
      theme={theme}
      toastOptions={{
        actionButtonStyle: { background: 'var(--color-ink, #111)', color: 'var(--color-paper, #fff)', borderRadius: 4 },
      }}
    />
  );
}
