// Figures of typing in, and holding open, a 5,000-line note in the real program (prints them;
// never fails on a time):
//   - a key press to the painted frame that shows it, at the end of the middle paragraph of
//     the note in the main window's rich editor, against the anchor: a plain contenteditable
//     holding the same 5,000 paragraphs in the same web view. The anchor is an element of the
//     same page laid over the note pane at its exact place and size; no rule of the page's
//     style sheet reaches it, but the note's computed font, line height, colours, widths and
//     paragraph spacing are copied onto it, so it lays out the same text the same way. Between
//     its rounds it is taken out of the document, so the note's rounds type into a page
//     without it.
//     Rounds alternate which of the two goes first. Each round types at a steady pace with one
//     pause longer than the save delay in the middle, so that a save is written and answered
//     while the keys go on. A key is timed from its event's time stamp (taken when the key
//     reached the web process, so a key kept waiting behind other work counts) to the end of
//     the frame that shows it;
//   - the web process's memory (VmRSS, and the private dirty pages of smaps_rollup, of the
//     WebKitWebProcess processes the harness started, by PID): the page with a short note shown,
//     the same page holding the anchor's 5,000 paragraphs, the page with the 5,000-line note open,
//     and after closing that note once and after each of ten opens and closes. The page has no
//     way to ask the script engine for a collection, and an idle engine may leave closed notes
//     uncollected for minutes (its young collections leave them be): this program runs with
//     the engine's collection log on (JSC_logGC, written to the driver's log) and every
//     collection a full one (JSC_useGenerationalGC=false); after a close the bench makes
//     short-lived objects in the page until the engine collects, up to a limit, so that each
//     figure holds what the page keeps and the allocator kept rather than garbage not yet
//     collected. A figure taken without a collection is marked "*".
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/typing.bench.mjs
//   (TYPING_ROUNDS=n sets the number of rounds, 8 by default; TYPING_ONLY=1 leaves out the memory
//   figures; TYPING_PROFILE=1 also prints the time each part of the editor's work took per key,
//   from performance.now() hooks put into the page, and where the keys' time went before and in
//   their frames for both targets; the hooks' own cost makes those runs' figures no measure)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { outDir, sleep, startProgram, treeOf, until } from './harness.mjs';

const lines = 5000;
const middle = 2500;
const rounds = Number(process.env.TYPING_ROUNDS ?? 8);
const keysPerHalf = 6;
const keyPaceMs = 140;
const typingOnly = process.env.TYPING_ONLY === '1';
const profiling = process.env.TYPING_PROFILE === '1';
// Longer than the save delay of the note pane (500 ms), so a save runs while the keys go on.
const savePauseMs = 650;

const lineText = (i) => `Line ${i + 1} of the long note, with some words in it.`;
const big = `${Array.from({ length: lines }, (_, i) => lineText(i)).join('\n\n')}\n`;
const bigRel = 'Big.md';
const shortRel = 'Short.md';

// The memory figures and the typing figures each run a program of their own: the first with
// the engine's collection log on and every collection a full one (see above), the second as
// users run it.
const memoryEngine = { JSC_logGC: '1', JSC_useGenerationalGC: 'false' };
let program;
let browser;
let driver;
let logName;
async function begin(name, env) {
  logName = name;
  program = await startProgram(name, {
    vaultName: 'Vault',
    env,
    notes: { [bigRel]: big, [shortRel]: '# Short\n\nA short note.\n' },
    waitForRel: bigRel,
  });
  ({ browser, driver } = program);
}

