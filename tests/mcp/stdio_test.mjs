// `tamsel mcp` driven by the official MCP TypeScript SDK over standard input and output,
// as an agent would drive it, plus a few raw-pipe checks the SDK cannot make.
//
// The executable is taken from TAMSEL_BIN (default build/test/tamsel). Every server runs
// on a fresh vault with a private APPDATA and HOME, so the real per-user folder is never
// touched.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { LATEST_PROTOCOL_VERSION } from '@modelcontextprotocol/sdk/types.js';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const bin = path.resolve(repo, process.env.TAMSEL_BIN ?? 'build/test/tamsel');

let tmp;
let vault;
let appdata;
let serverEnv;

function writeNote(rel, text) {
  const file = path.join(vault, 'notes', rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

before(() => {
  assert.ok(fs.existsSync(bin), `no tamsel executable at ${bin}; build it or set TAMSEL_BIN`);
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-mcp-'));
  vault = path.join(tmp, 'V');
  appdata = path.join(tmp, 'appdata');
  fs.mkdirSync(path.join(vault, 'notes'), { recursive: true });
  fs.mkdirSync(path.join(vault, '.tamsel'), { recursive: true });
  fs.mkdirSync(path.join(appdata, 'app.tamsel'), { recursive: true });
  fs.mkdirSync(path.join(tmp, 'home'), { recursive: true });
  fs.writeFileSync(
    path.join(appdata, 'app.tamsel', 'config.json'),
    JSON.stringify({ cliAccess: { [vault]: 'full' }, usageStats: true }, null, 2),
  );
  serverEnv = {
    APPDATA: appdata,
    HOME: path.join(tmp, 'home'),
    XDG_CONFIG_HOME: path.join(tmp, 'home', '.config'),
    XDG_DATA_HOME: path.join(tmp, 'home', '.local', 'share'),
  };
});

after(() => {
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// A connected SDK client with a record of every message it sent and received.
async function connect(clientName = 'tamsel-sdk-test') {
  const transport = new StdioClientTransport({
    command: bin,
    args: ['mcp', '--vault', vault],
    env: serverEnv,
    stderr: 'pipe',
  });
  const sent = [];
  const received = [];
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    sent.push(JSON.parse(JSON.stringify(message)));
    return send(message, options);
  };
  let onmessage;
  Object.defineProperty(transport, 'onmessage', {
    get: () => onmessage && ((message) => {
      received.push(message);
      onmessage(message);
    }),
    set: (handler) => {
      onmessage = handler;
    },
  });
  const client = new Client({ name: clientName, version: '1.0.0' });
  await client.connect(transport);
  return { client, transport, sent, received };
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

test('initialize answers the version the client announced, which the client accepts', async () => {
  const { client, sent, received } = await connect();
  try {
    assert.equal(sent[0].method, 'initialize');
    assert.equal(sent[0].id, 0);
    assert.equal(sent[0].params.protocolVersion, LATEST_PROTOCOL_VERSION);
    assert.equal(received[0].id, 0);
    assert.equal(received[0].result.protocolVersion, LATEST_PROTOCOL_VERSION);
    assert.deepEqual(client.getServerVersion(), { name: 'tamsel', version: '0.17.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.match(client.getInstructions(), /^Tamsel notes vault\. This connection is full access\. /);
    // The initialized notification carries no id and gets no answer.
    assert.equal(sent[1].method, 'notifications/initialized');
    assert.equal('id' in sent[1], false);
    await client.ping();
    assert.equal(received.length, 2);
  } finally {
    await client.close();
  }
});

test('tools/list and ping without params; ids count up from 0', async () => {
  const { client, sent } = await connect();
  try {
    const { tools } = await client.listTools();
    assert.equal(tools.length, 30);
    const byName = new Map(tools.map((t) => [t.name, t]));
    assert.deepEqual(byName.get('read_note').annotations, { destructiveHint: false, readOnlyHint: true });
    assert.deepEqual(byName.get('update_note').annotations, { destructiveHint: false, readOnlyHint: false });
    assert.deepEqual(byName.get('delete_note').annotations, { destructiveHint: true, readOnlyHint: false });
    assert.equal(byName.get('read_note').inputSchema.type, 'object');
    assert.deepEqual(await client.ping(), {});

    const list = sent.find((m) => m.method === 'tools/list');
    const ping = sent.find((m) => m.method === 'ping');
    assert.equal('params' in list, false);
    assert.equal('params' in ping, false);
    assert.deepEqual(
      sent.filter((m) => 'id' in m).map((m) => m.id),
      [0, 1, 2],
    );
  } finally {
    await client.close();
  }
});

test('a failing tool answers an error result, not a protocol error', async () => {
  const { client } = await connect();
  try {
    const missing = await client.callTool({ name: 'read_note', arguments: { path: 'Missing.md' } });
    assert.equal(missing.isError, true);
    assert.equal(textOf(missing), 'not found: Missing.md');
    const unknown = await client.callTool({ name: 'no_such_tool', arguments: {} });
    assert.equal(unknown.isError, true);
    assert.equal(textOf(unknown), 'invalid input: unknown tool: no_such_tool');
  } finally {
    await client.close();
  }
});

test('read, write with the rev, and a stale rev is a conflict', async () => {
  writeNote('Plan.md', '# Plan\n\n- first\n');
  const { client } = await connect('Writer Agent');
  try {
    const read = await client.callTool({ name: 'read_note', arguments: { path: 'Plan.md' } });
    assert.equal(read.isError, false);
    const { content, rev } = JSON.parse(textOf(read));
    assert.equal(content, '# Plan\n\n- first\n');
    assert.match(rev, /^[0-9a-f]{12}$/);

    const next = '# Plan\n\n- first\n- second\n';
    const write = await client.callTool({
      name: 'update_note',
      arguments: { path: 'Plan.md', content: next, expectedRev: rev },
    });
    assert.equal(write.isError, false, textOf(write));
    assert.equal(fs.readFileSync(path.join(vault, 'notes', 'Plan.md'), 'utf8'), next);

    const stale = await client.callTool({
      name: 'update_note',
      arguments: { path: 'Plan.md', content: 'overwritten\n', expectedRev: rev },
    });
    assert.equal(stale.isError, true);
    assert.match(textOf(stale), new RegExp(`^conflict: Plan\\.md changed since you read it \\(expected rev ${rev}, now `));
    assert.equal(fs.readFileSync(path.join(vault, 'notes', 'Plan.md'), 'utf8'), next);

    // The read, the write and the refused call are in the agent log under the client's
    // name, made into an agent name.
    const log = fs
      .readFileSync(path.join(vault, '.tamsel', 'agent-log.jsonl'), 'utf8')
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line));
    const ours = log.filter((e) => e.agent === 'Writer-Agent');
    assert.deepEqual(
      ours.map((e) => [e.kind, e.tool ?? null, e.ok ?? null]),
      [
        ['call', 'read_note', true],
        ['write', null, null],
        ['call', 'update_note', false],
      ],
    );
  } finally {
    await client.close();
  }
});

test('the connection is registered with the client name while it runs', async () => {
  const sessions = path.join(appdata, 'app.tamsel', 'mcp-sessions');
  const { client, transport } = await connect('Session Agent');
  const file = path.join(sessions, `${transport.pid}.json`);
  try {
    const session = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.equal(session.pid, transport.pid);
    assert.equal(session.vault, vault);
    assert.equal(session.client, 'Session Agent');
  } finally {
    await client.close();
  }
  assert.equal(fs.existsSync(file), false);
});

test('usage: a settings change by another process counts from the next call; a clean end writes all', async () => {
  const own = path.join(tmp, 'appdata-usage');
  const config = path.join(own, 'app.tamsel', 'config.json');
  fs.mkdirSync(path.dirname(config), { recursive: true });
  const settings = (usageStats) => JSON.stringify({ cliAccess: { [vault]: 'full' }, usageStats }, null, 2);
  fs.writeFileSync(config, settings(true));
  writeNote('Usage.md', 'counted\n');

  const transport = new StdioClientTransport({
    command: bin,
    args: ['mcp', '--vault', vault],
    env: { ...serverEnv, APPDATA: own },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'Usage Agent', version: '1.0.0' });
  await client.connect(transport);
  const read = async () => {
    const result = await client.callTool({ name: 'read_note', arguments: { path: 'Usage.md' } });
    assert.equal(result.isError, false);
  };
  try {
    for (let i = 0; i < 25; i++) await read();
    // This test process is the other writer; the server sees each change at its next call.
    fs.writeFileSync(config, settings(false));
    await read();
    await read();
    fs.writeFileSync(config, settings(true));
    await client.callTool({ name: 'list_notes', arguments: {} });
  } finally {
    await client.close();
  }

  const folder = path.join(own, 'app.tamsel', 'usage');
  const files = fs.readdirSync(folder);
  assert.equal(files.length, 1);
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(folder, files[0]), 'utf8')), {
    'cli:mcp': 1,
    'client:usage-agent': 26,
    'tool:list_notes': 1,
    'tool:read_note': 25,
  });
});

// --- Raw pipes ---------------------------------------------------------------------------------

// Writes `input` to a fresh `tamsel mcp`, closes its input and gives what it wrote and its
// exit code.
function runRaw(input) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, ['mcp', '--vault', vault], { env: serverEnv, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (code) => {
      resolve({ code, stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8') });
    });
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

const pong = (id) => JSON.stringify({ id, jsonrpc: '2.0', result: {} });
const parseError = '{"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"}';

test('raw lines: CRLF, blank lines, parse errors and a last line without a line feed', async () => {
  const { code, stdout, stderr } = await runRaw(
    '\n  \r\n{"jsonrpc":"2.0","id":1,"method":"ping"}\r\nnot json\n{"id":2,"method":"ping"}',
  );
  assert.equal(code, 0);
  assert.equal(stdout, `${pong(1)}\n${parseError}\n${pong(2)}\n`);
  assert.equal(stderr, `tamsel mcp: ${vault} (full access)\n`);
});

test('raw lines: a line over 64 MiB is refused and the next line is answered', async () => {
  const long = Buffer.alloc(64 * 1024 * 1024 + 1, 'x');
  const input = Buffer.concat([long, Buffer.from(`\n{"id":3,"method":"ping"}\n`)]);
  const { code, stdout } = await runRaw(input);
  assert.equal(code, 0);
  assert.equal(stdout, `${parseError}\n${pong(3)}\n`);
});

test('raw lines: input that is not UTF-8 ends the server with exit code 1', async () => {
  const { code, stdout, stderr } = await runRaw(Buffer.from([0x22, 0xff, 0x22, 0x0a]));
  assert.equal(code, 1);
  assert.equal(stdout, '');
  assert.match(stderr, /\ntamsel: io error: stream did not contain valid UTF-8\n$/);
});
