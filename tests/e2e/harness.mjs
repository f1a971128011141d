// The end-to-end harness: a private X server (Xvfb), WebKitWebDriver, and the real
// `tamsel --automation` driven through W3C WebDriver (webdriverio), each in a private home,
// per-user folder and runtime folder.
//
//   TAMSEL_BIN   the program to drive (default build/test/tamsel)
//   E2E_OUT      where screenshots and logs go (default build/test/e2e)
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, openSync, readFileSync, writeFileSync, existsSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
export const tamselBin = resolve(process.env.TAMSEL_BIN ?? join(root, 'build/test/tamsel'));
export const outDir = resolve(process.env.E2E_OUT ?? join(root, 'build/test/e2e'));
mkdirSync(outDir, { recursive: true });

// The folder whose files the program embeds (the web build), as the build recorded it
// beside the program.
export function embeddedSource() {
  return readFileSync(join(dirname(tamselBin), 'generated/assets/source.txt'), 'utf8').trim();
}
export function embeddedFiles() {
  return readFileSync(join(dirname(tamselBin), 'generated/assets/assets.txt'), 'utf8').split('\n').filter(Boolean);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// WebKitWebDriver now and then fails to read back a script's result while the page is busy
// ("Could not parse script result"); the next try reads it. Any other failure ends the wait.
const transientDriverFailure = (error) => String(error?.message ?? '').includes('Could not parse script result');

export async function until(what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await check();
    } catch (error) {
      if (!transientDriverFailure(error) || Date.now() > end) throw error;
    }
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Xvfb chooses a free display and says which on the descriptor given by -displayfd.
export async function startXvfb(screen = '1920x1440') {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let text = '';
  const display = await new Promise((resolveDisplay, reject) => {
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolveDisplay(`:${text.trim()}`);
    });
    proc.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { display, stop: () => proc.kill('SIGTERM') };
}

// A private home for one run of the program: HOME, APPDATA, XDG_* and the runtime folder.
export function privateEnv(display, extra = {}) {
  const base = mkdtempSync(join(tmpdir(), 'tamsel-e2e-'));
  const home = join(base, 'home');
  const runtime = join(base, 'run');
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env = {
    PATH: process.env.PATH,
    DISPLAY: display,
    HOME: home,
    APPDATA: join(home, 'appdata'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    // Where the web view draws in software, it builds each kind of drawing program once and
    // keeps it in this cache: a user pays that only the first time anything is drawn on the
    // machine, so the runs share one cache rather than each starting as a new machine.
    MESA_SHADER_CACHE_DIR: join(tmpdir(), 'tamsel-e2e-shader-cache'),
    XDG_RUNTIME_DIR: runtime,
    TAMSEL_BIN: tamselBin,
    // The program under test may be built with the sanitizers: GTK and WebKit keep
    // memory until the end, which is not a leak of ours.
    ASAN_OPTIONS: 'detect_leaks=0:detect_odr_violation=0',
    ...extra,
  };
  // A web process that is still ending may write its shader cache while the folder goes:
  // removal is retried a few times, and a folder that still cannot go is left in the
  // temporary folder rather than failing the test over it.
  return {
    base,
    home,
    runtime,
    env,
    appFolder: join(home, 'appdata', 'app.tamsel'),
    cleanup: () => {
      try {
        rmSync(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.error(`e2e: left ${base} behind: ${error.message}`);
      }
    },
  };
}

export async function startDriver(env, logName) {
  const port = await freePort();
  const log = openSync(join(outDir, `${logName}-driver.log`), 'w');
  const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', log, log] });
  await until('WebKitWebDriver', async () => {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      return r.ok;
    } catch {
      return false;
    }
  });
  return { port, pid: proc.pid, stop: () => proc.kill('SIGTERM') };
}

// Closes the session's current window as a user would. The window may wait for the page to
// write unsaved notes before it goes, so the request is sent bare: the client's own close
// would go on to switch to the window still listed and fail the test on it.
export async function closeWindow(driver, browser) {
  await fetch(`http://127.0.0.1:${driver.port}/session/${browser.sessionId}/window`, { method: 'DELETE' }).catch(() => {});
}

// One session: the program started by the driver through launch.sh, which records the
// program's exit code in `exitFile`.
export async function startSession(driver, { args = [] } = {}) {
  const browser = await remote({
    hostname: '127.0.0.1',
    port: driver.port,
    path: '/',
    logLevel: 'error',
    connectionRetryCount: 0,
    capabilities: {
      'webkitgtk:browserOptions': { binary: join(here, 'launch.sh'), args: ['--automation', ...args] },
    },
  });
  await until('the page', () => browser.execute(() => document.readyState === 'complete' && !!window.__TAMSEL_SHELL__));
  return browser;
}

// What most test files start once and share between their cases: a private X server and
// home (`env`: variables added to the program's environment; `screen`: the X screen's size), optionally a vault laid out
// from `notes` (rel → text, folders made as needed) and set as the last vault, with `config`'s
// fields (or those `config(vault)` gives) added to the program's config file, then `prepare({ vault, home })` for anything else
// the files must hold before the start; the driver and its session; with `waitForRel`, until
// that row of the tree is shown. `restart()` ends the program as a user would (the session's
// windows closed) and starts it again on the same home; `stop()` ends them all.
export async function startProgram(logName, { vaultName, notes = {}, config = {}, env = {}, prepare, args = [], waitForRel, screen } = {}) {
  const xvfb = await startXvfb(screen);
  const home = privateEnv(xvfb.display, env);
  let vault;
  const program = {
    xvfb,
    home,
    driver: undefined,
    vault: undefined,
    browser: undefined,
    stop: () => stopAll(program),
    restart: async ({ args: again = [] } = {}) => {
      await program.browser?.deleteSession().catch(() => {});
      program.browser = undefined;
      await until('the program ended', () => processesOf(tamselBin).length === 0, 20000);
      program.browser = await startSession(program.driver, { args: again });
      return program.browser;
    },
  };
  try {
    if (vaultName) {
      vault = join(home.base, vaultName);
      mkdirSync(join(vault, 'notes'), { recursive: true });
      for (const [rel, text] of Object.entries(notes)) {
        mkdirSync(dirname(join(vault, 'notes', rel)), { recursive: true });
        writeFileSync(join(vault, 'notes', rel), text);
      }
      mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
      writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault, ...(typeof config === 'function' ? config(vault) : config) }), { mode: 0o600 });
    }
    program.vault = vault;
    await prepare?.({ vault, home });
    program.driver = await startDriver(home.env, logName);
    program.browser = await startSession(program.driver, { args });
    if (waitForRel) {
      // The first listing of a cold vault on a loaded machine can take a while.
      await until(
        `the tree row ${waitForRel}`,
        () => program.browser.execute((rel) => !!document.querySelector(`[role="tree"] [data-rel="${CSS.escape(rel)}"]`), waitForRel),
        20000,
      );
    }
  } catch (error) {
    await program.stop();
    throw error;
  }
  return program;
}

