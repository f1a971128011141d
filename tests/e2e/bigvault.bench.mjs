// Figures of the main window on a generated vault of 10,000 notes (prints them; never fails
// on a time):
//   - start of the program → the note tree shown, three starts on the same home (the first
//     one opens the vault cold), measured from outside (the WebDriver session asked for →
//     the tree's first rows seen) and inside the page (its navigation start → the same);
//   - where the last start's time went (the document, its scripts, the first paint, and the
//     tree's listing with the size of its answer);
//   - expanding a folder of 1,000 notes, and scrolling the tree to its end (frames, the
//     worst frame and the rows in the page);
//   - a new note: from Ctrl+N's key-down to the focus in the new title, and whether the
//     keys typed right after it are in the title.
//
//   TAMSEL_BIN=build/dev/tamsel E2E_OUT=build/dev/e2e node tests/e2e/bigvault.bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bigFolderNotes, measureFolderExpand, measureTreeScroll, privateEnv, processesOf, startDriver, startSession, startXvfb, stopAll, tamselBin, totalNotes, until, writeBigVault } from './harness.mjs';

const starts = 3;

const xvfb = await startXvfb();
const home = privateEnv(xvfb.display);
const vault = join(home.base, 'Big Vault');
let t = Date.now();
writeBigVault(vault);
console.log(`generated ${totalNotes} notes in ${Date.now() - t} ms`);
mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });

const driver = await startDriver(home.env, 'bigvault');
let browser;
const treeShown = () => document.querySelector('[role="tree"] [data-rel="Area 1"]') ? performance.now() : null;
try {
  for (let run = 1; run <= starts; run++) {
    t = Date.now();
    browser = await startSession(driver);
    const inPage = await until('the tree', () => browser.execute(treeShown), 60000);
    const outside = Date.now() - t;
    console.log(`start ${run}${run === 1 ? ' (cold)' : ''}: tree shown ${outside} ms after the session was asked for, ${inPage.toFixed(0)} ms after the page's navigation start`);
    if (run < starts) {
      await browser.deleteSession().catch(() => {});
      browser = undefined;
      await until('the program ended', () => processesOf(tamselBin).length === 0, 20000);
    }
  }

  // Where the start's time goes, seen from the page of the last start: the document, its
  // scripts run, the first paint, and the tree's listing asked for again (its round trip
  // and the size of its answer).
  const phases = await browser.executeAsync((done) => {
    const nav = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
    const t0 = performance.now();
    window.__TAMSEL_SHELL__.invoke('load_tree', {}).then((tree) =>
      done({
        document: nav?.responseEnd ?? NaN,
        scripts: nav?.domContentLoadedEventEnd ?? NaN,
        paint: paint?.startTime ?? NaN,
        listing: performance.now() - t0,
        bytes: JSON.stringify(tree).length,
      }),
    );
  });
  // A figure the web view did not record comes back as null.
  const ms = (v) => (typeof v === 'number' && Number.isFinite(v) ? `${v.toFixed(0)} ms` : 'an unrecorded time');
  console.log(
    `the last start: document in ${ms(phases.document)}, its scripts run by ${ms(phases.scripts)}, first paint at ${ms(phases.paint)}; ` +
      `load_tree answers in ${ms(phases.listing)} with ${(phases.bytes / 1024).toFixed(0)} KB of JSON`,
  );

  const expand = await measureFolderExpand(browser, 'Big', 'Big/Note 0000.md');
  const scroll = await measureTreeScroll(browser);
  console.log(
    `folder of ${bigFolderNotes} notes: expanded in ${expand.toFixed(1)} ms; scrolled to the end of the tree in ${scroll.total.toFixed(0)} ms over ${scroll.frames} frames ` +
      `(${(scroll.total / scroll.frames).toFixed(1)} ms a frame, worst ${scroll.worst.toFixed(1)} ms, ${scroll.rendered} rows in the document)`,
  );

  // The page notes the key-down of Ctrl+N and the moment the title takes the focus; and,
  // to show where the time between went, each back-end call made meanwhile (asked → answered)
  // and the frames, whose long gaps are the page's own work.
  await browser.execute(() => {
    window.__newNote = { calls: [], frames: [] };
    const n = window.__newNote;
    // The bridge is frozen, but each of its calls is a fetch of ipc://localhost/<command>.
    const fetched = window.fetch.bind(window);
    window.fetch = (url, init) => {
      const ipc = typeof url === 'string' && url.startsWith('ipc://localhost/');
      if (!ipc || n.down === undefined || n.focus !== undefined) return fetched(url, init);
      const call = { command: decodeURIComponent(url.slice('ipc://localhost/'.length)), asked: performance.now(), answered: NaN };
      n.calls.push(call);
      const settle = () => { call.answered = performance.now(); };
      const answer = fetched(url, init);
      answer.then(settle, settle);
      return answer;
    };
    const frame = (now) => {
      if (n.down !== undefined) n.frames.push(now);
      if (n.focus === undefined) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    addEventListener('keydown', (e) => {
      if (e.ctrlKey && e.key === 'n' && n.down === undefined) n.down = performance.now();
    }, true);
    document.addEventListener('focusin', (e) => {
      if (e.target instanceof Element && e.target.matches('[data-note-title]') && n.focus === undefined) {
        n.focus = performance.now();
      }
    });
  });
  await browser.keys(['Control', 'n']);
  // One key at a time: a character repeated within one key sequence can be lost.
  for (const ch of 'hello') await browser.keys([ch]);
  const newNote = await until('the new title focused', () =>
    browser.execute(() => {
      const n = window.__newNote;
      const field = document.querySelector('[data-note-title]');
      if (n.focus === undefined || !field) return null;
      const at = (t) => (Number.isFinite(t) ? (t - n.down).toFixed(0) : 'unanswered');
      const calls = n.calls.map((c) => `${c.command} ${at(c.asked)}→${at(c.answered)}`);
      // The gaps between the frames from the key-down to the focus, longest first.
      const stamps = [n.down, ...n.frames.filter((f) => f <= n.focus), n.focus];
      const gaps = stamps.slice(1).map((f, i) => ({ from: stamps[i] - n.down, ms: f - stamps[i] })).sort((a, b) => b.ms - a.ms);
      const busy = gaps.slice(0, 3).map((g) => `${g.ms.toFixed(0)} ms from ${g.from.toFixed(0)}`);
      return { ms: n.focus - n.down, title: field.value, calls, busy, frames: stamps.length - 2 };
    }), 60000);
  await until('the keys in the title', () => browser.execute(() => document.querySelector('[data-note-title]')?.value === 'hello'), 5000).catch(() => {});
  const title = await browser.execute(() => document.querySelector('[data-note-title]')?.value ?? null);
  console.log(`new note: the title has the focus ${newNote.ms.toFixed(1)} ms after Ctrl+N's key-down; the keys typed meanwhile read ${JSON.stringify(title)} in it`);
  console.log(
    `  meanwhile (ms after the key-down, asked→answered): ${newNote.calls.join(', ') || 'no back-end call'}; ` +
      `${newNote.frames} frames, the longest gaps ${newNote.busy.join(', ')}`,
  );
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
