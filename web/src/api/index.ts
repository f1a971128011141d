// The page's back-end client. Everything the page asks of the back end goes through here:
// `api.<wrapper>(…)` for the application's commands, `listenEvent` for the back end's
// events, `broadcastSettings` for the settings window-to-window event.

import type { CommandName } from './commands.generated';
import { client } from './instance';

export const api = client.api;
export const invokeCommand = client.invokeCommand;
export const trackUsage = client.trackUsage;
export const listenEvent = client.listenEvent;
export const emitEvent = client.emitEvent;
export const windowLabel = client.windowLabel;
export const setWindowTheme = client.setWindowTheme;
export const broadcastSettings = client.broadcastSettings;
export const sourceId = client.sourceId;

/** Hands a web or mail address to the system's browser, through the shell's opener. */
export const openInBrowser = (url: string): Promise<unknown> =>
  client.invokeCommand('plugin:opener|open_url' as CommandName, { url });

export { client };
export { createClient, type Client } from './client';
export type { Api, CommandName } from './commands.generated';
export { CommandError, errorMessage, toCommandError } from './errors';
export { useSettingsSync, useShellEvent } from './hooks';
export { dispatchPageEvent, onPageEvent, type NoteAction, type PageEvents } from './pageEvents';
export { settingsChangedEvent, type SettingsAppliers, type SettingsPatch } from './settingsSync';
export { subscribe } from './subscription';
export type { ShellEvent, Transport, WindowTheme } from './transport';
export { usageEvents, type UsageEvent } from './usage';
export type * from './types';

