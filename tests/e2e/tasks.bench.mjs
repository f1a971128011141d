// Figures of the tasks view on a vault of 5,000 open tasks in 200 notes (prints them; never
// fails on a time):
//   - the tab opened → the board's cards painted, the first time (once the page has settled
//     after its start, which fetches the view's code ahead) and three times more with the tab opened afresh; each beside the listing's share of it
//     (from the request to its whole answer read) and, right after, `vault_issues` alone
//     through the bridge, and a still copy of the view painted (the web view's own share);
//   - a card dragged across the board: the frames drawn while the pointer moves, their rate
//     and the worst frame, beside the pointer moving unpressed and a still copy of the card
//     moved along the same path by a script, and the same drag once more; then the drag and
//     the copy again when more than a thousand cards have been drawn (the board scrolled far
//     down and back first). Beside each, the time the web view's main thread (the page's
//     script, style, layout and painting; not the compositor's threads) ran a frame, from
//     its CPU time: a figure the load of other programs on the machine moves less than the
//     frame rate.
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/bench/e2e node tests/e2e/tasks.bench.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { paintStillCopy, privateEnv, sleep, startDriver, startSession, startXvfb, stopAll, treeOf, until } from './harness.mjs';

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

// The CPU time in ms the main threads of the web views this run started have used (their
// processes among this process's descendants; clock ticks are 100 a second on Linux).
function webMainMs() {
  let ticks = 0;
  for (const pid of treeOf(process.pid)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'WebKitWebProces') continue;
      // The main thread's own figures (the process's would add every thread's); the fields
      // follow the command name's last ")": utime and stime are the 14th and 15th.
      const fields = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8').split(') ').at(-1).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * 10;
}

