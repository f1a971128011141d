// The import dialog and the unreferenced-images dialog in the real program, on one start:
// the dialog lists an Obsidian vault named by the private home's obsidian.json and a Logseq
// graph named in its graphs folder, ignores Escape while an import runs, says where the notes
// went in a toast whose "Show" opens that folder in the library view, and opens again from
// the settings window's Vault › Import. The cleanup moves an old unreferenced image to the
// private Trash on the second click only, and leaves a referenced and a young image alone.
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { call, existsSync, join, mkdirSync, readFileSync, screenshot, sleep, startProgram, until, writeFileSync } from './harness.mjs';

// Enough notes that the import is still running when the test looks at the dialog.
const bulkNotes = 1500;

function writeTree(folder, files) {
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(join(folder, rel, '..'), { recursive: true });
    writeFileSync(join(folder, rel), text);
  }
}

describe('the import and unreferenced-images dialogs', () => {
  let program;
  let browser;
  let obsidian;
  let logseq;

  const text = (selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
  const dialogOpen = (selector) => browser.execute((s) => !!document.querySelector(s), selector);
  // Without a query the palette lists its commands and nothing moves them (typed text would
  // bring note hits in above them a moment later).
  const runCommand = async (label, id) => {
    await browser.keys(['Control', 'k']);
    await until('the palette field', () => browser.execute(() => document.activeElement?.hasAttribute('data-palette-field') ?? false));
    const row = await browser.$(`[data-palette-row="${id}"]`);
    await row.waitForExist();
    assert.equal(await browser.execute((id) => document.querySelector(`[data-palette-row="${id}"]`).textContent, id), label);
    await row.click();
  };
  // Screenshots wait for the dialog to have faded in.
  const settled = () =>
    until('the dialog faded in', () =>
      browser.execute(() => {
        const panel = document.querySelector('[role="dialog"]');
        return !!panel && getComputedStyle(panel).opacity === '1' && getComputedStyle(panel.parentElement).opacity === '1';
      }),
    );
  const toastWith = (start) =>
    until(`a toast "${start}"`, () =>
      browser.execute(
        (start) => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).find((t) => t.includes(start)) ?? null,
        start,
      ),
    );

  before(async () => {
    program = await startProgram('importdialogs', {
      vaultName: 'Notes',
      notes: { 'a.md': '# A\n\n![kept](.tamsel/assets/kept.png)\n' },
      waitForRel: 'a.md',
    });
    ({ browser } = program);
    const { home, base } = program.home;

    obsidian = join(base, 'Obsidian Vault');
    const bulk = {};
    for (let i = 0; i < bulkNotes; i += 1) bulk[`Archive/n${String(i).padStart(4, '0')}.md`] = `# Note ${i}\n\nSee [[Ideas]].\n`;
    writeTree(obsidian, {
      'Welcome.md': '# Welcome\n\nStart with [[Ideas]]; [[Nowhere]] was never written.\n',
      'Ideas.md': '# Ideas\n',
      '.obsidian/app.json': '{}',
      ...bulk,
    });
    writeTree(join(home, '.config/obsidian'), {
      'obsidian.json': JSON.stringify({ vaults: { f1e2d3: { path: obsidian, ts: 1, open: true } } }),
    });

    logseq = join(base, 'Journal');
    writeTree(logseq, { 'journals/2024_01_31.md': '- a day\n', 'pages/Area___Topic.md': '- topic\n', 'logseq/config.edn': '{}' });
    writeTree(join(home, '.logseq/graphs'), { [`logseq_local_${logseq.split('/').join('++')}.transit`]: '' });
  });

  after(() => program?.stop());

  test('the dialog lists what it finds, keeps open while importing, and "Show" opens the new folder', async () => {
    await runCommand('Import from another app…', 'import');
    await until('the two libraries', () => browser.execute(() => document.querySelectorAll('[data-import-source]').length === 2)).catch(
      async (error) => {
        await screenshot(browser, 'import-dialog-failed');
        const shown = await browser.execute(() => document.querySelector('[data-import-dialog]')?.textContent ?? 'no dialog');
        throw new Error(`${error.message}: ${shown}`);
      },
    );
    const rows = await browser.execute(() =>
      [...document.querySelectorAll('[data-import-source]')].map((row) => ({
        path: row.getAttribute('data-import-source'),
        text: row.textContent,
        tooltip: row.querySelector('[title]')?.getAttribute('title'),
      })),
    );
    assert.deepEqual(
      rows.map((r) => r.path),
      [obsidian, logseq],
    );
    assert.equal(rows[0].text, `Obsidian VaultObsidian · ${bulkNotes + 2} notes${obsidian}Import`);
    assert.equal(rows[1].text, `JournalLogseq · 2 notes${logseq}Import`);
    assert.equal(rows[0].tooltip, obsidian);
    assert.equal(await text('[data-import-dialog] footer'), 'Typora, or any folder of Markdown filesChoose a folder…');
    await settled();
    await screenshot(browser, 'import-dialog');

    // While the import runs: "Importing…" on its row only, every button disabled, and
    // Escape pressed inside the dialog leaves it open.
    await browser.$(`[data-import-source="${cssValue(obsidian)}"] [data-import-run]`).click();
    const during = await browser.execute(() => {
      const panel = document.querySelector('[role="dialog"]');
      panel.focus();
      return {
        running: document.querySelector('[data-import-dialog]')?.hasAttribute('data-running'),
        labels: [...document.querySelectorAll('[data-import-run]')].map((b) => `${b.textContent}:${b.disabled}`),
        folder: `${document.querySelector('[data-import-folder]').textContent}:${document.querySelector('[data-import-folder]').disabled}`,
      };
    });
    assert.deepEqual(during, { running: true, labels: ['Importing…:true', 'Import:true'], folder: 'Choose a folder…:true' });
    await browser.keys(['Escape']);
    const afterEscape = await browser.execute(() => ({
      open: !!document.querySelector('[data-import-dialog]'),
      running: !!document.querySelector('[data-import-dialog][data-running]'),
    }));
    assert.deepEqual(afterEscape, { open: true, running: true }, 'Escape was pressed while the import still ran');
    await screenshot(browser, 'import-dialog-running');

    const toast = await toastWith('Imported');
    assert.match(toast, new RegExp(`^Imported ${bulkNotes + 2} notes into “Obsidian Vault”1 links point to notes that were not imported and are left as written\\.Show`));
    await until('the dialog closed', async () => !(await dialogOpen('[data-import-dialog]')));
    const welcome = readFileSync(join(program.vault, 'notes/Obsidian Vault/Welcome.md'), 'utf8');
    assert.match(welcome, /\[Ideas\]\(/, 'the link to an imported note is rewritten');
    assert.match(welcome, /\[\[Nowhere\]\]/, 'the link to a missing note is left as written');
    assert.ok(existsSync(join(program.vault, `notes/Obsidian Vault/Archive/n${String(bulkNotes - 1).padStart(4, '0')}.md`)));
    assert.ok(!existsSync(join(program.vault, 'notes/Obsidian Vault/.obsidian')));
    await screenshot(browser, 'import-toast');

    await browser.execute(() => {
      const toast = [...document.querySelectorAll('[data-sonner-toast]')].find((t) => t.textContent.startsWith('Imported'));
      [...toast.querySelectorAll('button')].find((b) => b.textContent === 'Show').click();
    });
    await until('the library at the imported folder', () =>
      browser.execute(() => !!document.querySelector('[data-view="library"] [data-crumb="Obsidian Vault"][aria-current="page"]')),
    );
    await until('the folder in the tree', () =>
      browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Obsidian Vault"]')),
    );
  });

  test('the settings window\'s Vault › Import opens the dialog in the main window', async () => {
    const main = await browser.getWindowHandle();
    await call(browser, 'open_settings_window', {});
    const settings = await until('the settings window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(settings);
    try {
      await until('the settings page', () => browser.execute(() => !!document.querySelector('[data-section="vault"]')));
      await browser.$('[data-section="vault"]').click();
      const button = await browser.$('[data-settings-import]');
      await until('the Import… button shown', async () => (await button.isDisplayed()) && (await button.getText()) === 'Import…');
      assert.equal(await button.isEnabled(), true);
      assert.equal(
        await text('[data-group="Import"] [data-setting-row]'),
        'Import from another app…Copy notes in from Obsidian, Logseq, iA Writer or any folder of Markdown files. The originals are not changed.Import…',
      );
      await screenshot(browser, 'import-settings-vault');
      await button.click();
    } finally {
      await browser.switchToWindow(main);
    }
    await until('the import dialog', () => dialogOpen('[data-import-dialog]'));
    // Every opening looks again.
    await until('the libraries listed again', () => browser.execute(() => document.querySelectorAll('[data-import-source]').length === 2));
    await until('the focus in the dialog', () => browser.execute(() => !!document.activeElement?.closest('[role="dialog"]')));
    await browser.keys(['Escape']);
    await until('the dialog closed by Escape', async () => !(await dialogOpen('[data-import-dialog]')));
  });

  test('the cleanup moves an old unreferenced image to the Trash on the second click only', async () => {
    const assets = join(program.vault, '.tamsel/assets');
    mkdirSync(assets, { recursive: true });
    const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
    writeFileSync(join(assets, 'kept.png'), png);
    writeFileSync(join(assets, 'old.png'), Buffer.concat([png, Buffer.alloc(2048)]));
    const born = (name) => statSync(join(assets, name)).birthtimeMs;
    await until('a moment after the old image was made', () => Date.now() - born('old.png') > 300);
    writeFileSync(join(assets, 'young.png'), png);
    // An image's age counts from its creation, which no file time set back changes: the
    // program's clock is stopped ten minutes after a moment between the two creations.
    const [old, young] = [born('old.png'), born('young.png')];
    assert.ok(young - old > 200, `the images were made ${young - old} ms apart`);
    const stopped = await call(browser, 'e2e_stop_clock', { ms: Math.round(old + 600_000 + (young - old) / 2) });
    assert.ok(stopped.ok, JSON.stringify(stopped));

    await runCommand('Clean up images', 'cleanup-assets');
    await until('the list', () => browser.execute(() => document.querySelectorAll('[data-asset]').length > 0));
    const listed = await browser.execute(() => [...document.querySelectorAll('[data-asset]')].map((row) => row.textContent));
    assert.deepEqual(listed, ['old.png2.0 KB']);
    assert.equal(await text('[data-assets-summary]'), '1 · 2.0 KB');
    assert.equal(await text('[data-unused-assets-dialog] footer'), 'Images move to the Trash and stay recoverable.Clean up images');
    await settled();
    await screenshot(browser, 'assets-dialog');

    // A first click asks; leaving the button takes it back; nothing has moved.
    const cleanup = () => browser.$('[data-assets-cleanup]');
    await (await cleanup()).click();
    await until('the confirmation', async () => (await (await cleanup()).getText()) === 'Confirm cleanup');
    await screenshot(browser, 'assets-dialog-confirm');
    await browser.$('[data-unused-assets-dialog] h2').click();
    await until('the confirmation taken back', async () => (await (await cleanup()).getText()) === 'Clean up images');
    await sleep(300);
    assert.ok(existsSync(join(assets, 'old.png')), 'one click moves nothing');

    await (await cleanup()).click();
    await until('the confirmation', async () => (await (await cleanup()).getText()) === 'Confirm cleanup');
    await (await cleanup()).click();
    assert.match(await toastWith('Moved'), /^Moved 1 images to the Trash/);
    await until('the empty text', async () => (await text('[data-assets-empty]')) === 'Nothing to clean up — every asset is referenced by a note.');
    assert.equal(await dialogOpen('[data-unused-assets-dialog] footer'), false);
    await screenshot(browser, 'assets-dialog-done');

    const trash = join(program.home.env.XDG_DATA_HOME, 'Trash');
    assert.ok(!existsSync(join(assets, 'old.png')));
    assert.ok(existsSync(join(trash, 'files/old.png')), 'the image is in the Trash');
    assert.ok(existsSync(join(trash, 'info/old.png.trashinfo')), 'and can be put back');
    assert.ok(existsSync(join(assets, 'kept.png')) && existsSync(join(assets, 'young.png')));
  });
});

// The path as a CSS attribute value (the test's own paths hold no quote or backslash).
function cssValue(path) {
  assert.ok(!/["\\]/.test(path));
  return path;
}
