// Figures of finding things on a generated vault of 10,000 notes (prints them; never fails
// on a time). Every figure ends at the paint that shows its result (the page's turn after
// the frame's rendering), and each is printed beside an anchor measured in the same round:
//   - Ctrl+K → the palette's field painted and focused, in ms and in frames, beside a plain
//     overlay of the same size shown the same way;
//   - each keystroke in the palette → its note hits painted, beside `search_notes` alone
//     through the bridge with the same text, and the back end's share: `search_notes` routed
//     in-process (`e2e_in_process`) for the words typed;
//   - the search panel: the last keystroke → the first results painted, and the longest gap
//     between frames while a word is typed and searched, beside `search_vault` alone with
//     the same query; once typed quickly (one search), once with a pause after every key
//     longer than the typing wait (a search per key: a superseded one must not hold up the
//     last);
//   - an empty frame of this web view.
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/search.bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateEnv, startDriver, startSession, startXvfb, stopAll, totalNotes, until, writeBigVault } from './harness.mjs';

const panelQueries = ['paragraph', 'item 42', 'words text', '$task item'];
const paletteWords = ['note 12', 'area3', 'kiwi'];
const paletteRounds = 3;

const xvfb = await startXvfb();
const home = privateEnv(xvfb.display);
const vault = join(home.base, 'Big Vault');
writeBigVault(vault);
mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });

const driver = await startDriver(home.env, 'search-bench');
let browser;
const figures = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const p95 = sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.95) - 1)];
  return `median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms over ${list.length}`;
};

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

