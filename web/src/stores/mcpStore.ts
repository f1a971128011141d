// The agents' connection state of this window: the last `mcp_status` answer, the actions
// that change the server, the access level, the token and the command-line launcher, and
// the polling hook every view that shows agent state runs. Agent state is never pushed by
// the back end, so each window polls for itself while such a view is shown.
import { useEffect } from 'react';
import { create } from 'zustand';

import { api } from '../api';
import type { CliAccess, CliInstall, McpStatus } from '../api';

/** The access levels in menu order; their label keys are `mcp.access.` + level. */
export const accessLevels: readonly CliAccess[] = ['off', 'readOnly', 'readWrite', 'full'];

export type ConnectionState = 'off' | 'server' | 'stdio' | 'idle';

/** How agents reach the vault now: not at all, over the local server, over stdio, or not yet. */
export function connectionState(status: McpStatus | null): ConnectionState {
  if (status === null || status.vaultPath === null || status.access === 'off') return 'off';
  if (status.server.running) return 'server';
  if (status.sessions.length > 0) return 'stdio';
  return 'idle';
}

/** Whether an agent can reach the vault at this moment (server running or a stdio session). */
export function isAgentConnected(status: McpStatus | null): boolean {
  const state = connectionState(status);
  return state === 'server' || state === 'stdio';
}

/** The names of the connected clients: stdio sessions first, then the server's last client;
 *  each name once, in the order first seen. */
export function connectedClients(status: McpStatus | null): string[] {
  if (status === null) return [];
  const names = status.sessions.map((s) => (s.client === '' ? 'agent' : s.client));
  const last = status.server.activity?.lastClient ?? '';
  if (status.server.running && last !== '') names.push(last);
  return [...new Set(names)];
}

/** The commands the store calls; tests hand in their own. */
export interface McpCommands {
  mcpStatus(): Promise<McpStatus>;
  mcpServerStart(): Promise<unknown>;
  mcpServerStop(): Promise<unknown>;
  mcpSetAccess(access: CliAccess): Promise<unknown>;
  mcpRotateToken(): Promise<unknown>;
  mcpInstallCli(): Promise<CliInstall>;
  mcpUninstallCli(): Promise<unknown>;
}

export interface McpState {
  status: McpStatus | null;
  /** Reads `mcp_status`; a failure clears the status. Only the newest read is applied. */
  refresh(): Promise<void>;
  /** Each action rejects to its caller on failure and then skips the refresh. */
  setAccess(level: CliAccess): Promise<void>;
  setServer(on: boolean): Promise<void>;
  rotateToken(): Promise<void>;
  install(): Promise<CliInstall>;
  uninstall(): Promise<void>;
}

export function createMcpStore(commands: McpCommands = api) {
  // Polls from several views and the refresh after an action may overlap: an answer that
  // arrives after a newer request was sent is dropped, so an old status never wins.
  let sequence = 0;
  return create<McpState>()((set, get) => ({
    status: null,

    refresh: async () => {
      const mine = ++sequence;
      let status: McpStatus | null;
      try {
        status = await commands.mcpStatus();
      } catch {
        status = null;
      }
      if (mine === sequence) set({ status });
    },

    setAccess: async (level) => {
      await commands.mcpSetAccess(level);
      await get().refresh();
    },

    setServer: async (on) => {
      await (on ? commands.mcpServerStart() : commands.mcpServerStop());
      await get().refresh();
    },

    rotateToken: async () => {
      await commands.mcpRotateToken();
      await get().refresh();
    },

    install: async () => {
      const installed = await commands.mcpInstallCli();
      await get().refresh();
      return installed;
    },

    uninstall: async () => {
      await commands.mcpUninstallCli();
      await get().refresh();
    },
  }));
}

export const useMcpStore = createMcpStore();

export const mcpPollIntervalMs = 3000;

/**
 * Keeps the store's status fresh while the calling component is shown: a read at once, one
 * every `interval`, and one whenever the window gains the focus. The timer and the focus
 * listener end with the component (or when `enabled` turns false).
 */
export function useMcpPolling(enabled = true, interval = mcpPollIntervalMs, store = useMcpStore): void {
  useEffect(() => {
    if (!enabled) return;
    const poll = () => {
      void store.getState().refresh();
    };
    poll();
    const timer = setInterval(poll, interval);
    window.addEventListener('focus', poll);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', poll);
    };
  }, [enabled, interval, store]);
}