function webProcesses() {
  return treeOf(driver.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

// Resident and private dirty memory of the web processes, in MiB.
function memoryMiB() {
  let resident = 0;
  let dirty = 0;
  for (const pid of webProcesses()) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      resident += Number(rollup.match(/^Rss:\s+(\d+)/m)?.[1] ?? 0);
      dirty += Number(rollup.match(/^Private_Dirty:\s+(\d+)/m)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { resident: resident / 1024, dirty: dirty / 1024 };
}

// The memory once it has stopped moving (the allocator returns pages on its own timers):
// sampled every 500 ms until three resident samples in a row lie within 1%.
async function settledMiB() {
  const samples = [];
  const started = Date.now();
  for (;;) {
    await sleep(500);
    samples.push(memoryMiB());
    const last = samples.slice(-3).map((m) => m.resident);
    if (last.length === 3 && Math.max(...last) - Math.min(...last) <= Math.max(...last) * 0.01) return samples.at(-1);
    if (Date.now() - started > 20000) return samples.at(-1);
  }
}

// The full collections the engine has ended so far, by its log.
function fullCollectionsEnded() {
  let ended = 0;
  let full = false;
  for (const line of readFileSync(join(outDir, `${logName}-driver.log`), 'utf8').split('\n')) {
    // A collection's start and end are one line when nothing came between them.
    if (line.includes(': START ')) full = line.includes('=> FullCollection');
    if (full && line.endsWith(' END]')) {
      ended += 1;
      full = false;
    }
  }
  return ended;
}

// The settled memory after the engine's next full collection, or after `limitMs` without one.
async function afterFullCollectionMiB(limitMs = 30000) {
  const before = fullCollectionsEnded();
  const started = Date.now();
  // An idle page allocates nothing, so the engine has no reason to collect: short-lived
  // objects are made in the page until it does (and that collection frees them too).
  while (fullCollectionsEnded() === before && Date.now() - started < limitMs) {
    await browser.execute(() => {
      let junk = [];
      for (let i = 0; i < 200000; i += 1) junk.push({ i });
      junk = null;
      return junk;
    });
    await sleep(250);
  }
  const collected = fullCollectionsEnded() > before;
  return { ...(await settledMiB()), collected, waitedMs: Date.now() - started };
}

const show = (rel) =>
  browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);

async function openBig() {
  await show(bigRel);
  await until(
    'the whole long note in the editor',
    () =>
      browser.execute((rel, n, last) => {
        const editor = document.querySelector(`[data-note-view="vault:${rel}"] .prose-note`);
        return (editor?.childElementCount ?? 0) >= n && editor.children[n - 1].textContent.startsWith(last);
      }, bigRel, lines, `Line ${lines} `),
    120000,
  );
}

async function closeBig() {
  await browser.execute((rel) => {
    const tabs = window.__tamselStores.tabs();
    tabs.closeMany(tabs.tabs.filter((tab) => tab.kind === 'vault' && tab.rel === rel));
  }, bigRel);
  await show(shortRel);
  await until('the long note closed', () => browser.execute((rel) => !document.querySelector(`[data-note-view="vault:${rel}"]`), bigRel));
}

// Builds the anchor over the shown note pane (kept on window.__anchor), or takes it out. It is
// plain: no class of the page's style sheet reaches it; the note's font, size, line height,
// colours, widths and paragraph spacing are copied onto it as they are computed for the note.
const placeAnchor = (on, rel = bigRel) =>
  browser.execute((attach, n, paneRel) => {
    if (!attach) {
      window.__anchor?.remove();
      return true;
    }
    const pane = document.querySelector(`[data-note-view="vault:${paneRel}"]`);
    if (!window.__anchor) {
      const note = pane.querySelector('.prose-note');
      const page = pane.querySelector('.note-page');
      const line = note.querySelector('p');
      const copy = (from, names) => names.map((name) => `${name}:${getComputedStyle(from).getPropertyValue(name)}`).join(';');
      const scroll = document.createElement('div');
      scroll.dataset.typingAnchor = 'true';
      scroll.style.cssText = `overflow-y:auto;overflow-x:hidden;${copy(pane, ['background-color', 'scrollbar-gutter'])}`;
      const column = document.createElement('div');
      column.style.cssText = copy(page, ['box-sizing', 'max-width', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left']) + ';margin:0 auto;width:100%';
      const editable = document.createElement('div');
      editable.contentEditable = 'true';
      editable.spellcheck = false;
      editable.style.cssText = copy(note, ['font-family', 'font-size', 'font-weight', 'line-height', 'color', 'caret-color', 'overflow-wrap', 'word-break', 'padding-bottom']) + ';outline:none';
      const sheet = document.createElement('style');
      sheet.textContent = `[data-typing-anchor] p{margin:${getComputedStyle(line).marginTop} 0 ${getComputedStyle(line).marginBottom}}`;
      const lines = [];
      for (let i = 0; i < n; i += 1) lines.push(`<p>Line ${i + 1} of the long note, with some words in it.</p>`);
      editable.innerHTML = lines.join('');
      column.append(editable);
      scroll.append(sheet, column);
      window.__anchor = scroll;
    }
    const box = pane.getBoundingClientRect();
    Object.assign(window.__anchor.style, {
      position: 'fixed',
      left: `${box.left}px`,
      top: `${box.top}px`,
      width: `${box.width}px`,
      height: `${box.height}px`,
      zIndex: '50',
    });
    document.body.append(window.__anchor);
    return true;
  }, on, lines, rel);

// Puts the caret at the end of the middle paragraph of the target, focused and in view, and
// starts timing its keys.
const aim = (target) =>
  browser.execute((anchor, rel, index) => {
    const editor = anchor ? window.__anchor.querySelector('[contenteditable]') : document.querySelector(`[data-note-view="vault:${rel}"] .prose-note`);
    const block = editor.children[index];
    block.scrollIntoView({ block: 'center' });
    editor.focus();
    const range = document.createRange();
    range.selectNodeContents(block);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    window.__keyFrames = [];
    window.__keyClock = [];
    window.__stopKeys?.();
    const onKey = (event) => {
      const now = performance.now();
      // The stamp is the time the key reached the page; it is used when it is on this clock.
      const start = event.timeStamp > 0 && event.timeStamp <= now && now - event.timeStamp < 60000 ? event.timeStamp : now;
      window.__keyClock.push(now - start);
      const record = window.__profKeys ? { 'key wait': now - start } : null;
      if (record) {
        (anchor ? window.__profAnchorKeys : window.__profKeys).push(record);
        window.__profCur = anchor ? null : record;
        // The end of the key's own task: what comes after it and before the frame is other work.
        const after = new MessageChannel();
        after.port1.onmessage = () => {
          record['key task'] = performance.now() - now;
        };
        after.port2.postMessage(null);
      }
      requestAnimationFrame(() => {
        if (record) record['to frame start'] = performance.now() - start;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          if (record) record['frame'] = performance.now() - start - record['to frame start'];
          window.__keyFrames.push(performance.now() - start);
        };
        channel.port2.postMessage(null);
      });
    };
    editor.addEventListener('keydown', onKey, { capture: true });
    window.__stopKeys = () => editor.removeEventListener('keydown', onKey, { capture: true });
    return true;
  }, target === 'anchor', bigRel, middle);

async function typeRound() {
  for (let i = 0; i < keysPerHalf * 2; i += 1) {
    if (i === keysPerHalf) await sleep(savePauseMs);
    const sent = Date.now();
    await browser.keys('x');
    await until('the key drawn', () => browser.execute((k) => window.__keyFrames.length > k, i), 60000);
    const rest = keyPaceMs - (Date.now() - sent);
    if (rest > 0) await sleep(rest);
  }
  return browser.execute(() => ({ frames: [...window.__keyFrames], waits: [...window.__keyClock] }));
}

// Hooks timing the editor's parts per key (TYPING_PROFILE=1): its plugins' state fields,
// appended and filtered transactions, decoration props and views, the view's state update, the
// editor's event listeners, and the layout reads of the page. Each key's times go to a record
// of their own, opened by the key's handler (see `aim`).
const profile = () =>
  browser.execute((rel) => {
    if (window.__profiled) return true;
    window.__profiled = true;
    window.__profKeys = [];
    window.__profAnchorKeys = [];
    window.__profCur = null;
    const editor = document.querySelector(`[data-note-view="vault:${rel}"] .prose-note`).editor;
    const view = editor.view;
    const add = (name, ms) => {
      const cur = window.__profCur;
      if (cur) cur[name] = (cur[name] ?? 0) + ms;
    };
    const wrap = (owner, prop, name) => {
      const fn = owner[prop];
      if (typeof fn !== 'function') return;
      owner[prop] = function wrapped(...args) {
        const t = performance.now();
        try {
          return fn.apply(this, args);
        } finally {
          add(name, performance.now() - t);
        }
      };
    };
    const nameOf = (plugin) => plugin.key ?? plugin.spec.key?.key ?? 'plugin';
    for (const field of view.state.config.fields) wrap(field, 'apply', `apply ${field.name}`);
    for (const plugin of view.state.plugins) {
      wrap(plugin.spec, 'appendTransaction', `append ${nameOf(plugin)}`);
      wrap(plugin.spec, 'filterTransaction', `filter ${nameOf(plugin)}`);
      wrap(plugin.props, 'decorations', `decorations ${nameOf(plugin)}`);
      wrap(plugin.props, 'handleKeyDown', `keydown ${nameOf(plugin)}`);
      wrap(plugin.props, 'handleTextInput', `textInput ${nameOf(plugin)}`);
    }
    view.pluginViews.forEach((pv, i) => wrap(pv, 'update', `view update ${i} ${nameOf(view.state.plugins.filter((p) => p.spec.view)[i] ?? { spec: {} })}`));
    wrap(view, 'updateState', 'view.updateState (all)');
    wrap(Object.getPrototypeOf(view.state), 'applyTransaction', 'state.applyTransaction (all)');
    wrap(view.domObserver, 'flush', 'domObserver.flush (all)');
    wrap(view.docView, 'update', 'docView.update');
    wrap(view, 'updatePluginViews', 'view.updatePluginViews (all)');
    wrap(view, 'scrollToSelection', 'view.scrollToSelection');
    wrap(view, 'someProp', 'view.someProp (all)');
    wrap(view, 'coordsAtPos', 'view.coordsAtPos');
    wrap(view.props, 'dispatchTransaction', 'dispatch (all)');
    const emit = editor.emit;
    editor.emit = function timedEmit(event, ...args) {
      const t = performance.now();
      try {
        return emit.call(this, event, ...args);
      } finally {
        add(`emit ${event}`, performance.now() - t);
      }
    };
    // Callbacks run for frames and timers, by the first words of their source.
    const timed = (kind, fn) => {
      if (typeof fn !== 'function') return fn;
      const label = `${kind} ${String(fn).replace(/\s+/g, ' ').slice(0, 60)}`;
      return function timedCallback(...args) {
        const t = performance.now();
        try {
          return fn.apply(this, args);
        } finally {
          add(label, performance.now() - t);
        }
      };
    };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (fn) => raf(timed('rAF', fn));
    const later = window.setTimeout.bind(window);
    window.setTimeout = (fn, ms, ...rest) => later(timed('timeout', fn), ms, ...rest);
    const portMessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
    Object.defineProperty(MessagePort.prototype, 'onmessage', {
      ...portMessage,
      set(fn) {
        portMessage.set.call(this, timed('message', fn));
      },
    });
    wrap(Element.prototype, 'getBoundingClientRect', 'getBoundingClientRect');
    wrap(Range.prototype, 'getBoundingClientRect', 'Range.getBoundingClientRect');
    wrap(Range.prototype, 'getClientRects', 'Range.getClientRects');
    wrap(window, 'getComputedStyle', 'getComputedStyle');
    return true;
  }, bigRel);

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const summary = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p95: quantile(sorted, 0.95), worst: sorted.at(-1), n: sorted.length };
};
const ms = (x) => `${x.toFixed(1)} ms`;

try {
  // Memory first, on a fresh page.
  if (!typingOnly) {
    await begin('typing-bench-memory', memoryEngine);
    await show(shortRel);
    await until('the short note', () => browser.execute(() => document.querySelector('.prose-note')?.textContent.includes('A short note.') ?? false));
    const base = await settledMiB();
    await placeAnchor(true, shortRel);
    const plain = await settledMiB();
    await browser.execute(() => {
      window.__anchor.remove();
      window.__anchor = undefined;
    });
    await openBig();
    const open = await settledMiB();
    await closeBig();
    const closes = [await afterFullCollectionMiB()];
    for (let n = 2; n <= 10; n += 1) {
      await openBig();
      await sleep(300);
      await closeBig();
      closes.push(await afterFullCollectionMiB());
    }
    const firstClose = closes[0];
    const tenthClose = closes[9];
    const webCount = webProcesses().length;
    const above = (x, from) => `${(((x - from) / from) * 100).toFixed(1)}%`;
    console.log(`memory (resident, ${webCount} web process${webCount === 1 ? '' : 'es'}): page with a short note ${base.resident.toFixed(0)} MiB`);
    console.log(`memory: plain contenteditable of ${lines} paragraphs ${plain.resident.toFixed(0)} MiB (+${(plain.resident - base.resident).toFixed(0)}); the ${lines}-line note open ${open.resident.toFixed(0)} MiB (+${(open.resident - base.resident).toFixed(0)})`);
    console.log(`memory: note open / plain page ${(open.resident / plain.resident).toFixed(2)}×; above the short-note page ${((open.resident - base.resident) / Math.max(1, plain.resident - base.resident)).toFixed(2)}×`);
    console.log(`memory: after the first close ${firstClose.resident.toFixed(0)} MiB, after ten opens and closes ${tenthClose.resident.toFixed(0)} MiB (${above(tenthClose.resident, firstClose.resident)})`);
    console.log(`memory: private dirty after the first close ${firstClose.dirty.toFixed(0)} MiB, after ten ${tenthClose.dirty.toFixed(0)} MiB (${above(tenthClose.dirty, firstClose.dirty)})`);
    const mark = (m) => `${m.resident.toFixed(0)}${m.collected ? '' : '*'}`;
    console.log(`memory: resident after closes 1-10: ${closes.map(mark).join(', ')} MiB (* no collection within the limit)`);
    console.log(`memory: waited for the engine's collection after each close: ${closes.map((m) => (m.waitedMs / 1000).toFixed(1)).join(', ')} s`);
    await program.stop();
    program = undefined;
  }

  // Typing, interleaved with the anchor, in a program as users run it.
  await begin('typing-bench', {});
  await openBig();
  await sleep(1500);
  if (profiling) await profile();
  const times = { note: [], anchor: [] };
  const waits = { note: [], anchor: [] };
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 === 0 ? ['note', 'anchor'] : ['anchor', 'note'];
    for (const target of order) {
      await placeAnchor(target === 'anchor');
      await aim(target);
      // The caret's own settling (and the previous round's save) is not part of the figure.
      await sleep(800);
      const got = await typeRound();
      times[target].push(...got.frames);
      waits[target].push(...got.waits);
    }
  }
  await placeAnchor(false);
  const note = summary(times.note);
  const anchor = summary(times.anchor);
  const waitNote = summary(waits.note);
  const waitAnchor = summary(waits.anchor);
  console.log(`keystroke → painted frame, ${lines}-line note: median ${ms(note.median)}, p95 ${ms(note.p95)}, worst ${ms(note.worst)} over ${note.n} keys`);
  console.log(`keystroke → painted frame, plain contenteditable: median ${ms(anchor.median)}, p95 ${ms(anchor.p95)}, worst ${ms(anchor.worst)} over ${anchor.n} keys`);
  console.log(`keystroke: note / plain: median ${(note.median / anchor.median).toFixed(2)}×, p95 ${(note.p95 / anchor.p95).toFixed(2)}× (${rounds} interleaved rounds)`);
  console.log(`keystroke: wait before the key's handler ran: note median ${ms(waitNote.median)}, worst ${ms(waitNote.worst)}; plain median ${ms(waitAnchor.median)}, worst ${ms(waitAnchor.worst)}`);
  for (const label of profiling ? ['note', 'plain'] : []) {
    const keys = await browser.execute((plain) => (plain ? window.__profAnchorKeys : window.__profKeys), label === 'plain');
    const names = [...new Set(keys.flatMap((k) => Object.keys(k)))];
    const rows = names.map((name) => {
      const list = keys.map((k) => k[name] ?? 0).sort((a, b) => a - b);
      return { name, median: quantile(list, 0.5), p95: quantile(list, 0.95), mean: list.reduce((a, b) => a + b, 0) / list.length };
    });
    rows.sort((a, b) => b.mean - a.mean);
    // The clock counts whole milliseconds: a part is shown once it averages a twentieth of one.
    console.log(`profile of the ${label} keys (${keys.length}; median / p95 / mean per key):`);
    for (const r of rows.filter((row) => row.mean >= 0.05)) console.log(`  ${r.name.padEnd(44)} ${r.median.toFixed(2).padStart(7)} ${r.p95.toFixed(2).padStart(7)} ${r.mean.toFixed(2).padStart(7)} ms`);
  }
  await until('the typed text saved', () => readFileSync(`${program.vault}/notes/${bigRel}`, 'utf8').includes('xxxx'), 30000);
} finally {
  await program?.stop();
}
