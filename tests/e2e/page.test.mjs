// The page in the real program: each window kind mounts its root, a failing render shows
// the error screen whose Reload brings the window back, the stored dark look is on from
// the first frame, a toast given the id of a shown one replaces it, and a dialog keeps the
// focus inside until Escape closes it. The failing render and the dialog are asked for
// through the automation-only probe key of the page.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, outDir, pixelOf, reloadPage, screenshot, sleep, startProgram, until } from './harness.mjs';

const probeKey = 'tamsel:e2e:probe';

describe('the page', () => {
  let program;
  let browser;
  let main;

  before(async () => {
    // A vault the settings name, so that the main window opens it at start.
    program = await startProgram('page', { vaultName: 'Vault', notes: { 'First.md': '# First\n' } });
    ({ browser } = program);
    main = await browser.getWindowHandle();
  });

  after(() => program?.stop());

  const rootOf = () => browser.execute(() => document.querySelector('[data-root]')?.getAttribute('data-root') ?? null);

  test('the main window mounts the main root and, with the vault open, the main layout', async () => {
    await until('the main root', async () => (await rootOf()) === 'main');
    await until('the main layout', () => browser.execute(() => !!document.querySelector('[data-screen="app-shell"]')));
  });

  test('a settings and a print window opened by the back end mount their own roots', async () => {
    for (const label of ['settings', 'print']) {
      const known = await browser.getWindowHandles();
      assert.deepEqual(await call(browser, 'e2e_open_window', { label }), { ok: true, value: null });
      const handle = await until(`the ${label} window`, async () => (await browser.getWindowHandles()).find((h) => !known.includes(h)));
      await browser.switchToWindow(handle);
      await until(`the ${label} page`, () => browser.execute(() => document.readyState === 'complete' && !!window.__TAMSEL_SHELL__));
      assert.equal(await browser.execute(() => window.__TAMSEL_SHELL__.label), label);
      await until(`the ${label} root`, async () => (await rootOf()) === label);
      await browser.switchToWindow(main);
    }
  });

  // The vault's theme is dark, as the page stored it when it was last set; the stored
  // value is applied before the first frame and the vault's answer keeps it.
  test('the stored dark theme is on when the page first shows', async () => {
    assert.deepEqual(await call(browser, 'set_theme', { theme: 'dark' }), { ok: true, value: null });
    await browser.execute(() => localStorage.setItem('tamsel:theme', 'dark'));
    await reloadPage(browser);
    const png = await browser.takeScreenshot();
    writeFileSync(join(outDir, 'page-dark-first-paint.png'), Buffer.from(png, 'base64'));
    assert.equal(await browser.execute(() => document.documentElement.classList.contains('dark')), true);
    const [r, g, b] = await pixelOf(browser, png, 40, 40);
    assert.ok(r + g + b < 3 * 96, `the first frame is dark, not rgb(${r}, ${g}, ${b})`);
    assert.deepEqual(await call(browser, 'set_theme', { theme: 'light' }), { ok: true, value: null });
    await browser.execute(() => localStorage.setItem('tamsel:theme', 'light'));
    await reloadPage(browser);
  });

  test('a failing render shows the error screen, and Reload brings the window back', async () => {
    await browser.execute((key) => localStorage.setItem(key, 'crash'), probeKey);
    await reloadPage(browser);
    const screen = await until('the error screen', () =>
      browser.execute(() => {
        const alert = document.querySelector('[role="alert"]');
        return alert ? { title: alert.querySelector('h1')?.textContent, text: alert.querySelector('p')?.textContent, message: alert.querySelector('[data-error-message]')?.textContent, button: alert.querySelector('button')?.textContent } : null;
      }),
    );
    assert.deepEqual(screen, {
      title: 'Something went wrong',
      text: 'Tamsel hit an unexpected error. Your notes are safe on disk — reloading usually fixes it.',
      message: 'probe: a render failed on purpose',
      button: 'Reload',
    });
    await screenshot(browser, 'page-error-screen');

    await browser.execute((key) => {
      localStorage.removeItem(key);
      window.__beforeReload = true;
    }, probeKey);
    await (await browser.$('[role="alert"] button')).click();
    await until('the main root after Reload', () =>
      browser.execute(() => !window.__beforeReload && !!document.querySelector('[data-root="main"]')).catch(() => false),
    );
  });

  test('a toast with the id of a shown one replaces it', async () => {
    const toasts = () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent));
    await browser.execute(() => document.body.focus());
    await browser.keys(['Control', '=']);
    await until('the zoom toast', async () => (await toasts()).join() === 'Text size 110%');
    await browser.keys(['Control', '=']);
    await until('the replaced zoom toast', async () => (await toasts()).join() === 'Text size 125%');
    await sleep(300);
    assert.deepEqual(await toasts(), ['Text size 125%']);
    await screenshot(browser, 'page-zoom-toast');
    await browser.keys(['Control', '0']);
    await until('the zoom back at 100', async () => (await toasts()).join() === 'Text size 100%');
  });

  test('a dialog keeps the focus inside and Escape closes it', async () => {
    await browser.execute((key) => localStorage.setItem(key, 'dialog'), probeKey);
    await reloadPage(browser);
    const focused = () => browser.execute(() => document.activeElement?.getAttribute('data-probe') ?? document.activeElement?.tagName ?? null);
    await until('the first control focused', async () => (await focused()) === 'first');
    await screenshot(browser, 'page-dialog');
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await browser.keys(['Tab']);
      seen.push(await focused());
    }
    assert.deepEqual(seen, ['middle', 'last', 'first']);
    await browser.keys(['Shift', 'Tab']);
    assert.equal(await focused(), 'last');
    await browser.keys(['Escape']);
    await until('the dialog gone', () => browser.execute(() => !document.querySelector('[role="dialog"]')));
    await browser.execute((key) => localStorage.removeItem(key), probeKey);
  });
});
