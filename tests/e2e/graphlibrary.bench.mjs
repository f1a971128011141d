// Figures of the graph and library views on a generated vault of 10,000 notes (prints them;
// never fails on a time):
//   - the anchor: an empty canvas's frame rate in the same web view;
//   - the graph tab opened → its first frame painted (the largest linked group, the vault
//     being past 2,000 notes), and the time until the layout cooled;
//   - with "Show all notes", once cooled: frames a second while the view is panned and
//     zoomed by the wheel, between two runs of an empty canvas in the same web view; then the
//     frames the graph paints while nothing moves (none are asked for then);
//   - the library: a folder of 1,000 notes opened (until the frame showing its cards has been
//     rendered), and scrolled to its end (the worst and the median frame, and the note_heads
//     calls made meanwhile), beside a plain scroller of as many boxes scrolled the same way.
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/graphlibrary.bench.mjs [library]
//
// With the argument `library`, only the anchor and the library's figures are measured.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { paintStillCopy, privateEnv, startDriver, startSession, startXvfb, stopAll, tamselBin, until } from './harness.mjs';

const libraryOnly = process.argv[2] === 'library';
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
        // A message posted from inside the animation frame runs once that frame is rendered.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done({ ms: performance.now() - t0, cards: document.querySelectorAll('[data-view="library"] [data-card]').length });
        channel.port2.postMessage(0);
      } else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
  // The web view's share of that: a still copy of the view (no script, no state) put over
  // it, until painted.
  const still = await paintStillCopy(browser, '[data-view="library"]');
  console.log(`library: a folder of ${bigFolderNotes} notes opened in ${opened.ms.toFixed(0)} ms (${opened.cards} cards in the page; goal 300 ms); anchor: a still copy of the view painted in ${still.toFixed(0)} ms`);
  await until('previews read', () => browser.execute(() => !!document.querySelector('[data-rel="Big/Note 0000.md"] .library-page')), 30000);
  // Scrolled 600 px a frame to the end, counting the note_heads calls made meanwhile; then,
  // as its anchor, a plain scroller of the same size over the view, holding as many boxes
  // with a line of text each, scrolled the same way.
  const scrollToEnd = (plain) =>
    browser.executeAsync((plain, done) => {
      const view = document.querySelector('[data-library-scroll]');
      let box = view;
      if (plain) {
        const area = view.getBoundingClientRect();
        box = document.createElement('div');
        Object.assign(box.style, { position: 'fixed', left: `${area.left}px`, top: `${area.top}px`, width: `${area.width}px`, height: `${area.height}px`, overflowY: 'auto', zIndex: 9999, background: 'var(--bg)' });
        const inner = document.createElement('div');
        Object.assign(inner.style, { position: 'relative', height: `${view.scrollHeight}px` });
        const card = document.querySelector('[data-view="library"] [data-card]').getBoundingClientRect();
        const columns = Math.max(1, Math.floor(area.width / card.width));
        for (let i = 0; i < 1000; i++) {
          const b = document.createElement('div');
          Object.assign(b.style, { position: 'absolute', left: `${24 + (i % columns) * (card.width + 16)}px`, top: `${24 + Math.floor(i / columns) * (card.height + 16)}px`, width: `${card.width}px`, height: `${card.height}px`, border: '1px solid var(--line)', borderRadius: '28px' });
          b.textContent = `Note ${i}`;
          inner.appendChild(b);
        }
        box.appendChild(inner);
        document.body.appendChild(box);
      }
      const send = window.fetch;
      const heads = [];
      window.fetch = (url, init) => {
        if (String(url).endsWith('/note_heads')) heads.push(JSON.parse(init.body).rels.length);
        return send(url, init);
      };
      const gaps = [];
      let last = performance.now();
      const t0 = last;
      const step = () => {
        const now = performance.now();
        gaps.push(now - last);
        last = now;
        if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
          window.fetch = send;
          if (plain) box.remove();
          const sorted = gaps.slice(1).sort((x, y) => x - y);
          done({ total: now - t0, frames: gaps.length, worst: sorted[sorted.length - 1], median: sorted[Math.floor(sorted.length / 2)], heads, cards: document.querySelectorAll('[data-view="library"] [data-card]').length });
          return;
        }
        box.scrollTop += 600;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }, plain);
  const scrolled = await scrollToEnd(false);
  const plainScroll = await scrollToEnd(true);
  console.log(
    `library: scrolled to the end in ${scrolled.frames} frames, ${scrolled.total.toFixed(0)} ms, worst frame ${scrolled.worst.toFixed(1)} ms, median ${scrolled.median.toFixed(1)} ms (goal: none over 50 ms), ${scrolled.cards} cards in the page; ${scrolled.heads.length} note_heads calls meanwhile (${scrolled.heads.reduce((a, n) => a + n, 0)} heads)`,
  );
  console.log(`anchor: a plain scroller of as many boxes scrolled the same way: worst frame ${plainScroll.worst.toFixed(1)} ms, median ${plainScroll.median.toFixed(1)} ms`);
  if (!libraryOnly) {
    // ---- The graph's first frame ----
    // The graph's answer inside the opening, from its request until it has been read whole.
    await browser.execute(() => {
      const send = window.fetch.bind(window);
      window.__graphRead = null;
      window.fetch = (url, init) => {
        if (!String(url).endsWith('/link_graph')) return send(url, init);
        return send(url, init).then((response) => {
          const text = response.text.bind(response);
          response.text = () =>
            text().then((answer) => {
              window.__graphRead ??= performance.now() - window.__benchOpenedAt;
              return answer;
            });
          return response;
        });
      };
      window.__benchOpenedAt = performance.now();
      window.__tamselStores.vault().setView({ type: 'graph' });
    });
    const first = await until('the first frame', () => browser.execute(() => {
      const state = window.__tamselGraph?.();
      // The hook may still be the one of the render before the layout: wait for its nodes.
      return state?.firstFrameAt && state.nodes.length > 0 ? { ms: state.firstFrameAt - window.__benchOpenedAt, nodes: state.nodes.length, read: window.__graphRead } : null;
    }), 60000);
    console.log(`graph: first frame ${first.ms.toFixed(0)} ms after the tab was opened, its link_graph answer read after ${first.read?.toFixed(0)} ms of it (${first.nodes} notes shown; goal 500 ms)`);
    // The graph's answer alone, once the opening has asked for it (asking before would have
    // warmed what the opening pays for).
    const answer = await browser.executeAsync((done) => {
      const t0 = performance.now();
      window.__TAMSEL_SHELL__.invoke('link_graph', {}).then((g) => done({ ms: performance.now() - t0, nodes: g.nodes.length, edges: g.edges.length }));
    });
    console.log(`link_graph: ${answer.nodes} notes and ${answer.edges} links in ${answer.ms.toFixed(0)} ms (alone, after the opening; part of the first frame's time)`);

    // A slow web view may take minutes to cool a layout this big: the figures say whether it had.
    const cooledAt = await until('the layout cooled', () => browser.execute(() => (window.__tamselGraph?.().cooled ? performance.now() - window.__benchOpenedAt : null)), 90000).catch(() => null);
    console.log(cooledAt === null ? 'graph: the layout had not cooled 90 s after opening' : `graph: layout cooled ${(cooledAt / 1000).toFixed(1)} s after opening`);

    // ---- Panning and zooming with every note shown ----
    await browser.execute(() => [...document.querySelectorAll('[role="switch"]')].find((e) => e.textContent === 'Show all notes')?.click());
    await until('all notes shown', () => browser.execute((n) => (window.__tamselGraph?.().nodes.length ?? 0) >= n, 9000), 60000);
    const cooledAll = await until('the layout cooled again', () => browser.execute(() => window.__tamselGraph?.().cooled), 120000).catch(() => false);
    const before = await measureFrames(false);
    const moving = await measureFrames(true);
    const after = await measureFrames(false);
    console.log(`graph, all ${totalNotes} notes, ${cooledAll ? 'cooled' : 'not yet cooled (120 s)'}: panning and zooming ${moving.fps.toFixed(1)} frames/s (95th percentile ${moving.p95.toFixed(1)} ms, worst ${moving.worst.toFixed(1)} ms; goal 50)`);
    console.log(`anchor: an empty canvas just before ${before.fps.toFixed(1)} and just after ${after.fps.toFixed(1)} frames/s`);

    // ---- Nothing moving: no frames asked for (a layout still cooling moves, so it paints) ----
    const idle = await browser.executeAsync((done) => {
      const from = window.__tamselGraph().frames;
      setTimeout(() => done({ frames: window.__tamselGraph().frames - from, cooled: window.__tamselGraph().cooled }), 2000);
    });
    console.log(`graph, ${idle.cooled ? 'cooled' : 'still cooling'}, nothing else moving: ${idle.frames} frames painted in 2 s (goal: none once cooled)`);
  }
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
