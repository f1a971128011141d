// The page's back-end client: `api` with one wrapper per command, the command call that
// turns every failure into a CommandError, the fire-and-forget usage counter, event
// listening and emitting, the window label and the settings broadcast. Everything goes
// through one Transport, so the whole client runs against a fake in tests.

import { createApi, type Api, type CommandName } from './commands.generated';
import { toCommandError } from './errors';
import { applySettingsMessage, makeSourceId, settingsChangedEvent } from './settingsSync';
import type { SettingsAppliers, SettingsPatch } from './settingsSync';
import type { ShellEvent, Transport, WindowTheme } from './transport';
import type { UsageEvent } from './usage';

export interface Client {
  readonly api: Api;
  /** This page's id in settings broadcasts. */
  readonly sourceId: string;
  /** Resolves with the command's result; rejects with a CommandError on any failure. */
  readonly invokeCommand: <R>(command: CommandName, args?: Record<string, unknown>) => Promise<R>;
  /** Counts a usage event; never waits, never fails. */
  readonly trackUsage: (name: UsageEvent) => void;
  /** Listens to a shell event from any source; resolves with the remover. */
  readonly listenEvent: <P = unknown>(name: string, handler: (event: ShellEvent<P>) => void) => Promise<() => void>;
  /** Sends an event to every window; rejects with a CommandError when the shell refuses. */
  readonly emitEvent: (name: string, payload?: unknown) => Promise<void>;
  /** The label of this page's window. */
  readonly windowLabel: () => string;
  readonly setWindowTheme: (theme: WindowTheme | null) => Promise<void>;
  /** Sends a settings patch to every window, marked as this page's; failures are ignored. */
  readonly broadcastSettings: (patch: SettingsPatch) => void;
  /** Applies a received settings broadcast unless this page sent it; false when dropped. */
  readonly applySettingsEvent: (event: ShellEvent, appliers: SettingsAppliers) => boolean;
}

/** The record without members left undefined: an omitted optional argument is not sent. */
function definedMembers(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** A call of the shell as one promise that rejects with a CommandError, whether the call
 *  throws at once or its promise rejects later. */
function shellCall<T>(call: () => Promise<T>): Promise<T> {
  let pending: Promise<T>;
  try {
    pending = call();
  } catch (failure) {
    return Promise.reject(toCommandError(failure));
  }
  return pending.catch((failure: unknown) => Promise.reject(toCommandError(failure)));
}

export function createClient(transport: Transport, options: { sourceId?: string } = {}): Client {
  const sourceId = options.sourceId ?? makeSourceId();

  const invokeCommand = <R>(command: CommandName, args?: Record<string, unknown>): Promise<R> =>
    shellCall(() =>
      args === undefined ? transport.invoke(command) : transport.invoke(command, definedMembers(args)),
    ) as Promise<R>;

  const api = createApi(invokeCommand);

  const emitEvent = (name: string, payload?: unknown): Promise<void> => shellCall(() => transport.emit(name, payload));

  return {
    api,
    sourceId,
    invokeCommand,
    trackUsage: (name) => {
      api.recordUsage(name).catch(() => {});
    },
    listenEvent: <P>(name: string, handler: (event: ShellEvent<P>) => void) =>
      shellCall(() => transport.listen(name, handler as (event: ShellEvent) => void)).then((remove) => {
        let removed = false;
        return () => {
          if (removed) return;
          removed = true;
          try {
            remove();
          } catch {
            // The listener is gone with its window either way.
          }
        };
      }),
    emitEvent,
    windowLabel: () => transport.windowLabel,
    setWindowTheme: (theme) => shellCall(() => transport.setWindowTheme(theme)),
    broadcastSettings: (patch) => {
      emitEvent(settingsChangedEvent, { ...patch, source: sourceId }).catch(() => {});
    },
    applySettingsEvent: (event, appliers) => applySettingsMessage(event.payload, sourceId, appliers),
  };
}
