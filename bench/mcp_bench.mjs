// How fast `tamsel mcp` answers tool calls over standard input and output, beside the MCP
// project's reference filesystem server doing the same work on the same vault in the same
// run, and how long `tamsel --version` takes to start beside /bin/true.
//
// Both servers get the same minimal client, so the figures are the servers' own and not a
// client library's. Each is initialised and warmed up first; then CALLS `tools/call`s read
// one note (tamsel: `read_note`; reference: `read_text_file`), first sequentially (one
// JSON-RPC line written, its answer awaited, the next line written), then pipelined (all
// CALLS lines written at once, the answers awaited together). Each figure is the median of
// ROUNDS rounds, the servers taking turns, since single rounds are noisy.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BENCH=ON -DTAMSEL_TESTS=OFF
//   ninja -C build/bench tamsel
//   (cd bench && npm ci)
//   node bench/mcp_bench.mjs            # TAMSEL_BIN, CALLS, ROUNDS, SPAWNS to change the defaults
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const bin = path.resolve(repo, process.env.TAMSEL_BIN ?? 'build/bench/tamsel');
const reference = path.join(here, 'node_modules', '@modelcontextprotocol', 'server-filesystem', 'dist', 'index.js');
const calls = Number(process.env.CALLS ?? 1000);
const spawns = Number(process.env.SPAWNS ?? 200);
const rounds = Number(process.env.ROUNDS ?? 3);
const warmup = 50;

for (const [file, hint] of [
  [bin, 'build it: ninja -C build/bench tamsel (or set TAMSEL_BIN)'],
  [reference, 'install it: (cd bench && npm ci)'],
]) {
  if (!fs.existsSync(file)) {
    console.error(`mcp_bench: ${file} is missing; ${hint}`);
    process.exit(1);
  }
}

// --- A vault and a private per-user folder --------------------------------------------------------

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tamsel-mcp-bench-'));
const vault = path.join(tmp, 'V');
const appdata = path.join(tmp, 'appdata');
fs.mkdirSync(path.join(vault, 'notes', 'projects'), { recursive: true });
fs.mkdirSync(path.join(vault, '.tamsel'), { recursive: true });
fs.mkdirSync(path.join(appdata, 'app.tamsel'), { recursive: true });
fs.mkdirSync(path.join(tmp, 'home'), { recursive: true });
const paragraph =
  'Notes on the release: what shipped, what slipped, and what the next sprint takes on. ' +
  'See [[Roadmap]] and [the tracker](tracker.md) for the details. #release\n\n';
const noteText = `# Release notes\n\n${paragraph.repeat(24)}- [ ] write the summary\n- [x] tag the build\n`;
fs.writeFileSync(path.join(vault, 'notes', 'projects', 'Release.md'), noteText);
const env = {
  PATH: process.env.PATH,
  APPDATA: appdata,
  HOME: path.join(tmp, 'home'),
  XDG_CONFIG_HOME: path.join(tmp, 'home', '.config'),
};

// --- A line-at-a-time JSON-RPC client ------------------------------------------------------------

