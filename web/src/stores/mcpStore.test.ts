import { describe, expect, test, vi } from 'vitest';

import type { McpStatus } from '../api';
import { connectedClients, connectionState, createMcpStore, isAgentConnected, type McpCommands } from './mcpStore';

function status(over: Partial<McpStatus> = {}, server: Partial<McpStatus['server']> = {}): McpStatus {
  return {
    vaultPath: '/home/u/Notes',
    access: 'readWrite',
    sessions: [],
    executable: '/usr/bin/tamsel',
    installedAt: null,
    ...over,
    server: { running: false, port: 7345, activity: null, token: '', ...server },
  };
}

const session = (client: string, pid = 1) => ({ pid, vault: '/home/u/Notes', client, startedMs: 0 });

describe('connection state', () => {
  test.each([
    ['no status', null, 'off'],
    ['no vault', status({ vaultPath: null }, { running: true }), 'off'],
    ['access off while the server runs', status({ access: 'off' }, { running: true }), 'off'],
    ['server running', status({ sessions: [session('codex')] }, { running: true }), 'server'],
    ['stdio session only', status({ sessions: [session('codex')] }), 'stdio'],
    ['nothing connected', status(), 'idle'],
  ] as const)('%s gives %s', (_name, given, expected) => {
    expect(connectionState(given)).toBe(expected);
    expect(isAgentConnected(given)).toBe(expected === 'server' || expected === 'stdio');
  });

  test('clients: sessions in order, an unnamed one as "agent", the server client last, each once', () => {
    const s = status(
      { sessions: [session('codex', 1), session('', 2), session('codex', 3)] },
      { running: true, activity: { lastClient: 'claude-code', lastSeenMs: 1, sessions: 1 } },
    );
    expect(connectedClients(s)).toEqual(['codex', 'agent', 'claude-code']);
    expect(connectedClients(status({}, { running: false, activity: { lastClient: 'cursor', lastSeenMs: 1, sessions: 0 } }))).toEqual([]);
    expect(connectedClients(null)).toEqual([]);
  });
});

function fakeCommands(): McpCommands & { answers: ((s: McpStatus) => void)[] } {
  const answers: ((s: McpStatus) => void)[] = [];
  return {
    answers,
    mcpStatus: () =>
      new Promise<McpStatus>((resolve) => {
        answers.push(resolve);
      }),
    mcpServerStart: vi.fn(() => Promise.resolve(null)),
    mcpServerStop: vi.fn(() => Promise.resolve(null)),
    mcpSetAccess: vi.fn(() => Promise.reject(new Error('no vault is open'))),
    mcpRotateToken: vi.fn(() => Promise.resolve(null)),
    mcpInstallCli: vi.fn(() => Promise.resolve({ path: '/home/u/.local/bin/tamsel', onPath: false })),
    mcpUninstallCli: vi.fn(() => Promise.resolve(null)),
  };
}

describe('mcpStore', () => {
  test('an answer to an older read never replaces a newer one', async () => {
    const commands = fakeCommands();
    const store = createMcpStore(commands);
    const first = store.getState().refresh();
    const second = store.getState().refresh();
    commands.answers[1]?.(status({}, { running: true, port: 2 }));
    await second;
    commands.answers[0]?.(status({}, { running: false, port: 1 }));
    await first;
    expect(store.getState().status?.server.port).toBe(2);
  });

  test('a failed read clears the status; a failed action rejects and reads nothing', async () => {
    const commands = fakeCommands();
    commands.mcpStatus = () => Promise.reject(new Error('down'));
    const store = createMcpStore(commands);
    store.setState({ status: status() });
    await store.getState().refresh();
    expect(store.getState().status).toBeNull();

    const reads = vi.fn(() => Promise.resolve(status()));
    commands.mcpStatus = reads;
    await expect(store.getState().setAccess('full')).rejects.toThrow('no vault is open');
    expect(reads).not.toHaveBeenCalled();
    await expect(store.getState().install()).resolves.toEqual({ path: '/home/u/.local/bin/tamsel', onPath: false });
    expect(reads).toHaveBeenCalledOnce();
  });
});
