// React bindings of the client: listeners that live as long as the component that uses
// them.

import { useEffect, useEffectEvent } from 'react';

import type { Client } from './client';
import { client as pageClient } from './instance';
import { settingsChangedEvent, type SettingsAppliers } from './settingsSync';
import { subscribe } from './subscription';
import type { ShellEvent } from './transport';

/** Listens to a shell event while mounted; the handler may change on every render. */
export function useShellEvent<P = unknown>(
  name: string,
  handler: (event: ShellEvent<P>) => void,
  client: Client = pageClient,
): void {
  const onEvent = useEffectEvent(handler);
  useEffect(
    () =>
      subscribe(() =>
        client.listenEvent<P>(name, (event) => {
          onEvent(event);
        }),
      ),
    [name, client],
  );
}

/** Applies the settings broadcasts of other windows while mounted (main and settings windows). */
export function useSettingsSync(appliers: SettingsAppliers, client: Client = pageClient): void {
  useShellEvent(
    settingsChangedEvent,
    (event) => {
      client.applySettingsEvent(event, appliers);
    },
    client,
  );
}