function startServer(command, args, extraEnv) {
  const child = spawn(command, args, { env: { ...env, ...extraEnv }, stdio: ['pipe', 'pipe', 'ignore'] });
  let buffered = '';
  const waiting = new Map(); // id -> resolve, for answers not yet come
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      const message = JSON.parse(line);
      const resolve = waiting.get(message.id);
      if (resolve) {
        // Notifications the server sends, and anything else without a waiting id, are skipped.
        waiting.delete(message.id);
        resolve(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('close', resolve));
  let nextId = 0;
  const send = (method, params) => {
    const id = nextId++;
    const answer = new Promise((resolve) => waiting.set(id, resolve));
    return { text: `${JSON.stringify({ jsonrpc: '2.0', id, method, params })}\n`, answer };
  };
  return {
    // Sends a request and gives its answer.
    async request(method, params) {
      const { text, answer } = send(method, params);
      child.stdin.write(text);
      return answer;
    },
    // Sends `count` requests in one write, without waiting between them, and gives the answers.
    async pipelined(count, method, params) {
      const sent = Array.from({ length: count }, () => send(method, params));
      child.stdin.write(sent.map((s) => s.text).join(''));
      return Promise.all(sent.map((s) => s.answer));
    },
    notify(method) {
      child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', method })}\n`);
    },
    async stop() {
      child.stdin.end();
      return exited;
    },
  };
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function measure(label, command, args, tool, toolArgs, extraEnv = {}) {
  const server = startServer(command, args, extraEnv);
  const init = await server.request('initialize', {
    protocolVersion: '2025-06-18',
    capabilities: {},
    clientInfo: { name: 'mcp-bench', version: '1.0.0' },
  });
  if (!init.result) throw new Error(`${label}: initialize failed: ${JSON.stringify(init)}`);
  server.notify('notifications/initialized');

  const check = (answer) => {
    const text = answer.result?.content?.[0]?.text;
    if (answer.result?.isError || typeof text !== 'string' || !text.includes('Release notes')) {
      throw new Error(`${label}: unexpected answer: ${JSON.stringify(answer).slice(0, 300)}`);
    }
  };
  const call = async () => check(await server.request('tools/call', { name: tool, arguments: toolArgs }));
  for (let i = 0; i < warmup; i++) await call();

  const times = new Float64Array(calls);
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) {
    const t0 = process.hrtime.bigint();
    await call();
    times[i] = Number(process.hrtime.bigint() - t0) / 1e6;
  }
  const totalMs = Number(process.hrtime.bigint() - start) / 1e6;

  // The same number of calls written at once, the answers awaited together.
  const pipeStart = process.hrtime.bigint();
  for (const answer of await server.pipelined(calls, 'tools/call', { name: tool, arguments: toolArgs })) check(answer);
  const pipeMs = Number(process.hrtime.bigint() - pipeStart) / 1e6;
  await server.stop();

  const sorted = Array.from(times).sort((a, b) => a - b);
  return {
    label,
    p50: percentile(sorted, 50),
    p99: percentile(sorted, 99),
    perSecond: calls / (totalMs / 1000),
    pipelinedPerSecond: calls / (pipeMs / 1000),
  };
}

function timeSpawns(command, args) {
  const times = [];
  for (let i = 0; i < spawns; i++) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync(command, args, { env, stdio: 'ignore' });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (r.status !== 0) throw new Error(`${command} ${args.join(' ')} exited with ${r.status}`);
  }
  times.sort((a, b) => a - b);
  return { mean: times.reduce((a, b) => a + b, 0) / times.length, p50: percentile(times, 50) };
}

try {
  const tamselArgs = ['mcp', '--vault', vault];
  const tamselTool = { path: 'projects/Release.md' };
  const servers = [
    ['tamsel mcp (read_note)', bin, tamselArgs, 'read_note', tamselTool],
    ['reference filesystem server (read_text_file)', process.execPath, [reference, vault], 'read_text_file', {
      path: path.join(vault, 'notes', 'projects', 'Release.md'),
    }],
    // The same without usage counting.
    ['tamsel mcp, DO_NOT_TRACK=1 (read_note)', bin, tamselArgs, 'read_note', tamselTool, { DO_NOT_TRACK: '1' }],
  ];
  const byRound = servers.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (const [i, s] of servers.entries()) byRound[i].push(await measure(...s));
  }
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor((sorted.length - 1) / 2)];
  };
  const results = byRound.map((runs) => ({
    label: runs[0].label,
    p50: median(runs.map((r) => r.p50)),
    p99: median(runs.map((r) => r.p99)),
    perSecond: median(runs.map((r) => r.perSecond)),
    pipelinedPerSecond: median(runs.map((r) => r.pipelinedPerSecond)),
    spread: runs.map((r) => r.perSecond.toFixed(0)).join(' '),
  }));

  console.log(
    `${calls} tools/call over stdio, one ${noteText.length}-byte note, after ${warmup} warm-up calls; ` +
      `median of ${rounds} rounds`,
  );
  for (const r of results) {
    console.log(
      `  ${r.label.padEnd(46)} p50 ${r.p50.toFixed(3).padStart(7)} ms   p99 ${r.p99.toFixed(3).padStart(7)} ms   ` +
        `${r.perSecond.toFixed(0).padStart(6)} calls/s sequential (rounds: ${r.spread})   ` +
        `${r.pipelinedPerSecond.toFixed(0).padStart(6)} calls/s pipelined`,
    );
  }
  const ratio = (r, key) => (r[key] / results[1][key]).toFixed(2);
  for (const key of ['perSecond', 'pipelinedPerSecond']) {
    const how = key === 'perSecond' ? 'sequential' : 'pipelined';
    console.log(`  ${how} throughput ratio tamsel / reference: ${ratio(results[0], key)}x (goal: at least 10x)`);
    console.log(`  ${how} throughput ratio tamsel without usage counting / reference: ${ratio(results[2], key)}x`);
  }

  const tamselStart = timeSpawns(bin, ['--version']);
  const trueStart = timeSpawns('/bin/true', []);
  console.log(`start-up, ${spawns} sequential spawns each`);
  console.log(`  tamsel --version   mean ${tamselStart.mean.toFixed(3)} ms   p50 ${tamselStart.p50.toFixed(3)} ms`);
  console.log(`  /bin/true          mean ${trueStart.mean.toFixed(3)} ms   p50 ${trueStart.p50.toFixed(3)} ms`);
  console.log(`  difference         mean ${(tamselStart.mean - trueStart.mean).toFixed(3)} ms`);
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
