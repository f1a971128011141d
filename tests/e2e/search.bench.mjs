// Figures of finding things on a generated vault of 10,000 notes (prints them; never fails
// on a time):
//   - Ctrl+K → the palette's field in the page and focused, in ms and in frames;
//   - each keystroke in the palette → its note hits in the page (the typing wait included);
//   - the search panel: the last keystroke → the first results in the page, and the longest
//     gap between frames while a word is typed and searched;
//   - the anchors: `search_notes` and `search_vault` alone through the bridge with the same
//     queries, and an empty frame of this web view.
//
//   TAMSEL_BIN=build/dev/tamsel E2E_OUT=build/dev/e2e node tests/e2e/search.bench.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { privateEnv, startDriver, startSession, startXvfb, stopAll, totalNotes, until, writeBigVault } from './harness.mjs';

const panelQueries = ['paragraph', 'item 42', 'words text', '$task item'];
const paletteWords = ['note 12', 'area3', 'kiwi'];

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
  return `median ${median.toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms over ${list.length}`;
};

try {
  browser = await startSession(driver);
  await until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Area 1"]')), 60000);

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

  // 1. Opening the palette.
  const opens = [];
  const openFrames = [];
  for (let run = 0; run < 15; run++) {
    const { ms, frames } = await browser.executeAsync((done) => {
      const t0 = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
      let frames = 0;
      const check = () => {
        frames += 1;
        const field = document.querySelector('[data-palette-field]');
        if (field && document.activeElement === field) done({ ms: performance.now() - t0, frames });
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    opens.push(ms);
    openFrames.push(frames);
    await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(false));
    await until('the palette closed', () => browser.execute(() => !document.querySelector('[data-palette]')));
  }
  console.log(`palette: Ctrl+K → field shown and focused: ${figures(opens)}; frames: ${openFrames.join(', ')}`);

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

  // 2. Keystrokes in the palette, each given time to search: the hits are drawn at the last
  // change of the list after the typing wait.
  await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(true));
  await until('the palette', () => browser.execute(() => !!document.querySelector('[data-palette-field]')));
  const keyToHits = [];
  for (const word of paletteWords) {
    const times = await browser.executeAsync((word, done) => {
      const field = document.querySelector('[data-palette-field]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const list = document.querySelector('[data-palette-list]');
      let changed = 0;
      new MutationObserver(() => {
        changed = performance.now();
      }).observe(list, { childList: true, subtree: true, characterData: true });
      const out = [];
      let n = 0;
      const key = () => {
        n += 1;
        setter.call(field, word.slice(0, n));
        field.dispatchEvent(new Event('input', { bubbles: true }));
        const at = performance.now();
        setTimeout(() => {
          if (changed > at + 100) out.push(changed - at);
          if (n < word.length) key();
          else done(out);
        }, 1500);
      };
      key();
    }, word);
    keyToHits.push(...times);
    await typeInto('[data-palette-field]', '');
  }
  console.log(`palette: keystroke → note hits in the page: ${figures(keyToHits)} (120 ms of it the typing wait)`);
  await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(false));

  // 3. The search panel: each query typed a character every 40 ms; the figures are from the
  // last keystroke to the first results drawn, and the longest gap between frames while
  // typing and searching.
  await browser.execute(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'K', ctrlKey: true, shiftKey: true, bubbles: true }));
  });
  await until('the search panel', () => browser.execute(() => !!document.querySelector('[data-search-field]')));
  const lastKeyToResults = [];
  const gaps = [];
  for (const query of panelQueries) {
    const result = await browser.executeAsync((query, done) => {
      const field = document.querySelector('[data-search-field]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const box = document.querySelector('[data-search-results]');
      let changed = 0;
      new MutationObserver(() => {
        changed = performance.now();
      }).observe(box, { childList: true, subtree: true, characterData: true, attributes: true });
      let worst = 0;
      let last = performance.now();
      let lastKey = 0;
      let typed = 0;
      const frame = () => {
        const now = performance.now();
        worst = Math.max(worst, now - last);
        last = now;
        const summary = document.querySelector('[data-search-summary]');
        if (typed === query.length && changed > lastKey + 150 && summary && !summary.className.includes('opacity-50')) {
          done({ ms: changed - lastKey, worst });
          return;
        }
        if (typed === query.length && now - lastKey > 20000) {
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
        if (typed < query.length) setTimeout(key, 40);
      };
      setter.call(field, '');
      field.dispatchEvent(new Event('input', { bubbles: true }));
      requestAnimationFrame(frame);
      setTimeout(key, 400);
    }, query);
    if (!result) {
      console.log(`search panel: no results drawn for ${JSON.stringify(query)}`);
      continue;
    }
    lastKeyToResults.push(result.ms);
    gaps.push(result.worst);
    console.log(`search panel: ${JSON.stringify(query)}: last keystroke → results in the page ${result.ms.toFixed(1)} ms (180 ms of it the typing wait); longest frame gap while typing and searching ${result.worst.toFixed(1)} ms`);
  }
  console.log(`search panel: last keystroke → results: ${figures(lastKeyToResults)}; longest frame gap: ${figures(gaps)}`);

  // 4. The anchor: the same searches through the bridge alone.
  for (const word of paletteWords) {
    const times = await browser.executeAsync(async (query, done) => {
      const out = [];
      for (let i = 0; i < 5; i++) {
        const t0 = performance.now();
        await window.__TAMSEL_SHELL__.invoke('search_notes', { query, limit: 12 });
        out.push(performance.now() - t0);
      }
      done(out);
    }, word);
    console.log(`anchor: search_notes ${JSON.stringify(word)} through the bridge: ${figures(times)}`);
  }
  for (const query of panelQueries) {
    const times = await browser.executeAsync(async (query, done) => {
      const out = [];
      for (let i = 0; i < 5; i++) {
        const t0 = performance.now();
        await window.__TAMSEL_SHELL__.invoke('search_vault', { query, folder: null, tag: null });
        out.push(performance.now() - t0);
      }
      done(out);
    }, query);
    console.log(`anchor: search_vault ${JSON.stringify(query)} through the bridge: ${figures(times)}`);
  }
  console.log(`(vault of ${totalNotes} notes)`);
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
