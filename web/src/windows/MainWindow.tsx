// Stand-in of the main window root: the start, the welcome screen or the lazily loaded
// frame, and the toast host.
import { lazy, Suspense, useEffect } from 'react';

import { Toasts } from '../components/Toasts';
import { useVaultStore } from '../stores/vaultStore';
import { Welcome } from '../welcome/Welcome';

const AppShell = lazy(() => import('../layout/AppShell'));

let started = false;

export function MainWindow() {
  const status = useVaultStore((s) => s.status);
  useEffect(() => {
    if (started) return;
    started = true;
    void useVaultStore.getState().startup();
  }, []);
  return (
    <div data-root="main" className="h-screen w-screen bg-bg text-ink">
      {status === 'welcome' && <Welcome />}
      <Suspense fallback={null}>{status === 'ready' && <AppShell />}</Suspense>
      <Toasts />
    </div>
  );
}
