// The settings window in the real program: opened from the page, it is one window however
// often it is asked for, labelled "settings", 920 × 660 and no smaller than 640 × 460; the
// settings commands answer from it as from the main window.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, sleep, startProgram, until } from './harness.mjs';

describe('the settings window', () => {
  let program;
  let browser;

  before(async () => {
    program = await startProgram('settings');
    ({ browser } = program);
  });

  after(() => program?.stop());

  test('opening it twice leaves one settings window', async () => {
    const main = await browser.getWindowHandle();
    assert.deepEqual(await call(browser, 'open_settings_window', {}), { ok: true, value: null });
    const settings = await until('the settings window', async () => {
      const handles = await browser.getWindowHandles();
      return handles.find((h) => h !== main);
    });
    assert.deepEqual(await call(browser, 'open_settings_window', {}), { ok: true, value: null });
    // Give a second window, if one were made, the time to appear.
    await sleep(1000);
    assert.equal((await browser.getWindowHandles()).length, 2);

    await browser.switchToWindow(settings);
    await until('the settings page', () => browser.execute(() => document.readyState === 'complete' && !!window.__TAMSEL_SHELL__));
    assert.equal(await browser.execute(() => window.__TAMSEL_SHELL__.label), 'settings');
    const rect = await browser.getWindowRect();
    assert.deepEqual([rect.width, rect.height], [920, 660]);
    await browser.setWindowRect(null, null, 300, 200);
    const small = await browser.getWindowRect();
    assert.deepEqual([small.width, small.height], [640, 460]);
    await browser.setWindowRect(null, null, 920, 660);

    // Asked for again from its own page, it is still the one window.
    assert.deepEqual(await call(browser, 'open_settings_window', {}), { ok: true, value: null });
    await sleep(500);
    assert.equal((await browser.getWindowHandles()).length, 2);
    await screenshot(browser, 'settings-window');
    await browser.switchToWindow(main);
  });

  test('a setting changed in the settings window is read back by the main window', async () => {
    const main = await browser.getWindowHandle();
    const settings = (await browser.getWindowHandles()).find((h) => h !== main);
    await browser.switchToWindow(settings);
    assert.deepEqual(await call(browser, 'set_language', { language: 'zh-CN' }), { ok: true, value: null });
    assert.deepEqual(await call(browser, 'set_theme', { theme: 'Dark' }), {
      ok: false,
      failure: 'invalid args `theme` for command `set_theme`: unknown variant `Dark`, expected one of `system`, `light`, `dark`',
    });
    await browser.switchToWindow(main);
    assert.deepEqual(await call(browser, 'get_language', {}), { ok: true, value: 'zh-CN' });
    const view = await call(browser, 'get_settings', {});
    assert.equal(view.value.theme, 'system');
    assert.equal(view.value.language, 'zh-CN');
  });
});
