// Figures of the graph and library views on a generated vault of 10,000 notes (prints them;
// never fails on a time):
//   - the anchor: an empty canvas's frame rate in the same web view;
//   - the graph tab opened → its first frame painted (the largest linked group, the vault
//     being past 2,000 notes) and on screen (the web view's next frame rendered), and the
//     time until the layout cooled;
//   - with "Show all notes", once cooled: frames a second while the view is panned and
//     zoomed by the wheel, between two runs of an empty canvas in the same web view; then the
//     frames the graph paints while nothing moves (none are asked for then);
//   - the library: a folder of 1,000 notes opened (until the frame showing its cards has been
//     rendered), and scrolled to its end (the worst and the median frame, and the note_heads
//     calls made meanwhile, the frames over 50 ms), then scrolled again from the top, beside a
//     plain scroller of as many boxes scrolled the same way, with the view under it hidden
//     (measured last).
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/graphlibrary.bench.mjs [graph|library]
// (an argument runs only that part, after the anchor).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { paintStillCopy, privateEnv, startDriver, startSession, startXvfb, stopAll, tamselBin, until } from './harness.mjs';

const only = process.argv[2] ?? null;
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
  let plainAnchor = null;
  if (only !== 'graph') {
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
  // with a line of text each, scrolled the same way. Each scroller starts once two frames
  // of it have been rendered, so that neither pays inside the measurement for being laid out
  // and painted the first time (the view was, when it opened). While the anchor scrolls, the
  // view under it is hidden: its cards are layers of their own, which the web view would
  // otherwise go on drawing under the anchor every frame. The frames over 50 ms are counted,
  // the worst of them shown with their indices (the first frame after the start is 1).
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
        view.style.visibility = 'hidden';
      }
      const measure = () => {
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
            if (plain) {
              box.remove();
              view.style.visibility = '';
            }
            const sorted = gaps.slice(1).sort((x, y) => x - y);
            const over = gaps.flatMap((gap, i) => (i > 0 && gap > 50 ? [{ i, gap }] : []));
            done({ total: now - t0, frames: gaps.length, worst: sorted[sorted.length - 1], median: sorted[Math.floor(sorted.length / 2)], over, heads, cards: document.querySelectorAll('[data-view="library"] [data-card]').length });
            return;
          }
          box.scrollTop += 600;
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      };
      // A message posted from inside an animation frame runs once that frame is rendered.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = measure;
          channel.port2.postMessage(0);
        }),
      );
    }, plain);
  // The frames over 50 ms: how many, and the worst ten of them with their indices.
  const overList = (over) =>
    over.length === 0
      ? 'none'
      : `${over.length}; the worst (index ms): ${[...over]
          .sort((a, b) => b.gap - a.gap)
          .slice(0, 10)
          .map(({ i, gap }) => `#${i} ${gap.toFixed(0)}`)
          .join(', ')}`;
  const scrolled = await scrollToEnd(false);
  console.log(
    `library: scrolled to the end in ${scrolled.frames} frames, ${scrolled.total.toFixed(0)} ms, worst frame ${scrolled.worst.toFixed(1)} ms, median ${scrolled.median.toFixed(1)} ms (goal: none over 50 ms), ${scrolled.cards} cards in the page; ${scrolled.heads.length} note_heads calls meanwhile (${scrolled.heads.reduce((a, n) => a + n, 0)} heads)`,
  );
  console.log(`  frames over 50 ms: ${overList(scrolled.over)}`);
  // Back at the top, a moment later, the same scroll again: every preview is read by now, so
  // this one is the web view's alone (its first frames were once its slowest).
  await browser.execute(() => {
    document.querySelector('[data-library-scroll]').scrollTop = 0;
  });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const again = await scrollToEnd(false);
  console.log(`library, scrolled again from the top: worst frame ${again.worst.toFixed(1)} ms, median ${again.median.toFixed(1)} ms, ${again.heads.length} note_heads calls meanwhile`);
  console.log(`  frames over 50 ms: ${overList(again.over)}`);
  // The plain scroller runs last: taking its thousand boxes down and showing the view again
  // keeps the web view busy for a few seconds, which would slow whatever is measured next
  // (the graph's first frame reached the screen about 100 ms later right after it).
  plainAnchor = async () => {
    await browser.execute(() => window.__tamselStores.vault().setView({ type: 'library' }));
    await until('the library again', () => browser.execute(() => document.querySelector('[data-view="library"] [data-card="note"]')?.offsetParent != null), 30000);
    const plainScroll = await scrollToEnd(true);
    console.log(`anchor: a plain scroller of as many boxes as the library's folder scrolled the same way: worst frame ${plainScroll.worst.toFixed(1)} ms, median ${plainScroll.median.toFixed(1)} ms`);
    console.log(`  frames over 50 ms: ${overList(plainScroll.over)}`);
  };
  }
  if (only !== 'library') {
  // ---- The graph's first frame ----
  // The graph's answer inside the opening: asked, its head come, read whole, parsed (the
  // bridge parses the answer's text with JSON.parse, however the text came: the first text
  // of the answer's size handed to it is the answer).
  await browser.execute(() => {
    const send = window.fetch.bind(window);
    const parse = JSON.parse;
    const at = () => performance.now() - window.__benchOpenedAt;
    window.__graphAnswer = {};
    window.fetch = (url, init) => {
      if (!String(url).endsWith('/link_graph')) return send(url, init);
      window.__graphAnswer.asked ??= at();
      JSON.parse = (t, ...rest) => {
        if (typeof t !== 'string' || t.length < 100000) return parse(t, ...rest);
        JSON.parse = parse;
        window.__graphAnswer.read ??= at();
        window.__graphAnswer.bytes ??= t.length;
        const t0 = performance.now();
        const value = parse(t, ...rest);
        window.__graphAnswer.parse = performance.now() - t0;
        return value;
      };
      return send(url, init).then((response) => {
        window.__graphAnswer.head ??= at();
        return response;
      });
    };
    // When each frame from the opening on has been rendered (a message posted from inside
    // an animation frame runs once that frame is rendered): the graph's first frame is on
    // screen with the first frame whose animation callback ran after it was painted. (A
    // message posted in a frame before the paint can run after the paint's task, before
    // anything painted was rendered: it does not count.)
    window.__renderedFrames = [];
    const frame = () => {
      const asked = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__renderedFrames.push({ asked, rendered: performance.now() });
      channel.port2.postMessage(0);
      const painted = window.__tamselGraph?.()?.firstFrameAt;
      if (!(painted && asked > painted) && window.__renderedFrames.length < 2000) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    window.__benchOpenedAt = performance.now();
    window.__tamselStores.vault().setView({ type: 'graph' });
  });
  const first = await until('the first frame', () => browser.execute(() => {
    const state = window.__tamselGraph?.();
    // The hook may still be the one of the render before the layout: wait for its nodes.
    if (!state?.firstFrameAt || state.nodes.length === 0) return null;
    const since = (t) => (t === null ? NaN : t - window.__benchOpenedAt);
    const shown = window.__renderedFrames.find((f) => f.asked > state.firstFrameAt)?.rendered;
    if (shown === undefined) return null;
    return { ms: since(state.firstFrameAt), shown: since(shown), nodes: state.nodes.length, answer: window.__graphAnswer, given: since(state.answeredAt), layoutFrom: since(state.layoutFrom), layoutTo: since(state.layoutTo), paintFrom: since(state.paintFrom) };
  }), 60000);
  const ms = (v) => (typeof v === 'number' ? v.toFixed(0) : '?');
  console.log(`graph: first frame ${first.ms.toFixed(0)} ms after the tab was opened, on screen at ${first.shown.toFixed(0)} ms (${first.nodes} notes shown; goal 500 ms)`);
  console.log(
    `graph: split of the first frame (ms after the opening): link_graph asked ${ms(first.answer.asked)}, its head ${ms(first.answer.head)}, read whole ${ms(first.answer.read)} (${((first.answer.bytes ?? 0) / 1e6).toFixed(2)} MB), parsed in ${first.answer.parse?.toFixed(1) ?? '?'} ms, in the view ${ms(first.given)}; layout made ${ms(first.layoutFrom)}–${ms(first.layoutTo)}; first paint ${ms(first.paintFrom)}–${ms(first.ms)}`,
  );
  // The graph's answer alone, once the opening has asked for it (asking before would have
  // warmed what the opening pays for).
  const answer = await browser.executeAsync((done) => {
    const t0 = performance.now();
    window.__TAMSEL_SHELL__.invoke('link_graph', {}).then((g) => done({ ms: performance.now() - t0, nodes: g.nodes.length, edges: g.edges.length }));
  });
  console.log(`link_graph: ${answer.nodes} notes and ${answer.edges} links in ${answer.ms.toFixed(0)} ms (alone, after the opening; part of the first frame's time)`);

  // A slow web view takes minutes to cool a layout this big: wait for it, and say how long
  // it took.
  const coolLimit = 600000;
  const waitCooled = async (what) => {
    const state = await until(what, () => browser.execute(() => {
      const s = window.__tamselGraph?.();
      return s?.cooled && s.cooledAt !== null ? { cooled: s.cooledAt - s.layoutTo, ticks: s.ticks, frames: s.frames } : null;
    }), coolLimit).catch(() => null);
    return state;
  };
  const framesBefore = await browser.execute(() => window.__tamselGraph().frames);
  const cooled = await waitCooled('the layout cooled');
  console.log(cooled === null ? `graph: the layout had not cooled ${coolLimit / 1000} s after opening` : `graph: layout cooled ${(cooled.cooled / 1000).toFixed(1)} s after it was made (${cooled.ticks} ticks in ${cooled.frames - framesBefore} frames)`);

  // ---- Panning and zooming with every note shown ----
  await browser.execute(() => [...document.querySelectorAll('[role="switch"]')].find((e) => e.textContent === 'Show all notes')?.click());
  // The linked notes outside the largest group join it (the unlinked ones are laid out but
  // hidden until asked for).
  const shownAll = await until('all notes shown', () => browser.execute((n) => {
    const count = window.__tamselGraph?.().nodes.length ?? 0;
    return count > n ? count : null;
  }, first.nodes), 120000);
  const framesAll = await browser.execute(() => window.__tamselGraph().frames);
  const cooledAll = await waitCooled('the layout cooled again');
  console.log(cooledAll === null ? `graph, all notes: the layout had not cooled ${coolLimit / 1000} s after it was made` : `graph, all notes: layout cooled ${(cooledAll.cooled / 1000).toFixed(1)} s after it was made (${cooledAll.ticks} ticks in ${cooledAll.frames - framesAll} frames)`);
  const before = await measureFrames(false);
  const moving = await measureFrames(true);
  const after = await measureFrames(false);
  console.log(`graph, all notes (${shownAll} linked ones shown of ${totalNotes}), ${cooledAll ? 'cooled' : 'not yet cooled'}: panning and zooming ${moving.fps.toFixed(1)} frames/s (95th percentile ${moving.p95.toFixed(1)} ms, worst ${moving.worst.toFixed(1)} ms; goal 50)`);
  console.log(`anchor: an empty canvas just before ${before.fps.toFixed(1)} and just after ${after.fps.toFixed(1)} frames/s`);

  // ---- Nothing moving: no frames asked for (a layout still cooling moves, so it paints) ----
  const idle = await browser.executeAsync((done) => {
    const from = window.__tamselGraph().frames;
    setTimeout(() => done({ frames: window.__tamselGraph().frames - from, cooled: window.__tamselGraph().cooled }), 2000);
  });
  console.log(`graph, ${idle.cooled ? 'cooled' : 'still cooling'}, nothing else moving: ${idle.frames} frames painted in 2 s (goal: none once cooled)`);
  }

  if (plainAnchor) await plainAnchor();

} finally {
  await stopAll({ browser, driver, xvfb, home });
}
