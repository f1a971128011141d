// Figures of the graph and library views on a generated vault of 10,000 notes (prints them;
// never fails on a time):
//   - the anchor: an empty canvas's frame rate in the same web view;
//   - the graph tab opened → its first frame painted (the largest linked group, the vault
//     being past 2,000 notes), and the time until the layout cooled;
//   - with "Show all notes", once cooled: frames a second while the view is panned and
//     zoomed by the wheel, beside an empty canvas's frame rate in the same web view;
//   - the library: a folder of 1,000 notes opened (its cards in the page, two frames drawn),
//     and scrolled to its end (the worst frame).
//
//   TAMSEL_BIN=build/run/tamsel E2E_OUT=build/run/e2e node tests/e2e/graphlibrary.bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateEnv, startDriver, startSession, startXvfb, stopAll, tamselBin, until } from './harness.mjs';

const totalNotes = 10_000;
const bigFolderNotes = 1_000;

// 8 areas of 8 topics hold the linked notes, each linking to the next and to a hub of its
// topic; the big folder's notes have no links.
function writeVault(vault) {
  const folders = [];
  for (let a = 1; a <= 8; a++) for (let t = 1; t <= 8; t++) folders.push(join(`Area ${a}`, `Topic ${t}`));
  for (const folder of folders) mkdirSync(join(vault, 'notes', folder), { recursive: true });
  mkdirSync(join(vault, 'notes', 'Big'), { recursive: true });
  const spread = totalNotes - bigFolderNotes;
  for (let i = 0; i < spread; i++) {
    const folder = folders[i % folders.length];
    const next = `Note ${String((i + 1) % spread).padStart(5, '0')}`;
    const hub = `Note ${String(i % folders.length).padStart(5, '0')}`;
    writeFileSync(
      join(vault, 'notes', folder, `Note ${String(i).padStart(5, '0')}.md`),
      `# Note ${i}\n\nSee [[${next}]] and [[${hub}]].\n\n- [ ] item ${i}\n\nSome words of text in paragraph ${i}.\n`,
    );
  }
  for (let i = 0; i < bigFolderNotes; i++) {
    writeFileSync(join(vault, 'notes', 'Big', `Note ${String(i).padStart(4, '0')}.md`), `# Big ${i}\n\nA line of text.\n\n- [ ] a task\n`);
  }
}