// Calls a command from the page: {ok, value} or {ok: false, error}.
export async function call(browser, command, args) {
  return browser.executeAsync(
    (command, args, done) => {
      window.__TAMSEL_SHELL__.invoke(command, args).then(
        (value) => done({ ok: true, value }),
        (failure) => done({ ok: false, failure }),
      );
    },
    command,
    args,
  );
}

// Ends what a test file started, last first: the WebDriver session (and with it the
// program), the driver, the X server, the private folders. Any of them may be missing.
export async function stopAll({ browser, driver, xvfb, home }) {
  await browser?.deleteSession().catch(() => {});
  driver?.stop();
  xvfb?.stop();
  home?.cleanup();
}

export async function screenshot(browser, name) {
  const file = join(outDir, `${name}.png`);
  writeFileSync(file, Buffer.from(await browser.takeScreenshot(), 'base64'));
  return file;
}

// The processes running `exe` (by /proc/<pid>/exe) among those this test process started
// and their descendants: the program the driver launched, second launches run by the test.
// Other runs on the machine, of the same executable or not, are never counted.
export function processesOf(exe, root = process.pid) {
  return treeOf(root).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === exe;
    } catch {
      return false; // gone, or not ours to read
    }
  });
}

// Runs the program directly and gives {code, stdout, stderr}.
export function runTamsel(args, { env, cwd, timeoutMs = 20000 } = {}) {
  return new Promise((resolveRun) => {
    const proc = spawn(tamselBin, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    proc.stdout.on('data', (d) => (stdout += d));
    proc.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => proc.kill('SIGKILL'), timeoutMs);
    proc.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolveRun({ code, signal, stdout, stderr });
    });
  });
}

export { existsSync, readFileSync, writeFileSync, mkdirSync, join };

// Reloads the page of the current window and waits until the new page has its shell bridge
// and has rendered its root.
export async function reloadPage(browser) {
  await browser.execute(() => {
    window.__beforeReload = true;
    location.reload();
  });
  await until('the reloaded page', () =>
    browser
      .execute(() => !window.__beforeReload && document.readyState === 'complete' && !!window.__TAMSEL_SHELL__ && document.getElementById('root')?.childElementCount > 0)
      .catch(() => false),
  );
}

