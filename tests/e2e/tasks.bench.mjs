// Figures of the tasks view on a vault of 5,000 open tasks in 200 notes (prints them; never
// fails on a time):
//   - the tab opened → the board's cards on screen, the first time (its module loaded then)
//     and three times more with the tab opened afresh, with the round trip of the tasks'
//     listing alone for comparison;
//   - a card dragged across the board: the frames drawn while the pointer moves, their rate
//     and the worst frame.
//
//   TAMSEL_BIN=build/test/tamsel E2E_OUT=build/test/e2e node tests/e2e/tasks.bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateEnv, sleep, startDriver, startSession, startXvfb, stopAll, until } from './harness.mjs';

const noteCount = 200;
const perNote = 25;

const xvfb = await startXvfb();
const home = privateEnv(xvfb.display);
const vault = join(home.base, 'Busy Vault');
for (let n = 0; n < noteCount; n++) {
  const folder = join(vault, 'notes', `Area ${n % 10}`);
  mkdirSync(folder, { recursive: true });
  const lines = [`# Work ${n}`, ''];
  for (let i = 0; i < perNote; i++) {
    const marker = i % 5 === 0 ? '/' : ' ';
    const priority = ['', ' !high', ' !low', '', ' !urgent'][i % 5];
    lines.push(`- [${marker}] task ${i} of note ${n} with a few words [[Work ${(n + 1) % noteCount}]] #area${n % 10}${priority} @2026-0${(i % 9) + 1}-1${i % 10}`);
  }
  writeFileSync(join(folder, `Work ${n}.md`), `${lines.join('\n')}\n`);
}
mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });

const driver = await startDriver(home.env, 'tasks-bench');
let browser;
try {
  browser = await startSession(driver);
  await until('the vault', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Area 0"]')), 60000);
  await browser.execute(() => localStorage.setItem('tamsel.projects.mode', 'board'));

  // The listing's round trip inside each opening, to tell the back end's share from the page's.
  await browser.execute(() => {
    const send = window.fetch.bind(window);
    window.__listings = [];
    window.fetch = (url, init) => {
      const t0 = performance.now();
      const answer = send(url, init);
      if (String(url).endsWith('/vault_issues')) answer.then(() => window.__listings.push(performance.now() - t0));
      return answer;
    };
  });
  const openBoard = () =>
    browser.executeAsync((done) => {
      window.__listings = [];
      const t0 = performance.now();
      window.__tamselStores.vault().setView({ type: 'projects' });
      const check = () => {
        if (document.querySelector('[data-board] [data-issue-key]')) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        else requestAnimationFrame(check);
      };
      check();
    });
  const closeBoard = () =>
    browser.execute(() => {
      window.__tamselStores.vault().setView(null);
      window.__tamselStores.tabs().close({ kind: 'projects' });
    });

  const listing = await browser.executeAsync((done) => {
    const t0 = performance.now();
    window.__TAMSEL_SHELL__.invoke('vault_issues', {}).then((issues) => done({ ms: performance.now() - t0, count: issues.length }));
  });
  console.log(`tasks: vault_issues answers ${listing.count} tasks in ${listing.ms.toFixed(0)} ms`);

  const times = [];
  for (let run = 0; run < 4; run++) {
    if (run > 0) {
      await closeBoard();
      await sleep(500);
    }
    times.push(await openBoard());
    console.log(`tasks: opening ${run + 1}: board shown after ${times.at(-1).toFixed(0)} ms, of which the listing's round trip ${(await browser.execute(() => window.__listings[0] ?? NaN)).toFixed(0)} ms`);
  }
  const cards = await browser.execute(() => document.querySelectorAll('[data-board] [data-issue-key]').length);
  const counts = await browser.execute(() => [...document.querySelectorAll('[data-column-count]')].map((e) => e.textContent).join(' / '));
  console.log(`tasks: board shown ${times[0].toFixed(0)} ms after the tab opened the first time (module loaded then), then ${times.slice(1).map((t) => t.toFixed(0)).join(', ')} ms`);
  console.log(`tasks: columns hold ${counts} tasks; ${cards} cards in the page`);

  // A drag from the first todo card to the done column, 90 pointer moves of 16 ms.
  const from = await (await browser.$('[data-column="todo"] [data-issue-key]')).getLocation();
  const column = await browser.$('[data-column="done"]');
  const to = await column.getLocation();
  const start = { x: Math.round(from.x + 40), y: Math.round(from.y + 12) };
  const end = { x: Math.round(to.x + 80), y: Math.round(to.y + 400) };
  const startFrames = () =>
    browser.execute(() => {
      window.__frames = [];
      let last = performance.now();
      const step = () => {
        const now = performance.now();
        window.__frames.push(now - last);
        last = now;
        window.__frameLoop = requestAnimationFrame(step);
      };
      window.__frameLoop = requestAnimationFrame(step);
    });
  const stopFrames = () =>
    browser.execute(() => {
      cancelAnimationFrame(window.__frameLoop);
      return window.__frames.slice(1);
    });
  const report = (what, frames, extra = '') => {
    const total = frames.reduce((a, b) => a + b, 0);
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(
      `tasks: ${what}: ${frames.length} frames in ${total.toFixed(0)} ms (${((frames.length * 1000) / total).toFixed(1)} fps), ` +
        `median frame ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms${extra}`,
    );
  };
  const moves = 90;
  const path = (pointer) => {
    for (let i = 1; i <= moves; i++) {
      pointer.move({ x: Math.round(start.x + ((end.x - start.x) * i) / moves), y: Math.round(start.y + ((end.y - start.y) * i) / moves + 30 * Math.sin(i / 6)), duration: 16 });
    }
    return pointer;
  };

  // For comparison: the board standing still, and the pointer moving over it unpressed.
  await startFrames();
  await sleep(1500);
  report('the board standing still', await stopFrames());
  await startFrames();
  await path(browser.action('pointer').move({ x: start.x, y: start.y })).perform();
  report('the pointer moving over the board', await stopFrames());

  // Released outside any column: nothing is changed by the measurement.
  await startFrames();
  const t0 = Date.now();
  await path(browser.action('pointer').move({ x: start.x, y: start.y }).down())
    .move({ x: start.x, y: Math.max(5, start.y - 200), duration: 16 })
    .up()
    .perform();
  const wall = Date.now() - t0;
  report('a card dragged across the board', await stopFrames(), `; the driver's moves took ${wall} ms`);
  console.log(`tasks: ${await browser.execute(() => document.querySelectorAll('[data-board] [data-issue-key]').length)} cards in the page after the drag`);
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
