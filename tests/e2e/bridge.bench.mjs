// Figures of the page's call bridge for answers of growing size (prints them; never fails on
// a time): for answers of about 1 KB, 100 KB, 1.6 MB and 8 MB (`e2e_blob`, a JSON array of
// strings with mixed scripts), then `link_graph` and `vault_issues` on the generated vault
// of 10,000 notes, the round trip from the page (the call made until its value is parsed,
// as a caller of `invoke` sees it): median and worst, and the answer's size over the median
// time. Beside each, the anchor: the same command run in-process in the same program
// (`e2e_in_process`: routed as a page's call, timed until its answer's text is ready), the
// back end's share without the web view.
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/bridge.bench.mjs
import { join } from 'node:path';
import { mkdirSync, writeFileSync } from 'node:fs';
import { bigFolderNotes, privateEnv, startDriver, startSession, startXvfb, stopAll, until, writeBigVault } from './harness.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const xvfb = await startXvfb();
const home = privateEnv(xvfb.display);
const vault = join(home.base, 'Big Vault');
writeBigVault(vault);
mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });

const driver = await startDriver(home.env, 'bridge-bench');
let browser;
try {
  browser = await startSession(driver);
  // Nine answers of 8 MB one after another outlast the driver's usual bound on a loaded machine.
  await browser.setTimeout({ script: 600000 });
  await until('the vault', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Big"]')), 120000);

  // `runs` calls one after another from the page, after two that are not counted.
  const throughPage = (command, args, runs) =>
    browser.executeAsync(
      async (command, args, runs, done) => {
        const shell = window.__TAMSEL_SHELL__;
        const out = [];
        for (let i = 0; i < runs + 2; i++) {
          const t = performance.now();
          await shell.invoke(command, args);
          if (i >= 2) out.push(performance.now() - t);
        }
        done(out);
      },
      command,
      args,
      runs,
    );
  const inProcess = async (command, args, runs) => {
    const answer = await browser.executeAsync(
      (command, args, runs, done) =>
        window.__TAMSEL_SHELL__.invoke('e2e_in_process', { command, args, runs: runs + 2 }).then(done, (e) => done({ failure: e })),
      command,
      args,
      runs,
    );
    if (!answer.ok) throw new Error(`${command} failed in-process: ${JSON.stringify(answer)}`);
    return { ms: answer.ms.slice(2), bytes: answer.bytes };
  };
  const report = async (what, command, args, runs) => {
    const anchor = await inProcess(command, args, runs);
    const page = await throughPage(command, args, runs);
    const mb = anchor.bytes / 1e6;
    const m = median(page);
    console.log(
      `bridge: ${what} (${anchor.bytes.toLocaleString('en')} bytes): median ${m.toFixed(1)} ms, worst ${Math.max(...page).toFixed(1)} ms, ` +
        `${(mb / (m / 1000)).toFixed(1)} MB/s (${runs} calls); anchor in-process: median ${median(anchor.ms).toFixed(1)} ms, worst ${Math.max(...anchor.ms).toFixed(1)} ms`,
    );
  };

  for (const [what, bytes, runs] of [
    ['1 KB', 1_024, 30],
    ['100 KB', 102_400, 20],
    ['1.6 MB', 1_600_000, 15],
    ['8 MB', 8_000_000, 9],
  ]) {
    await report(`answer of ${what}`, 'e2e_blob', { bytes }, runs);
  }
  await report(`link_graph on ${(10_000).toLocaleString('en')} notes`, 'link_graph', {}, 9);
  await report(`vault_issues on ${(10_000 - bigFolderNotes).toLocaleString('en')} notes with tasks`, 'vault_issues', {}, 9);
  const load = (await import('node:os')).loadavg();
  console.log(`bridge: load average ${load.map((l) => l.toFixed(1)).join(' ')}`);
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
