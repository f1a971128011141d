// The local MCP server of the real desktop program: started at set-up because the settings
// enable it, found by the page through mcp_status, and answering the official MCP SDK's
// Streamable HTTP client with the token the page was given; a wrong token is refused and a
// rotated one takes over at once.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { call, closeWindow, screenshot, startProgram, until } from './harness.mjs';

// The SDK is installed once, for the MCP tests beside these.
const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StreamableHTTPClientTransport } = await import(join(sdk, 'client/streamableHttp.js'));

function connectClient(port, token, name = 'e2e-agent') {
  const client = new Client({ name, version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  return { client, connected: client.connect(transport) };
}

describe('the agent server of the desktop program', () => {
  let program;
  let home;
  let driver;
  let browser;
  let vault;

  before(async () => {
    program = await startProgram('agent-server', {
      vaultName: 'Vault',
      env: { DO_NOT_TRACK: '1' },
      notes: { 'Hello.md': '# Hello\n\nworld\n' },
      // Its screenshot shows the window: a busy machine had not painted the page yet.
      waitForRel: 'Hello.md',
      // The settings a user who switched the server on leaves behind; port 0 lets the system
      // choose, which the program then keeps.
      config: { mcpServer: { enabled: true, port: 0, token: '' } },
      prepare: ({ home: h }) => {
        h.env.TAMSEL_EXIT_FILE = join(h.base, 'exit-code');
      },
    });
    ({ browser, home, driver, vault } = program);
  });

  after(() => program?.stop());

  test('the server started at set-up answers the SDK client with the token from mcp_status', async () => {
    const status = await until('the running server', async () => {
      const answer = await call(browser, 'mcp_status', {});
      assert.equal(answer.ok, true, JSON.stringify(answer));
      return answer.value.server.running ? answer.value : null;
    });
    assert.equal(status.vaultPath, vault);
    assert.equal(status.access, 'readOnly');
    assert.match(status.server.token, /^[0-9a-f]{64}$/);
    assert.ok(status.server.port > 0);
    // The chosen port and the token were saved; the token not in the clear.
    const saved = JSON.parse(readFileSync(join(home.appFolder, 'config.json'), 'utf8'));
    assert.equal(saved.mcpServer.enabled, true);
    assert.equal(saved.mcpServer.port, status.server.port);
    assert.ok(!readFileSync(join(home.appFolder, 'config.json'), 'utf8').includes(status.server.token));

    const { client, connected } = connectClient(status.server.port, status.server.token);
    await connected;
    try {
      assert.deepEqual(client.getServerVersion(), { name: 'tamsel', version: '0.17.0' });
      const { tools } = await client.listTools();
      assert.ok(tools.some((t) => t.name === 'read_note'));
      const read = await client.callTool({ name: 'read_note', arguments: { path: 'Hello.md' } });
      assert.equal(read.isError, false);
      assert.match(read.content[0].text, /world/);

      const online = await call(browser, 'agents_online', {});
      assert.deepEqual(online, { ok: true, value: ['e2e-agent'] });
      const after = await call(browser, 'mcp_status', {});
      assert.equal(after.value.server.activity.lastClient, 'e2e-agent');
      await screenshot(browser, 'agent-server');
    } finally {
      await client.close();
    }
  });

  test('a wrong token is refused, and a rotated token replaces the old one at once', async () => {
    const before = (await call(browser, 'mcp_status', {})).value.server;
    await assert.rejects(connectClient(before.port, '0'.repeat(64)).connected);

    assert.deepEqual(await call(browser, 'mcp_rotate_token', {}), { ok: true, value: null });
    const rotated = (await call(browser, 'mcp_status', {})).value.server;
    assert.notEqual(rotated.token, before.token);
    assert.equal(rotated.port, before.port);
    await assert.rejects(connectClient(before.port, before.token).connected);
    const { client, connected } = connectClient(rotated.port, rotated.token);
    await connected;
    await client.close();

    assert.deepEqual(await call(browser, 'mcp_server_stop', {}), { ok: true, value: null });
    assert.equal((await call(browser, 'mcp_status', {})).value.server.running, false);
    await assert.rejects(connectClient(rotated.port, rotated.token).connected);
  });

  test('closing the main window while the server serves ends the program with 0', async () => {
    assert.deepEqual(await call(browser, 'mcp_server_start', {}), { ok: true, value: null });
    const { port, token } = (await call(browser, 'mcp_status', {})).value.server;
    const { client, connected } = connectClient(port, token);
    await connected;
    await closeWindow(driver, browser);
    browser = null;
    const exitFile = join(home.base, 'exit-code');
    const code = await until('the exit code', () => existsSync(exitFile) && readFileSync(exitFile, 'utf8').trim());
    assert.equal(code, '0');
    await client.close().catch(() => {});
  });
});
