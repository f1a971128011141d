// Figures of the desktop program under a private Xvfb (prints them; never fails on a time):
//   - exec → first paint of the main window's page (the shell reports the paint when
//     TAMSEL_TRACE_STARTUP is set),
//   - the round trip of a small call from the page (`plugin:app|version`, a shell command,
//     and `record_usage`, a Sync command of the bridge, with a name that is not counted),
//   - 1,000 bridge calls in flight at once from 8 callers of the page, with the calls not
//     answered with their result (must be 0; the page's promises settle once, so an answer
//     given twice is counted by bench/bridge_bench instead),
//   - the memory (PSS) of the program and its web processes at rest.
//
//   node bench/desktop_bench.mjs            (TAMSEL_BIN, default build/run/tamsel: a Release build)
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

process.env.TAMSEL_BIN ??= resolve('build/run/tamsel');
process.env.E2E_OUT ??= resolve('build/bench-e2e');
const { privateEnv, processesOf, startDriver, startSession, startXvfb, tamselBin, sleep, treeOf } = await import('../tests/e2e/harness.mjs');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function firstPaint(display, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const home = privateEnv(display, { TAMSEL_TRACE_STARTUP: '1' });
    const start = Date.now();
    const proc = spawn(tamselBin, [], { env: home.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    const painted = await new Promise((done) => {
      const timer = setTimeout(() => done(null), 20000);
      proc.stderr.on('data', (d) => {
        text += d;
        const m = /first paint at (\d+)/.exec(text);
        if (m) {
          clearTimeout(timer);
          done(Number(m[1]));
        }
      });
    });
    proc.kill('SIGTERM');
    await new Promise((r) => proc.once('exit', r));
    home.cleanup();
    if (painted !== null) times.push(painted - start);
  }
  return times;
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const xvfb = await startXvfb();
try {
  const paints = await firstPaint(xvfb.display, 7);
  console.log(`exec → first paint: median ${median(paints)} ms, min ${Math.min(...paints)} ms, max ${Math.max(...paints)} ms (${paints.length} runs; goal ≤ 350 ms for the real page)`);

  const home = privateEnv(xvfb.display);
  const driver = await startDriver(home.env, 'bench');
  const browser = await startSession(driver);
  try {
    const samples = await browser.executeAsync(async (done) => {
      const shell = window.__TAMSEL_SHELL__;
      for (let i = 0; i < 50; i++) await shell.invoke('plugin:app|version');
      const out = [];
      for (let i = 0; i < 1000; i++) {
        const t = performance.now();
        await shell.invoke('plugin:app|version');
        out.push(performance.now() - t);
      }
      done(out);
    });
    console.log(`IPC round trip: median ${median(samples).toFixed(3)} ms, p99 ${percentile(samples, 0.99).toFixed(3)} ms (1000 calls; goal: median < 1 ms)`);

    const bridged = await browser.executeAsync(async (done) => {
      const shell = window.__TAMSEL_SHELL__;
      const args = { event: 'not_counted' };
      for (let i = 0; i < 50; i++) await shell.invoke('record_usage', args);
      const out = [];
      for (let i = 0; i < 1000; i++) {
        const t = performance.now();
        await shell.invoke('record_usage', args);
        out.push(performance.now() - t);
      }
      done(out);
    });
    console.log(`bridge round trip (record_usage): median ${median(bridged).toFixed(3)} ms, p99 ${percentile(bridged, 0.99).toFixed(3)} ms (1000 calls)`);

    const inFlight = await browser.executeAsync(async (done) => {
      const shell = window.__TAMSEL_SHELL__;
      const start = performance.now();
      const caller = () =>
        Promise.allSettled(Array.from({ length: 125 }, () => shell.invoke('record_usage', { event: 'not_counted' })));
      const results = (await Promise.all(Array.from({ length: 8 }, caller))).flat();
      done({ ms: performance.now() - start, total: results.length, wrong: results.filter((r) => r.status !== 'fulfilled' || r.value !== null).length });
    });
    console.log(`${inFlight.total} bridge calls in flight from 8 callers: all settled in ${inFlight.ms.toFixed(1)} ms; not answered with their result: ${inFlight.wrong}`);

    await sleep(3000);
    // The program this benchmark's driver started and its web processes: nothing else that
    // runs on the machine, of this executable or not.
    const pids = [...new Set(processesOf(tamselBin, driver.pid).flatMap((p) => treeOf(p)))];
    const total = pids.reduce((n, p) => n + pssKiB(p), 0);
    console.log(`memory at rest (PSS of ${pids.length} processes): ${(total / 1024).toFixed(1)} MiB`);
  } finally {
    await browser.deleteSession().catch(() => {});
    driver.stop();
    home.cleanup();
  }
} finally {
  xvfb.stop();
}
