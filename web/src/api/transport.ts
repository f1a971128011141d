// How the page reaches the desktop shell: the calls the client needs and nothing more.
// The desktop program's implementation is shellTransport.ts; tests use fakeTransport.ts.

/** An event as the shell hands it to a listener; `payload` is the sender's value. */
export interface ShellEvent<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export type WindowTheme = 'light' | 'dark';

export interface Transport {
  /** The label of the window this page runs in ("main", "settings", "print"). */
  readonly windowLabel: string;
  /**
   * Calls a command by name with its argument record (none for a command without
   * arguments). Resolves with the result; rejects with the failure value as the shell
   * delivered it: an error record, a bare string, or whatever the channel threw.
   */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a listener for a named event from any source; resolves with its remover. */
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
  /** Sends an event to every window, this one included. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Sets the native window theme; null follows the system. */
  setWindowTheme(theme: WindowTheme | null): Promise<void>;
}
