// The command bridge in the real program: a registered command's answer, the two failure
// shapes as the page receives them, a blocking command that throws, calls answered as
// they finish, an event from the back end, the settings broadcast between two windows,
// and a file dialog left open when the program ends.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, closeWindow, privateEnv, screenshot, sleep, startDriver, startProgram, startSession, startXvfb, until } from './harness.mjs';

describe('the command bridge', () => {
  let program;
  let browser;

  before(async () => {
    program = await startProgram('bridge');
    ({ browser } = program);
  });

  after(() => program?.stop());

  test('a registered command answers null; its refusal is a bare string; its failure a record', async () => {
    assert.deepEqual(await call(browser, 'record_usage', { event: 'zoom' }), { ok: true, value: null });
    assert.deepEqual(await call(browser, 'record_usage', { event: 7, extra: true }), {
      ok: false,
      failure: 'invalid args `event` for command `record_usage`: invalid type: integer `7`, expected a string',
    });
    assert.deepEqual(await call(browser, 'record_usage', {}), {
      ok: false,
      failure: 'invalid args `event` for command `record_usage`: command record_usage missing required key event',
    });
    assert.deepEqual(await call(browser, 'Record_usage', { event: 'zoom' }), { ok: false, failure: 'Command Record_usage not found' });
    assert.deepEqual(await call(browser, 'e2e_not_found', {}), {
      ok: false,
      failure: { kind: 'not_found', message: 'not found: Missing.md' },
    });
  });

  test('a blocking command that throws answers a task failure, and the program goes on', async () => {
    const thrown = await call(browser, 'e2e_throws', {});
    assert.equal(thrown.ok, false);
    assert.equal(thrown.failure.kind, 'other');
    assert.match(thrown.failure.message, /^task \d+ panicked with message "e2e \\"boom\\""$/);
    assert.deepEqual(await call(browser, 'record_usage', { event: 'zoom' }), { ok: true, value: null });
  });

  test('calls in flight are answered as they finish, each once', async () => {
    const order = await browser.executeAsync((done) => {
      const shell = window.__TAMSEL_SHELL__;
      const seen = [];
      Promise.all([300, 10].map((ms) => shell.invoke('e2e_wait', { ms }).then((v) => seen.push(v)))).then(() => done(seen));
    });
    assert.deepEqual(order, [10, 300]);
    const many = await browser.executeAsync((done) => {
      const shell = window.__TAMSEL_SHELL__;
      const calls = Array.from({ length: 200 }, () => shell.invoke('record_usage', { event: 'not_counted' }));
      Promise.allSettled(calls).then((r) => done(r.filter((x) => x.status === 'fulfilled' && x.value === null).length));
    });
    assert.equal(many, 200);
  });

  test('an event from the back end reaches the page', async () => {
    await browser.executeAsync((done) => {
      window.__bridgeEvents = [];
      window.__TAMSEL_SHELL__.listen('tamsel-vault-changed', (e) => window.__bridgeEvents.push(e.payload)).then(() => done());
    });
    assert.deepEqual(await call(browser, 'e2e_emit', { event: 'tamsel-vault-changed', payload: null }), { ok: true, value: null });
    const got = await until('the event', async () => {
      const events = await browser.execute(() => window.__bridgeEvents);
      return events.length > 0 ? events : null;
    });
    assert.deepEqual(got, [null]);
  });

  test('a settings broadcast reaches the other window, and the sender too', async () => {
    const main = await browser.getWindowHandle();
    assert.deepEqual(await call(browser, 'e2e_open_window', { label: 'settings' }), { ok: true, value: null });
    const settings = await until('the settings window', async () => {
      const handles = await browser.getWindowHandles();
      return handles.find((h) => h !== main);
    });
    await browser.switchToWindow(settings);
    await until('the settings page', () => browser.execute(() => document.readyState === 'complete' && !!window.__TAMSEL_SHELL__));
    assert.equal(await browser.execute(() => window.__TAMSEL_SHELL__.label), 'settings');

    const listen = () =>
      browser.executeAsync((done) => {
        window.__patches = [];
        window.__TAMSEL_SHELL__.listen('tamsel:settings-changed', (e) => window.__patches.push(e.payload)).then(() => done());
      });
    await listen();
    await browser.switchToWindow(main);
    await listen();
    const patch = { theme: 'dark', outlineSound: false, source: 'main-page' };
    await browser.executeAsync((patch, done) => {
      window.__TAMSEL_SHELL__.emit('tamsel:settings-changed', patch).then(() => done(), () => done());
    }, patch);
    const patches = async () => until('the broadcast', async () => {
      const got = await browser.execute(() => window.__patches);
      return got.length > 0 ? got : null;
    });
    // The sender hears its own broadcast (and drops it by its source).
    assert.deepEqual(await patches(), [patch]);
    await browser.switchToWindow(settings);
    assert.deepEqual(await patches(), [patch]);
    await screenshot(browser, 'bridge-settings-window');
    await browser.switchToWindow(main);
  });

  test('takes a screenshot of the main window', async () => {
    const file = await screenshot(browser, 'bridge-main-window');
    assert.equal(readFileSync(file).subarray(1, 4).toString(), 'PNG');
    console.log(`screenshot: ${file}`);
  });
});

describe('a dialog left open', () => {
  test('does not keep the program from ending when the main window closes', async () => {
    const xvfb = await startXvfb();
    const home = privateEnv(xvfb.display);
    const exitFile = join(home.base, 'exit-code');
    home.env.TAMSEL_EXIT_FILE = exitFile;
    const driver = await startDriver(home.env, 'bridge-dialog');
    try {
      const browser = await startSession(driver);
      await browser.execute(() => {
        window.__dialog = 'waiting';
        window.__TAMSEL_SHELL__.invoke('e2e_folder_dialog', {}).then((v) => (window.__dialog = v), (e) => (window.__dialog = e));
      });
      await sleep(1500);
      assert.equal(await browser.execute(() => window.__dialog), 'waiting');
      // Other calls are still served while the dialog waits on its pool thread.
      assert.deepEqual(await call(browser, 'record_usage', { event: 'zoom' }), { ok: true, value: null });
      await closeWindow(driver, browser);
      const code = await until('the exit code', () => existsSync(exitFile) && readFileSync(exitFile, 'utf8').trim(), 20000);
      assert.equal(code, '0');
    } finally {
      driver.stop();
      xvfb.stop();
      home.cleanup();
    }
  });
});