const driver = await startDriver(home.env, 'tasks-bench');
let browser;
try {
  browser = await startSession(driver);
  await until('the vault', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Area 0"]')), 60000);
  await browser.execute(() => localStorage.setItem('tamsel.projects.mode', 'board'));

  // The listing inside each opening, from its request until its whole answer has been read
  // (the answer's head comes first: a long listing is still arriving then), to tell the back
  // end's and the bridge's share from the page's.
  await browser.execute(() => {
    const send = window.fetch.bind(window);
    window.__listings = [];
    window.fetch = (url, init) => {
      const t0 = performance.now();
      if (!String(url).endsWith('/vault_issues')) return send(url, init);
      return send(url, init).then((response) => {
        const text = response.text.bind(response);
        response.text = () =>
          text().then((answer) => {
            window.__listings.push(performance.now() - t0);
            return answer;
          });
        return response;
      });
    };
  });
  // Ends once the frame that shows the first card has been rendered: a message posted from
  // inside that animation frame runs after it.
  const openBoard = () =>
    browser.executeAsync((done) => {
      window.__listings = [];
      const t0 = performance.now();
      window.__tamselStores.vault().setView({ type: 'projects' });
      const check = () => {
        if (document.querySelector('[data-board] [data-issue-key]')) {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => done(performance.now() - t0);
          channel.port2.postMessage(0);
        } else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
  const closeBoard = () =>
    browser.execute(() => {
      window.__tamselStores.vault().setView(null);
      window.__tamselStores.tabs().close({ kind: 'projects' });
    });
  const listingAlone = () =>
    browser.executeAsync((done) => {
      const t0 = performance.now();
      window.__TAMSEL_SHELL__.invoke('vault_issues', {}).then((issues) => done({ ms: performance.now() - t0, count: issues.length }));
    });

  // The web view's share of the painting: a still copy of the view (no script, no state)
  // put over it, until painted.
  const paintProjectsCopy = () => paintStillCopy(browser, '[data-view="projects"]');

  // The first opening comes once the page has settled after its start (ten frames in a row
  // drawn in time), as a user's first opening would: not while the start's own work still
  // holds the page.
  const settled = await browser.executeAsync((done) => {
    const t0 = performance.now();
    let last = t0;
    let inTime = 0;
    const step = () => {
      const now = performance.now();
      inTime = now - last < 25 ? inTime + 1 : 0;
      last = now;
      if (inTime >= 10 || now - t0 > 25000) done(now - t0);
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  console.log(`tasks: the page settled ${settled.toFixed(0)} ms after the tree showed`);

  const listing = await listingAlone();
  console.log(`tasks: vault_issues answers ${listing.count} tasks in ${listing.ms.toFixed(0)} ms (the first call)`);
  // The back end's share of the listing: the command routed in-process, until its answer's
  // text is ready, without the web view.
  const inProcess = await browser.executeAsync((done) =>
    window.__TAMSEL_SHELL__.invoke('e2e_in_process', { command: 'vault_issues', args: {}, runs: 7 }).then(done, (e) => done({ failure: e })),
  );
  if (!inProcess.ok) throw new Error(`vault_issues failed in-process: ${JSON.stringify(inProcess)}`);
  const backEnd = [...inProcess.ms.slice(2)].sort((a, b) => a - b);
  console.log(
    `tasks: vault_issues in-process (the back end alone): median ${backEnd[2].toFixed(1)} ms, best ${backEnd[0].toFixed(1)} ms, ` +
      `answer ${inProcess.bytes.toLocaleString('en')} bytes`,
  );

  const times = [];
  const shares = [];
  const alone = [];
  for (let run = 0; run < 4; run++) {
    if (run > 0) {
      await closeBoard();
      await sleep(500);
    }
    times.push(await openBoard());
    shares.push(await browser.execute(() => window.__listings[0] ?? NaN));
    alone.push((await listingAlone()).ms);
    const still = await paintProjectsCopy();
    console.log(
      `tasks: opening ${run + 1}: board painted after ${times.at(-1).toFixed(0)} ms, of which the listing ${shares.at(-1).toFixed(0)} ms ` +
        `(the page's own share ${(times.at(-1) - shares.at(-1)).toFixed(0)} ms); anchors: vault_issues alone ${alone.at(-1).toFixed(0)} ms, ` +
        `a still copy of the view painted ${still.toFixed(0)} ms`,
    );
  }
  const cards = await browser.execute(() => document.querySelectorAll('[data-board] [data-issue-key]').length);
  const counts = await browser.execute(() => [...document.querySelectorAll('[data-column-count]')].map((e) => e.textContent).join(' / '));
  console.log(`tasks: board painted ${times[0].toFixed(0)} ms after the tab opened the first time, then ${times.slice(1).map((t) => t.toFixed(0)).join(', ')} ms (goal 300 ms)`);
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
  let mainAtStart = 0;
  const startMain = () => {
    mainAtStart = webMainMs();
  };
  const report = (what, frames, extra = '') => {
    const total = frames.reduce((a, b) => a + b, 0);
    const sorted = [...frames].sort((a, b) => a - b);
    const main = (webMainMs() - mainAtStart) / frames.length;
    console.log(
      `tasks: ${what}: ${frames.length} frames in ${total.toFixed(0)} ms (${((frames.length * 1000) / total).toFixed(1)} fps), ` +
        `median frame ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms, ` +
        `the web view's main thread ${main.toFixed(1)} ms a frame${extra}`,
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
  startMain();
  await startFrames();
  await sleep(1500);
  report('the board standing still', await stopFrames());
  startMain();
  await startFrames();
  await path(browser.action('pointer').move({ x: start.x, y: start.y })).perform();
  report('the pointer moving over the board', await stopFrames());

  // The card dragged along the path and released outside any column: nothing is changed by
  // the measurement.
  const drag = () =>
    path(browser.action('pointer').move({ x: start.x, y: start.y }).down())
      .move({ x: start.x, y: Math.max(5, start.y - 200), duration: 16 })
      .up()
      .perform();
  startMain();
  await startFrames();
  const t0 = Date.now();
  await drag();
  const wall = Date.now() - t0;
  report('a card dragged across the board', await stopFrames(), `; the driver's moves took ${wall} ms (goal 60 fps)`);
  // The web view draws in software here and builds a drawing program the first time it
  // draws a kind of thing (kept on disk afterwards, but this run's home is new): the same
  // drag once more shows what every drag after a machine's first costs.
  startMain();
  await startFrames();
  await drag();
  report('the same drag once more', await stopFrames(), ' (goal 60 fps)');

  // The anchor of the drag's painting: a still copy of the card, lifted as the drag lifts it,
  // moved by a script along the same path a frame at a time, with none of the page's work.
  const stillCopyFrames = () => browser.executeAsync(
    (start, end, moves, done) => {
      const card = document.querySelector('[data-column="todo"] [data-issue-key]');
      const box = card.getBoundingClientRect();
      const copy = document.createElement('div');
      copy.innerHTML = `<div class="rounded-md shadow-[0_5px_0_-1px_rgb(0_0_0/0.18)]">${card.innerHTML}</div>`;
      Object.assign(copy.style, { position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, zIndex: 9999 });
      document.body.appendChild(copy);
      card.style.opacity = '0.4';
      const gaps = [];
      let last = performance.now();
      let i = 0;
      const step = () => {
        const now = performance.now();
        gaps.push(now - last);
        last = now;
        i += 1;
        if (i > moves) {
          copy.remove();
          card.style.opacity = '';
          done(gaps.slice(1));
          return;
        }
        const x = ((end.x - start.x) * i) / moves;
        const y = ((end.y - start.y) * i) / moves + 30 * Math.sin(i / 6);
        copy.style.transform = `translate3d(${x}px, ${y}px, 0)`;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    },
    start,
    end,
    moves,
  );
  startMain();
  report('anchor: a still copy of the card moved by a script along the same path', await stillCopyFrames());
  console.log(`tasks: ${await browser.execute(() => document.querySelectorAll('[data-board] [data-issue-key]').length)} cards in the page after the drag`);

  // The same drag once the board has been scrolled far down and back, so that more than a
  // thousand cards have been drawn (the blocks of them far from the view stand in the page as
  // empty boxes that say how many cards they hold): what a drag costs must not grow with them.
  const cardsInPage = () => browser.execute(() => document.querySelectorAll('[data-board] [data-issue-key]').length);
  const cardsDrawn = () =>
    browser.execute(
      () =>
        document.querySelectorAll('[data-board] [data-issue-key]').length +
        [...document.querySelectorAll('[data-board] [data-far-cards]')].reduce((sum, block) => sum + Number(block.dataset.farCards), 0),
    );
  await until(
    'a thousand cards drawn',
    async () => {
      await browser.execute(() => {
        const scroller = document.querySelector('[data-tasks-scroller]');
        scroller.scrollTop = scroller.scrollHeight;
      });
      return (await cardsDrawn()) >= 1000;
    },
    120000,
  );
  await browser.executeAsync((done) => {
    document.querySelector('[data-tasks-scroller]').scrollTop = 0;
    requestAnimationFrame(() => requestAnimationFrame(done));
  });
  await sleep(300);
  const grown = `${await cardsDrawn()} cards drawn (${await cardsInPage()} in the page)`;
  startMain();
  await startFrames();
  await drag();
  report(`a card dragged across the board with ${grown}`, await stopFrames(), ' (goal 60 fps)');
  startMain();
  report(`anchor: the still copy moved along the same path with ${grown}`, await stillCopyFrames());
} finally {
  await stopAll({ browser, driver, xvfb, home });
}