// The [r, g, b] of one pixel of a PNG screenshot (base64), decoded by the page itself.
export async function pixelOf(browser, png, x, y) {
  return browser.executeAsync(
    (png, x, y, done) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const [r, g, b] = context.getImageData(x, y, 1, 1).data;
        done([r, g, b]);
      };
      image.onerror = () => done(null);
      image.src = `data:image/png;base64,${png}`;
    },
    png,
    x,
    y,
  );
}

// Clicks a folder of the note tree and answers the time until its first child is in the
// page and two frames have been drawn.
export function measureFolderExpand(browser, folderRel, childRel) {
  return browser.executeAsync(
    (folder, child, done) => {
      const row = document.querySelector(`[role="tree"] [data-rel="${folder}"]`);
      const t0 = performance.now();
      row.click();
      const check = () => {
        if (document.querySelector(`[role="tree"] [data-rel="${child}"]`)) {
          requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
        } else requestAnimationFrame(check);
      };
      check();
    },
    folderRel,
    childRel,
  );
}

// Scrolls the note tree to its end a screenful a frame, through the nearest element around it
// that scrolls, and answers the time, the frames, the worst frame and the rows in the page.
export function measureTreeScroll(browser) {
  return browser.executeAsync((done) => {
    let box = document.querySelector('[role="tree"]');
    while (box && !(box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
    box ??= document.scrollingElement;
    const gaps = [];
    let last = performance.now();
    const t0 = last;
    const step = () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) {
        done({ total: now - t0, frames: gaps.length, worst: Math.max(...gaps), rendered: document.querySelectorAll('[role="tree"] [data-rel]').length });
        return;
      }
      box.scrollTop += 240;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

// The process and all its descendants (by the parent pid in /proc/<pid>/stat).
export function treeOf(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: the fields follow its last ")".
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    out.push(next);
    queue.push(...(children.get(next) ?? []));
  }
  return out;
}

// The resident memory of a process in KiB (VmRSS), 0 when it cannot be read.
export function residentKbOf(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m);
    return line ? Number(line[1]) : 0;
  } catch {
    return 0;
  }
}

// The generated vault of the big-vault benchmarks: 10,000 notes, 1,000 of them in the folder
// "Big" and the others in 8 areas of 8 topics each.
export const totalNotes = 10_000;
export const bigFolderNotes = 1_000;

// 8 areas of 8 topics each hold the notes other than those of the big folder; every note
// links to its neighbour and carries a tag, so the vault's opening has links and tags to
// index as a real one would.
export function writeBigVault(vault) {
  const folders = [];
  for (let a = 1; a <= 8; a++) for (let t = 1; t <= 8; t++) folders.push(join(`Area ${a}`, `Topic ${t}`));
  for (const folder of folders) mkdirSync(join(vault, 'notes', folder), { recursive: true });
  mkdirSync(join(vault, 'notes', 'Big'), { recursive: true });
  const spread = totalNotes - bigFolderNotes;
  for (let i = 0; i < spread; i++) {
    const folder = folders[i % folders.length];
    const next = `Note ${String((i + 1) % spread).padStart(5, '0')}`;
    writeFileSync(
      join(vault, 'notes', folder, `Note ${String(i).padStart(5, '0')}.md`),
      `# Note ${i}\n\nSee [[${next}]] and the list below. #area${(i % 8) + 1}\n\n- [ ] item ${i}\n- [x] done ${i}\n\nSome words of text, enough to index, in paragraph ${i}.\n`,
    );
  }
  for (let i = 0; i < bigFolderNotes; i++) {
    writeFileSync(join(vault, 'notes', 'Big', `Note ${String(i).padStart(4, '0')}.md`), `# Big ${i}\n\n#big\n`);
  }
}

// The web view's share of painting a view: a still copy of the element `selector` names (no
// script, no state) laid over it, from its insertion to the end of the frame that paints it,
// in milliseconds. Benchmarks print it beside the view's own figure.
export function paintStillCopy(browser, selector) {
  return browser.executeAsync((selector, done) => {
    const view = document.querySelector(selector);
    const box = view.getBoundingClientRect();
    const copy = document.createElement('div');
    copy.innerHTML = view.outerHTML;
    Object.assign(copy.style, { position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px`, zIndex: 9999, background: 'var(--bg)' });
    const t0 = performance.now();
    document.body.appendChild(copy);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const ms = performance.now() - t0;
        copy.remove();
        done(ms);
      };
      channel.port2.postMessage(0);
    });
  }, selector);
}
