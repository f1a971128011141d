import { describe, expect, test } from 'vitest';

import type { McpStatus } from '../api';
import { translate } from '../text/lookup';
import { indicatorLabel, serverStatusText } from './agentLabels';

const t = (key: string, params?: Record<string, string | number>) => translate('en', key, params);
const session = (client: string, pid: number) => ({ pid, vault: '/v', client, startedMs: 0 });

function status(over: Partial<McpStatus>, server: Partial<McpStatus['server']> = {}): McpStatus {
  return {
    vaultPath: '/v',
    access: 'readOnly',
    sessions: [],
    executable: '/usr/bin/tamsel',
    installedAt: null,
    ...over,
    server: { running: false, port: 4100, activity: null, token: '', ...server },
  };
}

describe('connection words', () => {
  const lastUsed = { activity: { lastClient: 'claude-code', lastSeenMs: 1, sessions: 1 } };
  test.each([
    ['no status', null, 'Agent access is off', 'Agent access is off'],
    ['access off while the server runs', status({ access: 'off' }, { running: true }), 'Agent access is off', 'Agent access is off'],
    ['server, unused', status({}, { running: true }), 'MCP server active on port 4100', 'MCP server active on port 4100'],
    [
      'server, with clients',
      status({ sessions: [session('codex', 1)] }, { running: true, ...lastUsed }),
      'MCP server active on port 4100 · last used by claude-code',
      'MCP server active on port 4100 · codex, claude-code',
    ],
    [
      'two stdio sessions of one client and an unnamed one',
      status({ sessions: [session('codex', 1), session('codex', 2), session('', 3)] }),
      'Connected · codex, agent (stdio)',
      'MCP connected · codex, agent',
    ],
    ['nothing connected', status({}), 'MCP server is off', 'MCP server is off'],
  ] as const)('%s', (_name, given, line, tooltip) => {
    expect(serverStatusText(given, t)).toBe(line);
    expect(indicatorLabel(given, t)).toBe(tooltip);
  });
});
