// The settings window's page in the real program: its search over every section, a theme
// chosen there restyling the main window at once, the shortcut list, and the upload check
// that runs only a saved command.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { existsSync, join, screenshot, sleep, startProgram, until } from './harness.mjs';

describe('the settings window page', () => {
  let program;
  let browser;
  let main;
  let settings;

  const type = async (selector, text) => {
    await browser.$(selector).click();
    await browser.keys(['Control', 'a']);
    await browser.keys(['Backspace']);
    for (const ch of text) await browser.keys([ch]);
  };
  // The element's text as the page holds it: WebDriver's rendered text comes back empty for an
  // element it takes for hidden, which a loaded machine can catch mid-layout.
  const textOf = (selector) => browser.execute((selector) => document.querySelector(selector)?.textContent ?? null, selector);
  // The titles of the groups left on screen, and whether "No matching settings" shows.
  const visible = () =>
    browser.execute(() => ({
      groups: [...document.querySelectorAll('.settings-group')]
        .filter((g) => getComputedStyle(g).display !== 'none')
        .map((g) => g.dataset.group),
      empty: [...document.querySelectorAll('.settings-empty')].some((p) => getComputedStyle(p).display !== 'none'),
    }));
  const openSection = async (id) => {
    await browser.$(`[data-section="${id}"]`).click();
    await until(`the ${id} section`, () =>
      browser.execute((id) => document.querySelector(`[data-section="${id}"]`)?.getAttribute('aria-current') === 'page', id),
    );
  };

  before(async () => {
    program = await startProgram('settingswindow', { vaultName: 'Notes', notes: { 'a.md': '# A\n' }, waitForRel: 'a.md' });
    ({ browser } = program);
    main = await browser.getWindowHandle();
    await browser.executeAsync((done) => {
      window.__TAMSEL_SHELL__.invoke('open_settings_window', {}).then(done, done);
    });
    settings = await until('the settings window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(settings);
    await until('the settings page', () => browser.execute(() => document.querySelectorAll('[data-setting-row]').length >= 2));
  });

  after(() => program?.stop());

  test('the search finds settings in every section and says when nothing matches', async () => {
    await screenshot(browser, 'settings-general');
    await type('[data-settings-search]', 'ICLOUD');
    await until('the backup group alone', async () => {
      const v = await visible();
      return v.groups.length === 1 && v.groups[0] === 'Backup' && !v.empty;
    });
    await screenshot(browser, 'settings-search-icloud');

    await type('[data-settings-search]', '语言');
    await until('the language group', async () => (await visible()).groups.join() === 'Language');

    await type('[data-settings-search]', 'zzz');
    await until('only the empty line', async () => {
      const v = await visible();
      return v.groups.length === 0 && v.empty;
    });
    assert.equal(await textOf('.settings-empty'), 'No matching settings');
    await screenshot(browser, 'settings-search-none');

    // Choosing a section clears the query and shows that section alone.
    await openSection('vault');
    assert.equal(await browser.$('[data-settings-search]').getValue(), '');
    const v = await visible();
    assert.deepEqual(v.groups, ['Location', 'Import', 'Backup']);
    assert.equal(v.empty, false);
    // The section fades in as it is chosen: the picture is taken once it has.
    await sleep(400);
    await screenshot(browser, 'settings-vault');
  });

  test('Mode Dark turns the main window dark while the settings window stays open', async () => {
    await openSection('appearance');
    await browser.$('[data-segmented="theme"] button:nth-child(4)').click();
    await until('the dark button pressed', () =>
      browser.execute(() => document.querySelector('[data-segmented="theme"] button:nth-child(4)').getAttribute('aria-pressed') === 'true'),
    );
    assert.equal(await textOf('[data-segmented="theme"] button:nth-child(4)'), 'Dark');
    await screenshot(browser, 'settings-appearance-dark');
    await browser.switchToWindow(main);
    await until('the main window dark', () => browser.execute(() => document.documentElement.classList.contains('dark')));
    await screenshot(browser, 'settings-main-dark');
    await browser.switchToWindow(settings);
    await until('the theme saved', async () => {
      const view = await browser.executeAsync((done) => {
        window.__TAMSEL_SHELL__.invoke('get_settings', {}).then(done, done);
      });
      return view.theme === 'dark';
    });
  });

  test('the Shortcuts section lists the 21 shortcuts with their keys', async () => {
    await openSection('shortcuts');
    const rows = await browser.execute(() =>
      [...document.querySelectorAll('[data-setting-row]')].map((row) => ({
        label: row.firstElementChild.textContent,
        keys: [...row.querySelectorAll('kbd')].map((k) => k.textContent),
      })),
    );
    assert.equal(rows.length, 21);
    assert.deepEqual(rows[0], { label: 'Command palette', keys: ['Ctrl', 'K'] });
    assert.deepEqual(rows[5], { label: 'Search all notes', keys: ['Ctrl', 'Shift', 'K'] });
    assert.deepEqual(rows[11], { label: 'Move block up', keys: ['Alt', '↑'] });
    await screenshot(browser, 'settings-shortcuts');
    await openSection('agents');
    await screenshot(browser, 'settings-agents');
    await openSection('export');
    await until('the paper row', () => browser.execute(() => !!document.querySelector('[data-segmented="pdf-paper"]')));
    await screenshot(browser, 'settings-export');
  });

  test('"Verify upload" runs only the saved command', async () => {
    const marker = join(program.home.base, 'verified');
    await openSection('editor');
    await browser.$('[data-segmented="upload-mode"] button:nth-child(3)').click();
    await until('the command field', () => browser.execute(() => !!document.querySelector('[data-upload-command]')));

    // Text typed into the field and not yet saved (the field keeps the focus) is not run.
    await browser.$('[data-upload-command]').click();
    for (const ch of `touch ${marker}`) await browser.keys([ch]);
    await browser.execute(() => document.querySelector('[data-verify-upload]').click());
    await until('the save-first notice', () =>
      browser.execute(() => document.body.innerText.includes('Save the command first to verify it.')),
    );
    await sleep(1500);
    assert.equal(existsSync(marker), false);
    const saved = await browser.executeAsync((done) => {
      window.__TAMSEL_SHELL__.invoke('get_image_upload', {}).then(done, done);
    });
    assert.deepEqual(saved, { mode: 'custom', command: '' });
    await screenshot(browser, 'settings-editor-unsaved');

    // Once the field is left the command is saved, and then the check runs it.
    await browser.keys(['Enter']);
    await until('the command saved', async () => {
      const upload = await browser.executeAsync((done) => {
        window.__TAMSEL_SHELL__.invoke('get_image_upload', {}).then(done, done);
      });
      return upload.command === `touch ${marker}`;
    });
    await browser.$('[data-verify-upload]').click();
    await until('the saved command run', () => existsSync(marker));
    await screenshot(browser, 'settings-editor-verified');
  });
});
