// A transport for tests: commands answered from a table, every call recorded, listeners
// kept per window, events from the back end delivered by hand, and emits carried to
// every window on the same bus, as the shell does.

import type { ShellEvent, Transport, WindowTheme } from './transport';

export interface RecordedCall {
  command: string;
  args: Record<string, unknown> | undefined;
}

/** Answers a call: the value it gives (or resolves with) is the result; what it throws or
 *  rejects with is the failure value, delivered as the shell would. */
export type FakeCommand = (args: Record<string, unknown> | undefined) => unknown;

/** The windows of one fake program. */
export class FakeBus {
  readonly windows = new Set<FakeTransport>();

  deliver(event: string, payload: unknown): void {
    for (const window of this.windows) window.deliver(event, payload);
  }
}

export class FakeTransport implements Transport {
  readonly calls: RecordedCall[] = [];
  readonly themes: (WindowTheme | null)[] = [];
  /** Set to make the shell refuse the next registrations, emits or calls outright. */
  failListen: unknown = undefined;
  failEmit: unknown = undefined;
  throwOnInvoke: unknown = undefined;

  private readonly commands = new Map<string, FakeCommand>();
  private readonly listeners = new Map<string, Map<number, (event: ShellEvent) => void>>();
  private nextId = 1;

  constructor(
    readonly windowLabel = 'main',
    readonly bus: FakeBus = new FakeBus(),
  ) {
    bus.windows.add(this);
  }

  /** Answers `command` with `answer` from now on. */
  on(command: string, answer: FakeCommand): this {
    this.commands.set(command, answer);
    return this;
  }

  invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
    if (this.throwOnInvoke !== undefined) throw this.throwOnInvoke;
    this.calls.push({ command, args });
    const answer = this.commands.get(command);
    if (!answer) return Promise.reject(`Command ${command} not found`);
    return new Promise((resolve, reject) => {
      try {
        resolve(answer(args));
      } catch (failure) {
        reject(failure);
      }
    });
  }

  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void> {
    if (this.failListen !== undefined) return Promise.reject(this.failListen);
    const id = this.nextId++;
    let forEvent = this.listeners.get(event);
    if (!forEvent) {
      forEvent = new Map();
      this.listeners.set(event, forEvent);
    }
    forEvent.set(id, handler);
    return Promise.resolve(() => {
      this.listeners.get(event)?.delete(id);
    });
  }

  emit(event: string, payload?: unknown): Promise<void> {
    if (this.failEmit !== undefined) return Promise.reject(this.failEmit);
    this.bus.deliver(event, payload ?? null);
    return Promise.resolve();
  }

  setWindowTheme(theme: WindowTheme | null): Promise<void> {
    this.themes.push(theme);
    return Promise.resolve();
  }

  /** An event from the back end to this window. */
  deliver(event: string, payload: unknown): void {
    for (const [id, handler] of [...(this.listeners.get(event) ?? [])]) handler({ event, id, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }
}
