// Catches a render failure anywhere below it and shows the error screen in its place: a
// short explanation in the current language, the error's message on one line, and a
// button that reloads the page.
import { Component, type ReactNode } from 'react';

import { useText } from '../text';

export function ErrorScreen({ error, onReload }: { error: unknown; onReload: () => void }) {
  const t = useText();
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return (
    <div role="alert" className="flex h-screen w-screen items-center justify-center p-8">
      <div className="flex max-w-[460px] flex-col items-center gap-3 text-center">
        <h1 className="text-[20px] font-semibold">{t('error.title')}</h1>
        <p className="text-[14px] opacity-80">{t('error.detail')}</p>
        {message !== '' && (
          <code data-error-message className="block w-full truncate font-mono text-[12px] opacity-70" title={message}>
            {message}
          </code>
        )}
        <button
          type="button"
          onClick={onReload}
          className="mt-2 h-9 rounded-md border border-current/30 px-4 text-[13.5px] font-medium hover:bg-current/10"
        >
          {t('error.reload')}
        </button>
      </div>
    </div>
  );
}

interface Props {
  children: ReactNode;
  onReload?: () => void;
}

export class ErrorBoundary extends Component<Props, { error: unknown; failed: boolean }> {
  override state = { error: null as unknown, failed: false };

  static getDerivedStateFromError(error: unknown) {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown) {
    console.error('Tamsel crashed:', error);
  }

  override render() {
    if (this.state.failed) {
      return (
        <ErrorScreen
          error={this.state.error}
          onReload={
            this.props.onReload ??
            (() => {
              window.location.reload();
            })
          }
        />
      );
    }
    return this.props.children;
  }
}