const xvfb = await startXvfb();
const home = privateEnv(xvfb.display);
const vault = join(home.base, 'Big Vault');
writeVault(vault);
mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });
const driver = await startDriver(home.env, 'graphlibrary-bench');
let browser;
console.log(`program: ${tamselBin}`);
try {
  browser = await startSession(driver);
  await until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Big"]')), 60000);

  // ---- The anchor: an empty canvas over the pane, cleared every frame, nothing else running ----
  await browser.setTimeout({ script: 300000 });
  const measureFrames = (withCanvas) =>
    browser.executeAsync((withCanvas, done) => {
      const graph = document.querySelector('[data-graph-canvas]');
      const box = (graph ?? document.querySelector('[data-pane-area]')).getBoundingClientRect();
      let blank = null;
      if (!withCanvas) {
        blank = document.createElement('canvas');
        blank.width = box.width * devicePixelRatio;
        blank.height = box.height * devicePixelRatio;
        Object.assign(blank.style, { position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`, zIndex: 9999 });
        document.body.appendChild(blank);
      }
      const gaps = [];
      let last = performance.now();
      const t0 = last;
      let step = 0;
      const frame = () => {
        const now = performance.now();
        gaps.push(now - last);
        last = now;
        if (now - t0 > 3000) {
          blank?.remove();
          const sorted = [...gaps].sort((a, b) => a - b);
          done({ fps: (gaps.length * 1000) / (now - t0), worst: sorted[sorted.length - 1], p95: sorted[Math.floor(sorted.length * 0.95)] });
          return;
        }
        step++;
        if (withCanvas) {
          // Pan for a while, then zoom around the middle, then pan back.
          const zoom = step % 60 >= 30;
          graph.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, deltaX: zoom ? 0 : 6, deltaY: zoom ? (step % 120 < 60 ? -4 : 4) : 3, ctrlKey: zoom }));
        } else {
          const context = blank.getContext('2d');
          context.clearRect(0, 0, blank.width, blank.height);
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }, withCanvas);
  const anchor = await measureFrames(false);
  console.log(`anchor: an empty canvas in the same web view ${anchor.fps.toFixed(1)} frames/s (worst ${anchor.worst.toFixed(1)} ms)`);

  // ---- The library's big folder ----
  await browser.execute(() => {
    window.__tamselStores.vault().setView({ type: 'library' });
  });
  await until('the library', () => browser.execute(() => !!document.querySelector('[data-view="library"] [data-rel="Big"]')), 30000);
  const opened = await browser.executeAsync((done) => {
    const card = document.querySelector('[data-view="library"] [data-rel="Big"]');
    const t0 = performance.now();
    card.click();
    const check = () => {
      if (document.querySelector('[data-view="library"] [data-rel="Big/Note 0000.md"]')) {
        requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - t0, cards: document.querySelectorAll('[data-view="library"] [data-card]').length })));
      } else requestAnimationFrame(check);
    };
    check();
  });
  console.log(`library: a folder of ${bigFolderNotes} notes opened in ${opened.ms.toFixed(0)} ms (${opened.cards} cards in the page; goal 300 ms)`);
  await until('previews read', () => browser.execute(() => !!document.querySelector('[data-rel="Big/Note 0000.md"] .library-page')), 30000);
  const scrolled = await browser.executeAsync((done) => {
    const box = document.querySelector('[data-library-scroll]');
    const gaps = [];
    let last = performance.now();
    const t0 = last;
    const step = () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
        done({ total: now - t0, frames: gaps.length, worst: Math.max(...gaps.slice(1)), cards: document.querySelectorAll('[data-view="library"] [data-card]').length });
        return;
      }
      box.scrollTop += 600;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  console.log(
    `library: scrolled to the end in ${scrolled.frames} frames, ${scrolled.total.toFixed(0)} ms, worst frame ${scrolled.worst.toFixed(1)} ms (goal: none over 50 ms), ${scrolled.cards} cards in the page`,
  );
  // ---- The graph's first frame ----
  const answer = await browser.executeAsync((done) => {
    const t0 = performance.now();
    window.__TAMSEL_SHELL__.invoke('link_graph', {}).then((g) => done({ ms: performance.now() - t0, nodes: g.nodes.length, edges: g.edges.length }));
  });
  console.log(`link_graph: ${answer.nodes} notes and ${answer.edges} links in ${answer.ms.toFixed(0)} ms (part of the first frame's time)`);
  await browser.execute(() => {
    window.__benchOpenedAt = performance.now();
    window.__tamselStores.vault().setView({ type: 'graph' });
  });
  const first = await until('the first frame', () => browser.execute(() => {
    const state = window.__tamselGraph?.();
    return state?.firstFrameAt ? { ms: state.firstFrameAt - window.__benchOpenedAt, nodes: state.nodes.length } : null;
  }), 60000);
  console.log(`graph: first frame ${first.ms.toFixed(0)} ms after the tab was opened (${first.nodes} notes shown; goal 500 ms)`);
  // A slow web view may take minutes to cool a layout this big: the figures say whether it had.
  const cooledAt = await until('the layout cooled', () => browser.execute(() => (window.__tamselGraph?.().cooled ? performance.now() - window.__benchOpenedAt : null)), 90000).catch(() => null);
  console.log(cooledAt === null ? 'graph: the layout had not cooled 90 s after opening' : `graph: layout cooled ${(cooledAt / 1000).toFixed(1)} s after opening`);

  // ---- Panning and zooming with every note shown ----
  await browser.execute(() => [...document.querySelectorAll('[role="switch"]')].find((e) => e.textContent === 'Show all notes')?.click());
  await until('all notes shown', () => browser.execute((n) => (window.__tamselGraph?.().nodes.length ?? 0) >= n, 9000), 60000);
  const cooledAll = await until('the layout cooled again', () => browser.execute(() => window.__tamselGraph?.().cooled), 120000).catch(() => false);
  const moving = await measureFrames(true);
  console.log(`graph, all ${totalNotes} notes, ${cooledAll ? 'cooled' : 'not yet cooled (120 s)'}: panning and zooming ${moving.fps.toFixed(1)} frames/s (95th percentile ${moving.p95.toFixed(1)} ms, worst ${moving.worst.toFixed(1)} ms; goal 50)`);

} finally {
  await stopAll({ browser, driver, xvfb, home });
}
