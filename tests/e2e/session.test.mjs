// The main window across its own restarts, on a real vault: the language chosen in the
// settings window reaches the main window, Ctrl+N makes a note whose typed title names its
// file, three tabs and a split come back after the program is ended and started again, a
// note that was being opened when the program died stays closed at the next start with
// the warning, and renaming the folder of the shown note keeps it shown under its new path.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, processesOf, screenshot, sleep, startDriver, startProgram, startSession, tamselBin, until } from './harness.mjs';

describe('the main window session', () => {
  let program;
  let home;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);

  before(async () => {
    program = await startProgram('session', {
      vaultName: 'Session Vault',
      notes: {
        'Alpha.md': '# Alpha\n\nThe first note.\n',
        'Beta.md': '# Beta\n\nThe second note.\n',
        'Gamma.md': '# Gamma\n\nThe third note.\n',
        'Delta.md': '# Delta\n\nThe fourth note.\n',
        'Projects/Inside.md': '# Inside\n\nA note in a folder.\n',
      },
      waitForRel: 'Alpha.md',
    });
    ({ browser, home, vault } = program);
  });

  after(() => program?.stop());

  const untilTree = () =>
    until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Alpha.md"]')), 20000);
  const row = (rel) => browser.$(`[role="tree"] [data-rel="${rel}"]`);
  const tabKeys = () => browser.execute(() => [...document.querySelectorAll('[data-tab-key]')].map((e) => e.getAttribute('data-tab-key')));
  const paneKeys = () => browser.execute(() => [...document.querySelectorAll('[data-pane-header]')].map((e) => e.getAttribute('data-pane-header')));
  const panes = () =>
    browser.execute(() => {
      const { tabs, split } = window.__tamselStores.tabs();
      const view = window.__tamselStores.vault().view;
      return { tabs, split: split?.panes ?? null, view };
    });
  const toasts = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-sonner-toast]')]
        .filter((t) => t.getAttribute('data-removed') !== 'true')
        .map((t) => ({ title: t.querySelector('[data-title]')?.textContent ?? '', description: t.querySelector('[data-description]')?.textContent ?? '' })),
    );
  const noteShown = (rel) =>
    until(`${rel} shown`, () =>
      browser.execute((rel) => {
        const view = window.__tamselStores?.vault().view;
        return view?.type === 'note' && view.note.rel === rel && !!document.querySelector('[data-note-title]');
      }, rel),
    );

  // One key at a time: a character repeated within one key sequence can be lost.
  const type = async (text) => {
    for (const ch of text) await browser.keys([ch]);
  };
  const chooseMenuItem = async (label) => {
    const item = await until(`the menu item ${label}`, async () => {
      const items = await browser.$$('[role="menu"] [role="menuitem"]');
      for (const item of items) if ((await item.getText()) === label) return item;
      return null;
    });
    await item.click();
  };

  // Ends the program as a user would (its windows closed through the driver) and starts it
  // again on the same home, folders and local storage.
  async function restart() {
    browser = await program.restart();
    await untilTree();
  }

  test('the language chosen in the settings window reaches the main window', async () => {
    const main = await browser.getWindowHandle();
    await until('the empty state', () => browser.execute(() => document.querySelector('[data-empty-state] h2, [data-empty-state]')?.textContent?.includes('Nothing open yet')));
    assert.equal(await browser.execute(() => document.documentElement.lang), 'en');
    assert.deepEqual(await call(browser, 'open_settings_window', {}), { ok: true, value: null });
    const settings = await until('the settings window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(settings);
    await until('the settings page with its stores', () => browser.execute(() => !!window.__tamselStores?.language));
    await browser.executeAsync((done) => {
      window.__tamselStores.language().setLanguage('zh-CN').then(() => done());
    });
    assert.equal(await browser.execute(() => document.documentElement.lang), 'zh-CN');

    await browser.switchToWindow(main);
    await until('the main window in Chinese', () =>
      browser.execute(() => document.documentElement.lang === 'zh-CN' && document.querySelector('[data-empty-state]')?.textContent?.includes('还没有打开任何内容')),
    );
    assert.equal(await browser.execute(() => window.__tamselStores.language().language), 'zh-CN');
    assert.deepEqual(await call(browser, 'get_language', {}), { ok: true, value: 'zh-CN' });
    await screenshot(browser, 'session-main-in-chinese');

    // Back to English from the settings window, which is then closed: the later steps read
    // the English texts.
    await browser.switchToWindow(settings);
    await browser.executeAsync((done) => {
      window.__tamselStores.language().setLanguage('en').then(() => done());
    });
    await browser.closeWindow();
    await browser.switchToWindow(main);
    await until('the main window in English again', () =>
      browser.execute(() => document.documentElement.lang === 'en' && document.querySelector('[data-empty-state]')?.textContent?.includes('Nothing open yet')),
    );
  });

  // The new note's title field takes the focus with its text selected, so that typing
  // replaces it.
  test('Ctrl+N puts the focus on the new note\'s title, its text selected', async () => {
    await browser.keys(['Control', 'n']);
    await until('notes/Untitled.md', () => existsSync(notes('Untitled.md')));
    await noteShown('Untitled.md');
    const focus = await until(
      'the title focused',
      () =>
        browser.execute(() => {
          const field = document.querySelector('[data-note-title]');
          return document.activeElement === field ? { start: field.selectionStart, end: field.selectionEnd, value: field.value } : null;
        }),
      3000,
    );
    assert.deepEqual(focus, { start: 0, end: 'Untitled'.length, value: 'Untitled' });
  });

  test('Ctrl+N makes "Untitled", and the title typed with Enter names the file', async () => {
    await until('notes/Untitled.md', () => existsSync(notes('Untitled.md')));
    await noteShown('Untitled.md');
    assert.ok((await tabKeys()).includes('vault:Untitled.md'));
    assert.equal(await browser.execute(() => document.querySelector('[data-note-title]').value), 'Untitled');
    // Into the title field and over its text, as a hand would while the focus does not
    // come by itself; first the empty note's editor takes the caret once it has loaded.
    await until('the editor loaded', () => browser.execute(() => !!document.querySelector('.ProseMirror')));
    await sleep(500);
    await (await browser.$('[data-note-title]')).click();
    await browser.keys(['Control', 'a']);
    await type('Plan for May');
    assert.equal(await browser.execute(() => document.querySelector('[data-note-title]').value), 'Plan for May');
    await browser.keys(['Enter']);
    await until('notes/Plan for May.md', () => existsSync(notes('Plan for May.md')));
    assert.ok(!existsSync(notes('Untitled.md')), 'the note was renamed, not copied');
    await noteShown('Plan for May.md');
    await until('its tab renamed', async () => {
      const keys = await tabKeys();
      return keys.includes('vault:Plan for May.md') && !keys.includes('vault:Untitled.md');
    });
  });

  test('keys typed right after Ctrl+N, before the title has the focus, go into the title', async () => {
    const open = readFileSync(notes('Plan for May.md'), 'utf8');
    // The caret in the open note first: keys that missed the new title would land there.
    await until('the editor loaded', () => browser.execute(() => !!document.querySelector('.ProseMirror')));
    await (await browser.$('.ProseMirror')).click();
    await browser.keys(['Control', 'n']);
    await type('Quick idea');
    await noteShown('Untitled.md');
    // The earlier note's view stays in the page, hidden, with its own title.
    const title = () =>
      browser.execute(() => {
        const field = document.querySelector('[data-note-view="vault:Untitled.md"] [data-note-title]');
        return { focused: document.activeElement === field, value: field?.value, caret: field?.selectionStart };
      });
    await until('the title focused', async () => (await title()).focused);
    await until('the last key in the title', async () => (await title()).value.length >= 'Quick idea'.length, 3000).catch(() => {});
    assert.deepEqual(await title(), { focused: true, value: 'Quick idea', caret: 'Quick idea'.length });
    await browser.keys(['Enter']);
    await until('notes/Quick idea.md', () => existsSync(notes('Quick idea.md')));
    assert.equal(readFileSync(notes('Plan for May.md'), 'utf8'), open);
  });

  test('three tabs and a split come back after a restart', async () => {
    // Close the tabs open so far, so the three notes opened next are the tabs.
    await browser.execute(() => {
      for (const button of document.querySelectorAll('[data-tab-key] button[aria-label^="Close "]')) button.click();
    });
    await until('no tab', async () => (await tabKeys()).length === 0);
    await (await row('Alpha.md')).click();
    await noteShown('Alpha.md');
    await (await row('Beta.md')).click();
    await noteShown('Beta.md');
    await (await row('Gamma.md')).click({ button: 'right' });
    await chooseMenuItem('Open to the side');
    await until('the split', async () => (await paneKeys()).length === 2);
    const before = await panes();
    assert.deepEqual(before.tabs, [
      { kind: 'vault', rel: 'Alpha.md' },
      { kind: 'vault', rel: 'Beta.md' },
      { kind: 'vault', rel: 'Gamma.md' },
    ]);
    assert.deepEqual(before.split, [
      { kind: 'vault', rel: 'Beta.md' },
      { kind: 'vault', rel: 'Gamma.md' },
    ]);
    assert.deepEqual(await paneKeys(), ['vault:Beta.md', 'vault:Gamma.md']);
    await sleep(600); // the notes' fade-in, and the session written 250 ms after the change
    console.log(`screenshot: ${await screenshot(browser, 'session-split-layout')}`);

    await restart();
    await until('the panes restored', async () => (await paneKeys()).length === 2);
    const after = await panes();
    assert.deepEqual(after.tabs, before.tabs);
    assert.deepEqual(after.split, before.split);
    assert.deepEqual(after.view, before.view);
    assert.deepEqual(await paneKeys(), ['vault:Beta.md', 'vault:Gamma.md']);
    assert.deepEqual(await tabKeys(), ['vault:Alpha.md', 'vault:Beta.md', 'vault:Gamma.md']);
  });

  test('both panes of the split show their notes', async () => {
    const drawn = () =>
      browser.execute(() =>
        [...document.querySelectorAll('[data-pane]:not([hidden])')].map((pane) => ({
          pane: pane.getAttribute('data-pane'),
          drawn: (pane.querySelector('[data-note-view]')?.getClientRects().length ?? 0) > 0,
        })),
      );
    // The note view's code arrives on its own after a restart.
    await until('both panes drawn', async () => (await drawn()).every((pane) => pane.drawn)).catch(() => {});
    const bodies = await drawn();
    assert.deepEqual(bodies, [
      { pane: 'vault:Beta.md', drawn: true },
      { pane: 'vault:Gamma.md', drawn: true },
    ]);
  });

  test('a note being opened when the program died stays closed at the next start, with the warning', async () => {
    const openingFile = join(home.appFolder, 'opening.json');
    const root = await browser.execute(() => window.__tamselStores.vault().root);
    const key = `${root}\nvault:Alpha.md`;
    const opening = () => {
      try {
        return JSON.parse(readFileSync(openingFile, 'utf8'));
      } catch {
        return [];
      }
    };
    // The restored tabs have been read, shown and released; the list is empty again.
    await until('no note being opened', () => !existsSync(openingFile));

    // A note opened from the tree is in the back end's list from before its first render
    // until a moment after it.
    await (await row('Delta.md')).click();
    await until('Delta in the list on disk', () => opening().includes(`${root}\nvault:Delta.md`), 5000);
    await noteShown('Delta.md');
    await until('Delta released', () => !existsSync(openingFile), 5000);

    // Every tab's view stays mounted, so Alpha was opened at this start with the restored
    // tabs: the program now dies with the list as it stood then, and nothing ends it
    // normally (which would remove the list).
    assert.deepEqual(await call(browser, 'set_opening_notes', { keys: [key] }), { ok: true, value: null });
    for (const pid of processesOf(tamselBin)) process.kill(pid, 'SIGKILL');
    await until('the program gone', () => processesOf(tamselBin).length === 0);
    assert.deepEqual(opening(), [key], 'the list outlives the program');

    // The driver's session died with the program; a new driver starts it again.
    await browser.deleteSession().catch(() => {});
    program.driver.stop();
    program.driver = await startDriver(home.env, 'session-after-crash');
    browser = await startSession(program.driver);
    program.browser = browser;
    await untilTree();

    const warning = await until('the left-closed warning', async () => (await toasts()).find((t) => t.title.includes('was left closed')));
    assert.equal(warning.title, '“Alpha” was left closed');
    assert.equal(warning.description, "Tamsel quit while opening it last time, so it wasn't reopened. Open it again when you're ready.");
    const restored = await panes();
    assert.ok(!restored.tabs.some((tab) => tab.rel === 'Alpha.md'), JSON.stringify(restored.tabs));
    assert.ok(['Beta.md', 'Gamma.md'].every((rel) => restored.tabs.some((tab) => tab.rel === rel)), 'the other tabs came back');
    assert.equal(restored.split?.length, 2, 'the split came back');
    await until('the crashed note out of the list', () => !opening().includes(key));
    await screenshot(browser, 'session-left-closed');

    // Opened again by hand, the note shows as any other.
    await (await row('Alpha.md')).click();
    await noteShown('Alpha.md');
  });

  test('renaming the folder of the shown note keeps it shown under the new path', async () => {
    await (await row('Projects')).click();
    await (await row('Projects/Inside.md')).click();
    await noteShown('Projects/Inside.md');
    await until('its pane', async () => (await paneKeys()).includes('vault:Projects/Inside.md'));

    await (await row('Projects')).click({ button: 'right' });
    await chooseMenuItem('Rename');
    const field = await browser.$('[role="tree"] input[data-rename]');
    await field.waitForExist({ timeout: 5000 });
    assert.equal(await field.getValue(), 'Projects');
    // The capital with an explicit Shift (pressed, then released by the second call): sent
    // as "P" alone it came through in lower case here.
    await browser.keys(['Shift', 'p']);
    await browser.keys(['Shift']);
    await browser.keys([...'lans']);
    assert.equal(await field.getValue(), 'Plans');
    await browser.keys(['Enter']);
    await until('the folder renamed on disk', () => existsSync(notes('Plans', 'Inside.md')));
    assert.ok(!existsSync(notes('Projects')));

    await noteShown('Plans/Inside.md');
    await until('the tab and the pane follow', async () => {
      const tabs = await tabKeys();
      const shown = await paneKeys();
      return tabs.includes('vault:Plans/Inside.md') && !tabs.includes('vault:Projects/Inside.md') && shown.includes('vault:Plans/Inside.md') && !shown.includes('vault:Projects/Inside.md');
    });
    const path = await browser.execute(() => document.querySelector('[data-pane-header="vault:Plans/Inside.md"] [data-path-line]')?.textContent);
    assert.equal(path, 'Plans/Inside');
    const title = await browser.execute(
      () => document.querySelector('[data-pane-header="vault:Plans/Inside.md"]')?.closest('[data-pane]')?.querySelector('[data-note-title]')?.value,
    );
    assert.equal(title, 'Inside');
  });
});
