// The page start, once per window: the stored language and look before anything renders,
// input fields without automatic corrections, the window's kind, the typography (not in
// the print window) and the note zoom (main window), then the window's root inside the
// error boundary.
import { lazy, StrictMode, Suspense, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

import { api, windowLabel } from './api';
import { applyNoteZoom, applyPalettes, applyTheme, applyTypography, readStoredNoteZoom, readStoredPalettes, readStoredTheme, readStoredTypography } from './stores/look';
import { useUiStore } from './stores/uiStore';
// 1. The language store applies the stored language when its module loads.
import './text';
import { AutomationProbe } from './windows/AutomationProbe';
import { ErrorBoundary } from './windows/ErrorBoundary';
import { MainWindow } from './windows/MainWindow';
import { SettingsWindow } from './windows/SettingsWindow';
import { windowKind } from './windows/windowKind';
import './index.css';

// The print view carries the note editor; only the print window loads it.
const PrintView = lazy(() => import('./windows/PrintView').then((m) => ({ default: m.PrintView })));

// 2. The last used look, before the first frame.
applyPalettes(readStoredPalettes());
applyTheme(readStoredTheme());

// 3. No automatic corrections in text fields: notes, names and paths are typed exactly.
document.addEventListener('focusin', (event) => {
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) {
    target.setAttribute('autocorrect', 'off');
    target.setAttribute('autocomplete', 'off');
    target.setAttribute('autocapitalize', 'off');
    target.spellcheck = false;
  }
});

// 4.
const kind = windowKind(windowLabel);

// 5. The typography, stored and then as the settings have it; failures keep the stored one.
if (kind !== 'print') {
  applyTypography(readStoredTypography());
  api.getTypography().then(applyTypography, () => {});
  api.getTypewriterScroll().then(
    (on: unknown) => {
      useUiStore.setState({ typewriterScroll: on !== false });
    },
    () => {},
  );
  api.getParagraphFocus().then(
    (on: unknown) => {
      useUiStore.setState({ paragraphFocus: on === true });
    },
    () => {},
  );
}

// 6.
if (kind === 'main') applyNoteZoom(readStoredNoteZoom());

// 7.
const roots: Record<typeof kind, () => ReactNode> = {
  main: () => <MainWindow />,
  settings: () => <SettingsWindow />,
  print: () => (
    <Suspense fallback={null}>
      <PrintView />
    </Suspense>
  ),
};

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <ErrorBoundary>
        <AutomationProbe />
        {roots[kind]()}
      </ErrorBoundary>
    </StrictMode>,
  );
}
