// The program's life: what the command line loads, a missing display, second launches,
// and the end when the main window closes.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createConnection, createServer } from 'node:net';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, closeWindow, privateEnv, processesOf, runTamsel, screenshot, startProgram, tamselBin, until } from './harness.mjs';

const desktopLibraries = /libgtk-3|libwebkit2gtk|libtamsel_desktop/;

describe('the command line', () => {
  test('never loads GTK, WebKit or the desktop library', async () => {
    const home = privateEnv('');
    try {
      const vault = join(home.base, 'V');
      mkdirSync(join(vault, 'notes'), { recursive: true });
      for (const args of [['--version'], ['list', '--vault', vault]]) {
        const run = await runTamsel(args, { env: { ...home.env, LD_DEBUG: 'libs' } });
        assert.equal(run.code, 0, run.stderr);
        const loaded = run.stderr.split('\n').filter((l) => /calling init: /.test(l));
        assert.ok(loaded.length > 0, 'LD_DEBUG lists the libraries');
        assert.deepEqual(loaded.filter((l) => desktopLibraries.test(l)), []);
      }
      // A serving agent process, looked at while it waits for requests.
      const mcp = spawn(tamselBin, ['mcp', '--vault', vault], { env: home.env, stdio: ['pipe', 'pipe', 'pipe'] });
      await new Promise((r) => mcp.stderr.once('data', r));
      const maps = readFileSync(`/proc/${mcp.pid}/maps`, 'utf8');
      mcp.stdin.end();
      await new Promise((r) => mcp.once('exit', r));
      assert.ok(maps.includes('libc.so'), 'the maps were read');
      assert.doesNotMatch(maps, desktopLibraries);
    } finally {
      home.cleanup();
    }
  });

  test('without a display, the desktop start says so in one line and ends with 1', async () => {
    const home = privateEnv('');
    try {
      const env = { ...home.env };
      delete env.DISPLAY;
      const run = await runTamsel([], { env });
      assert.equal(run.code, 1);
      assert.equal(run.stdout, '');
      assert.match(run.stderr, /^tamsel: cannot open a display[^\n]*\n$/);
    } finally {
      home.cleanup();
    }
  });

  // Somebody holds the instance socket but never confirms a launch (a program too busy to
  // answer, as the start sees it): the start must not become a second program on its vault.
  test('a launch that the running program never confirms says so and ends with 1', async () => {
    const home = privateEnv('');
    const silent = createServer(() => {});
    try {
      await new Promise((r) => silent.listen(join(home.runtime, 'app.tamsel.sock'), r));
      const env = { ...home.env };
      delete env.DISPLAY;
      const run = await runTamsel(['x.md'], { env, timeoutMs: 120000 });
      assert.equal(run.code, 1, run.stderr);
      assert.equal(run.stdout, '');
      assert.equal(run.stderr, 'tamsel: the running Tamsel did not confirm the launch; not starting a second one\n');
    } finally {
      silent.close();
      home.cleanup();
    }
  });
});

describe('the running program', () => {
  let program;
  let home;
  let driver;
  let browser;
  const exitFile = () => join(home.base, 'exit-code');

  before(async () => {
    program = await startProgram('lifecycle', {
      prepare: ({ home: h }) => {
        h.env.TAMSEL_EXIT_FILE = join(h.base, 'exit-code');
        // The crash-recovery list of an earlier run, which a normal end removes.
        mkdirSync(h.appFolder, { recursive: true });
        writeFileSync(join(h.appFolder, 'opening.json'), '["vault:Plan.md"]');
      },
    });
    ({ browser, home, driver } = program);
  });

  after(() => program?.stop());

  test('a second launch hands its files, absolute and relative, to the running program and ends', async () => {
    const elsewhere = join(home.base, 'elsewhere');
    mkdirSync(join(elsewhere, 'sub'), { recursive: true });
    writeFileSync(join(elsewhere, 'Absolute.md'), '# A\n');
    writeFileSync(join(elsewhere, 'sub', 'Relative.markdown'), '# R\n');
    writeFileSync(join(elsewhere, 'sub', 'plain.txt'), 'not markdown\n');
    await browser.executeAsync((done) => {
      window.__opened = [];
      window.__TAMSEL_SHELL__.listen('open-markdown', (e) => window.__opened.push(e.payload)).then(() => done());
    });
    const before = processesOf(tamselBin);
    assert.equal(before.length, 1);

    const second = await runTamsel([join(elsewhere, 'Absolute.md'), 'Relative.markdown', 'plain.txt', 'tamsel://open?note=x'], {
      env: home.env,
      cwd: join(elsewhere, 'sub'),
    });
    assert.equal(second.code, 0, second.stderr);
    assert.equal(second.stdout, '');

    const opened = await until('open-markdown', async () => {
      const events = await browser.execute(() => window.__opened);
      return events.length > 0 ? events : null;
    });
    const real = realpathSync(elsewhere);
    assert.deepEqual(opened, [[
      { path: join(real, 'Absolute.md'), title: 'Absolute' },
      { path: join(real, 'sub', 'Relative.markdown'), title: 'Relative' },
    ]]);
    assert.deepEqual(processesOf(tamselBin), before);
    assert.equal((await browser.getWindowHandles()).length, 1);
    await screenshot(browser, 'after-second-launch');
  });

  test('connections that stay silent on the instance socket do not hold up a second launch', async () => {
    const socket = join(home.runtime, 'app.tamsel.sock');
    const idle = await Promise.all(
      [0, 1, 2].map(
        () =>
          new Promise((resolveConnection, reject) => {
            const connection = createConnection(socket, () => resolveConnection(connection));
            connection.once('error', reject);
          }),
      ),
    );
    try {
      const file = join(home.base, 'elsewhere', 'Idle.md');
      writeFileSync(file, '# Idle\n');
      await browser.execute(() => {
        window.__opened = [];
      });
      const before = processesOf(tamselBin);
      const second = await runTamsel([file], { env: home.env });
      assert.equal(second.code, 0, second.stderr);
      const opened = await until('open-markdown', async () => {
        const events = await browser.execute(() => window.__opened);
        return events.length > 0 ? events : null;
      });
      assert.deepEqual(opened, [[{ path: realpathSync(file), title: 'Idle' }]]);
      assert.deepEqual(processesOf(tamselBin), before);
    } finally {
      for (const connection of idle) connection.destroy();
    }
  });

  test('closing the main window ends the program with 0 while a settings window is open', async () => {
    assert.deepEqual(await call(browser, 'e2e_open_window', { label: 'settings' }), { ok: true, value: null });
    assert.ok(existsSync(join(home.appFolder, 'opening.json')));
    // The driver closes the view's window as the user would.
    await closeWindow(driver, browser);
    browser = null;
    const code = await until('the exit code', () => existsSync(exitFile()) && readFileSync(exitFile(), 'utf8').trim());
    assert.equal(code, '0');
    assert.equal(existsSync(join(home.appFolder, 'opening.json')), false);
    assert.deepEqual(processesOf(tamselBin), []);
    assert.equal(existsSync(join(home.runtime, 'app.tamsel.sock')), false);
  });
});
