// The local MCP HTTP server driven by the official MCP TypeScript SDK's Streamable HTTP
// client, as an agent would drive it, with a record of every HTTP exchange the client made
// and a few plain fetches for what the SDK does not show.
//
// The server runs in the test-only program from TAMSEL_HTTP_SERVER_BIN (default
// build/test/tamsel_http_server) on a fresh vault with a private APPDATA and HOME, on a
// port the system chooses; the token is made here and handed to it in TAMSEL_HTTP_TOKEN,
// which it stores in its settings.
//
// Nothing here asserts how long anything took: the tests wait for events and check their
// order and counts; node:test's time-outs only keep a hung server from hanging the run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const bin = path.resolve(repo, process.env.TAMSEL_HTTP_SERVER_BIN ?? 'build/test/tamsel_http_server');
const token = crypto.randomBytes(32).toString('hex');

const hangGuard = { timeout: 120_000 };

let tmp;
let server;
let url;

before(async () => {
  assert.ok(fs.existsSync(bin), `no server program at ${bin}; build it or set TAMSEL_HTTP_SERVER_BIN`);
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-http-'));
  const vault = path.join(tmp, 'V');
  fs.mkdirSync(path.join(vault, 'notes'), { recursive: true });
  fs.mkdirSync(path.join(vault, '.tamsel'), { recursive: true });
  fs.writeFileSync(path.join(vault, 'notes', 'Hello.md'), '# Hello\n\nworld\n');
  fs.mkdirSync(path.join(tmp, 'home'), { recursive: true });

  server = spawn(bin, [vault, '0'], {
    env: {
      APPDATA: path.join(tmp, 'appdata'),
      HOME: path.join(tmp, 'home'),
      XDG_CONFIG_HOME: path.join(tmp, 'home', '.config'),
      XDG_DATA_HOME: path.join(tmp, 'home', '.local', 'share'),
      DO_NOT_TRACK: '1',
      TAMSEL_HTTP_TOKEN: token,
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: server.stdout });
  const exited = new Promise((_, reject) => server.once('exit', (code) => reject(new Error(`server exited with ${code}`))));
  // The port line comes first, or the server has ended without one.
  const port = await Promise.race([new Promise((resolve) => lines.once('line', resolve)), exited]);
  assert.match(port, /^[1-9][0-9]*$/);
  url = new URL(`http://127.0.0.1:${port}/mcp`);
}, hangGuard);

after(async () => {
  if (server && server.exitCode === null) {
    const exited = new Promise((resolve) => server.once('exit', resolve));
    server.stdin.end();
    try {
      assert.equal(await exited, 0);
    } finally {
      server.kill('SIGKILL');
    }
  }
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
}, hangGuard);

// A transport that carries the token and notes "METHOD status" for every exchange, in the
// order the answers came; `logged(n)` is a promise of the moment the n-th is noted.
function recordingTransport(headers = { Authorization: `Bearer ${token}` }) {
  const log = [];
  const waiting = [];
  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers },
    fetch: async (input, init) => {
      const response = await fetch(input, init);
      log.push(`${init?.method ?? 'GET'} ${response.status}`);
      for (const w of waiting.filter((w) => log.length >= w.count)) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve();
      }
      return response;
    },
  });
  const logged = (count) =>
    log.length >= count ? Promise.resolve() : new Promise((resolve) => waiting.push({ count, resolve }));
  return { transport, log, logged };
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

test('a session from initialize to DELETE, as the SDK client runs it', hangGuard, async () => {
  const { transport, log, logged } = recordingTransport();
  const errors = [];
  const client = new Client({ name: 'http-sdk-test', version: '1.0.0' });
  client.onerror = (error) => errors.push(error);
  try {
    await client.connect(transport);
    assert.match(transport.sessionId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(client.getServerVersion(), { name: 'tamsel', version: '0.17.0' });
    assert.match(client.getInstructions(), /^Tamsel notes vault\. This connection is full access\. /);

    // initialize, then the initialized notification (202), then the client's try at a
    // stream of server messages, which the server declines with 405 and the client takes.
    await logged(3);
    assert.deepEqual(log, ['POST 200', 'POST 202', 'GET 405']);

    const { tools } = await client.listTools();
    assert.equal(tools.length, 30);
    assert.ok(tools.some((t) => t.name === 'read_note'));

    const read = await client.callTool({ name: 'read_note', arguments: { path: 'Hello.md' } });
    assert.equal(read.isError, false);
    assert.match(textOf(read), /world/);
    const missing = await client.callTool({ name: 'read_note', arguments: { path: 'Nope.md' } });
    assert.equal(missing.isError, true);

    const session = transport.sessionId;
    await transport.terminateSession();
    assert.equal(log.at(-1), 'DELETE 204');
    assert.equal(transport.sessionId, undefined);

    // The ended session is unknown from now on.
    const after = await fetch(url, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', 'Mcp-Session-Id': session },
      body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }),
    });
    assert.equal(after.status, 404);
    assert.equal((await after.json()).error.message, 'unknown session; initialize again');
    assert.deepEqual(errors, []);
  } finally {
    await client.close();
  }
});

test('a client without the right token is refused with 401 before any protocol work', hangGuard, async () => {
  for (const headers of [{}, { Authorization: 'Bearer wrong' }]) {
    const { transport, log } = recordingTransport(headers);
    const client = new Client({ name: 'http-sdk-test', version: '1.0.0' });
    await assert.rejects(client.connect(transport), (error) => error.code === 401);
    assert.deepEqual(log, ['POST 401']);
    await client.close();
  }
});
