// The transport of the desktop program. The shell puts a bridge object on every page
// before the page's scripts run (window.__TAMSEL_SHELL__): `invoke` posts the call to the
// shell's ipc: scheme and resolves with the parsed answer or rejects with the parsed
// failure value; `listen` registers through the shell's event commands; `emit` sends to
// every window. This module only adapts that object; the wire format is the shell's.

import { CommandError } from './errors';
import type { ShellEvent, Transport, WindowTheme } from './transport';

/** The object the shell provides on each page. */
export interface ShellBridge {
  readonly label: string;
  /** The web view paints on the processor (its GL would be software). */
  readonly paintsOnProcessor?: boolean;
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => unknown>;
  emit(event: string, payload?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __TAMSEL_SHELL__?: ShellBridge;
  }
}

export const shellMissingText = 'the desktop shell is not available';

/** Outside the desktop program (a plain browser during development) there is no bridge. */
function currentBridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TAMSEL_SHELL__;
}

/** Whether the desktop program's web view paints on the processor: a canvas the processor
 *  draws is then the faster kind. */
export function paintsOnProcessor(): boolean {
  return currentBridge()?.paintsOnProcessor === true;
}

export function shellTransport(bridge: () => ShellBridge | undefined = currentBridge): Transport {
  const need = (): ShellBridge => {
    const found = bridge();
    if (!found) throw new CommandError(shellMissingText, 'other');
    return found;
  };
  return {
    get windowLabel() {
      // A page without a bridge is shown as the main window, which every other label
      // falls back to as well.
      return bridge()?.label ?? 'main';
    },
    invoke: async (command, args) => need().invoke(command, args),
    listen: async (event, handler) => {
      const remove = await need().listen(event, handler);
      return () => {
        void Promise.resolve(remove()).catch(() => {});
      };
    },
    emit: async (event, payload) => {
      await need().emit(event, payload);
    },
    setWindowTheme: async (theme: WindowTheme | null) => {
      await need().invoke('plugin:window|set_theme', { value: theme });
    },
  };
}