try {
  browser = await startSession(driver);
  await until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Area 1"]')), 60000);

  // In the page: `__painted(done)` calls done with the time once the frame now being made
  // has been rendered (a message posted from inside the animation frame runs after it), and
  // every call through the bridge is logged with the time it was sent and its answer read.
  await browser.execute(() => {
    window.__painted = (done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now());
      channel.port2.postMessage(0);
    };
    window.__requests = [];
    const send = window.fetch.bind(window);
    window.fetch = (url, init) => {
      const entry = { name: decodeURIComponent(String(url).split('/').pop()), body: String(init?.body ?? ''), sent: performance.now(), read: 0 };
      window.__requests.push(entry);
      return send(url, init).then((response) => {
        const text = response.text.bind(response);
        response.text = () =>
          text().then((answer) => {
            entry.read = performance.now();
            return answer;
          });
        return response;
      });
    };
  });

  // An empty frame, for scale: how long the web view here takes from one frame to the next.
  const emptyFrames = await browser.executeAsync((done) => {
    const out = [];
    let last = performance.now();
    const step = () => {
      const now = performance.now();
      out.push(now - last);
      last = now;
      if (out.length < 30) requestAnimationFrame(step);
      else done(out.slice(1));
    };
    requestAnimationFrame(step);
  });
  console.log(`an empty frame: ${figures(emptyFrames)}`);

  // 1. Opening the palette, each round beside a still copy of the palette's layer put into
  // the page by a script: the same paint without the palette's own work.
  // `what` is "palette" (Ctrl+K, until its field is painted with the focus) or "copy" (the
  // copy put in, until it is painted); the page runs no text as script.
  const showUntil = (what) =>
    browser.executeAsync((what, done) => {
      const t0 = performance.now();
      if (what === 'palette') window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
      else {
        const box = document.createElement('div');
        box.id = 'bench-copy';
        box.innerHTML = window.__layer;
        document.body.appendChild(box);
      }
      const ready = () => {
        if (what !== 'palette') return true;
        const field = document.querySelector('[data-palette-field]');
        return !!field && document.activeElement === field;
      };
      let frames = 0;
      const frame = () => {
        frames += 1;
        window.__painted((at) => {
          if (ready()) done({ ms: at - t0, frames });
          else requestAnimationFrame(frame);
        });
      };
      requestAnimationFrame(frame);
    }, what);
  const opens = [];
  const openFrames = [];
  const copies = [];
  let layer = '';
  for (let run = 0; run < 15; run++) {
    const { ms, frames } = await showUntil('palette');
    opens.push(ms);
    openFrames.push(frames);
    if (layer === '') layer = await browser.execute(() => document.querySelector('[data-palette-layer]').outerHTML);
    await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(false));
    await until('the palette closed', () => browser.execute(() => !document.querySelector('[data-palette]')));
    await browser.execute((html) => {
      window.__layer = html;
    }, layer);
    copies.push((await showUntil('copy')).ms);
    await browser.execute(() => document.getElementById('bench-copy')?.remove());
  }
  console.log(`palette: Ctrl+K → field painted and focused: ${figures(opens)}; frames: ${openFrames.join(', ')} (goal: within one frame)`);
  console.log(`anchor: a still copy of the palette's layer painted: ${figures(copies)}`);

  // Types one character into a React field as the user's keystroke would reach it.
  const typeInto = (selector, text) =>
    browser.execute(
      (selector, text) => {
        const field = document.querySelector(selector);
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        return performance.now();
      },
      selector,
      text,
    );

  // 2. Keystrokes in the palette, each given time to search: the hits are painted after the
  // last change of the list that follows the answer to that keystroke's search; then the
  // same search alone through the bridge. The words are typed in several rounds so that the
  // p95 and the worst stand on enough keystrokes. Each keystroke is split into: the wait's
  // overshoot (from the keystroke to the request, less the typing wait), the search through
  // the bridge, the page's work from the answer to the last change of the list, and from
  // there to the next frame's start and through that frame to its paint.
  await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(true));
  await until('the palette', () => browser.execute(() => !!document.querySelector('[data-palette-field]')));
  const keyToHits = [];
  const inPlace = [];
  const overshoot = [];
  const answerToChange = [];
  const changeToFrame = [];
  const frameToPaint = [];
  const alone = [];
  const worstKeys = [];
  for (let round = 0; round < paletteRounds; round++) {
    for (const word of paletteWords) {
      for (let n = 1; n <= word.length; n++) {
        const result = await browser.executeAsync(
          (text, done) => {
            const field = document.querySelector('[data-palette-field]');
            const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
            const list = document.querySelector('[data-palette-list]');
            window.__requests = [];
            let painted = 0;
            let changed = 0;
            let frame = 0;
            const observer = new MutationObserver(() => {
              const answer = window.__requests.find((r) => r.name === 'search_notes');
              if (!answer?.read) return;
              changed = performance.now();
              requestAnimationFrame((start) => {
                frame = start;
                window.__painted((at) => (painted = at));
              });
            });
            observer.observe(list, { childList: true, subtree: true, characterData: true });
            setter.call(field, text);
            field.dispatchEvent(new Event('input', { bubbles: true }));
            const at = performance.now();
            setTimeout(() => {
              observer.disconnect();
              const answer = window.__requests.find((r) => r.name === 'search_notes');
              done(
                painted && answer
                  ? {
                      ms: painted - at,
                      sent: answer.sent - at,
                      request: answer.read - answer.sent,
                      changed: changed - answer.read,
                      frame: frame - changed,
                      painted: painted - frame,
                    }
                  : null,
              );
            }, 1500);
          },
          word.slice(0, n),
        );
        const anchor = await browser.executeAsync(async (query, done) => {
          const t0 = performance.now();
          await window.__TAMSEL_SHELL__.invoke('search_notes', { query, limit: 12 });
          done(performance.now() - t0);
        }, word.slice(0, n).trim());
        // A keystroke whose hits are those already shown changes nothing to paint.
        if (!result) continue;
        keyToHits.push(result.ms);
        inPlace.push(result.request);
        overshoot.push(result.sent - 120);
        answerToChange.push(result.changed);
        changeToFrame.push(result.frame);
        frameToPaint.push(result.painted);
        alone.push(anchor);
        worstKeys.push({ text: word.slice(0, n), ...result, anchor });
      }
      await typeInto('[data-palette-field]', '');
    }
  }
  const pageShare = keyToHits.map((ms, i) => ms - 120 - inPlace[i]);
  const afterWait = keyToHits.map((ms) => ms - 120);
  console.log(`palette: keystroke → note hits painted: ${figures(keyToHits)} (120 ms of it the typing wait)`);
  console.log(`palette: after the typing wait: ${figures(afterWait)} (goal: within 50 ms)`);
  console.log(`palette: of which the search through the bridge ${figures(inPlace)}; the page's own share (after the wait and the answer) ${figures(pageShare)}`);
  console.log(
    `palette: the page's share split: the wait's overshoot ${figures(overshoot)}; answer → last change of the list ${figures(answerToChange)}; ` +
      `that change → the next frame's start ${figures(changeToFrame)}; that frame's start → painted ${figures(frameToPaint)}`,
  );
  worstKeys.sort((a, b) => b.ms - a.ms);
  for (const key of worstKeys.slice(0, 3)) {
    console.log(
      `palette: a slow keystroke, ${JSON.stringify(key.text)}: ${(key.ms - 120).toFixed(0)} ms after the wait = overshoot ${(key.sent - 120).toFixed(0)} + ` +
        `search ${key.request.toFixed(0)} + page ${key.changed.toFixed(0)} + to the frame ${key.frame.toFixed(0)} + the frame ${key.painted.toFixed(0)} ` +
        `(anchor ${key.anchor.toFixed(0)} ms)`,
    );
  }
  console.log(`anchor: search_notes alone through the bridge, same texts: ${figures(alone)}`);
  // The back end's share: the same searches routed in-process, without the web view.
  // Only a build with the end-to-end commands (TAMSEL_TESTS) routes in-process.
  const backEnd = [];
  for (const word of paletteWords) {
    const answer = await browser.executeAsync(
      (query, done) => window.__TAMSEL_SHELL__.invoke('e2e_in_process', { command: 'search_notes', args: { query, limit: 12 }, runs: 5 }).then(done, (e) => done({ failure: e })),
      word,
    );
    if (String(answer.failure ?? '').includes('not found')) break;
    if (!answer.ok) throw new Error(`search_notes failed in-process: ${JSON.stringify(answer)}`);
    backEnd.push(...answer.ms.slice(1));
  }
  if (backEnd.length > 0) console.log(`anchor: search_notes in-process (the back end alone), the words typed: ${figures(backEnd)}`);
  else console.log('anchor: search_notes in-process not measured: this build has no end-to-end commands');
  await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(false));

  // 3. The search panel: each query typed a character every 40 ms (one search), then with a
  // pause after every character longer than the typing wait (a search for each); the figures
  // are from the last keystroke to the paint of the final query's results, the share of its
  // search through the bridge, and the longest gap between frames while typing and searching.
  await browser.execute(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'K', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await until('the search panel', () => browser.execute(() => !!document.querySelector('[data-search-field]')));
  const typeQuery = (query, pauseMs) =>
    browser.executeAsync(
      (query, pauseMs, done) => {
        const field = document.querySelector('[data-search-field]');
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        const box = document.querySelector('[data-search-results]');
        const finalAnswer = () => window.__requests.find((r) => r.name === 'search_vault' && JSON.parse(r.body).query === query);
        let painted = 0;
        let worst = 0;
        let last = performance.now();
        let lastKey = 0;
        let typed = 0;
        const observer = new MutationObserver(() => {
          if (painted || !finalAnswer()?.read) return;
          painted = -1;
          requestAnimationFrame(() => window.__painted((at) => (painted = at)));
        });
        const frame = () => {
          const now = performance.now();
          worst = Math.max(worst, now - last);
          last = now;
          if (painted > 0) {
            observer.disconnect();
            const answer = finalAnswer();
            done({ ms: painted - lastKey, request: answer.read - answer.sent, worst, searches: window.__requests.filter((r) => r.name === 'search_vault').length });
            return;
          }
          if (typed === query.length && now - lastKey > 20000) {
            observer.disconnect();
            done(null);
            return;
          }
          requestAnimationFrame(frame);
        };
        const key = () => {
          typed += 1;
          setter.call(field, query.slice(0, typed));
          field.dispatchEvent(new Event('input', { bubbles: true }));
          lastKey = performance.now();
          if (typed < query.length) setTimeout(key, pauseMs);
        };
        setter.call(field, '');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        setTimeout(() => {
          window.__requests = [];
          observer.observe(box, { childList: true, subtree: true, characterData: true, attributes: true });
          last = performance.now();
          requestAnimationFrame(frame);
          key();
        }, 400);
      },
      query,
      pauseMs,
    );
  for (const [how, pauseMs] of [
    ['typed quickly', 40],
    ['typed with pauses', 260],
  ]) {
    const lastKeyToResults = [];
    const requests = [];
    const gaps = [];
    const anchors = [];
    for (const query of panelQueries) {
      const result = await typeQuery(query, pauseMs);
      const anchor = await browser.executeAsync(async (query, done) => {
        const out = [];
        for (let i = 0; i < 3; i++) {
          const t0 = performance.now();
          await window.__TAMSEL_SHELL__.invoke('search_vault', { query, folder: null, tag: null });
          out.push(performance.now() - t0);
        }
        done(out);
      }, query);
      if (!result) {
        console.log(`search panel, ${how}: no results painted for ${JSON.stringify(query)}`);
        continue;
      }
      lastKeyToResults.push(result.ms);
      requests.push(result.request);
      gaps.push(result.worst);
      anchors.push(median(anchor));
      console.log(
        `search panel, ${how}: ${JSON.stringify(query)}: last keystroke → results painted ${result.ms.toFixed(0)} ms ` +
          `(180 ms of it the typing wait, ${result.request.toFixed(0)} ms its search through the bridge; ${result.searches} searches sent); ` +
          `longest frame gap ${result.worst.toFixed(0)} ms; anchor: search_vault alone ${median(anchor).toFixed(0)} ms`,
      );
    }
    const share = lastKeyToResults.map((ms, i) => ms - 180 - requests[i]);
    console.log(`search panel, ${how}: last keystroke → results painted: ${figures(lastKeyToResults)} (goal: 150 ms after the typing wait); the page's own share ${figures(share)}; longest frame gap: ${figures(gaps)}`);
    console.log(`anchor: search_vault alone through the bridge, same queries: ${figures(anchors)}`);
  }
  console.log(`(vault of ${totalNotes} notes)`);
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
