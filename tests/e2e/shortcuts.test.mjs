// The main window's keyboard shortcuts in the real program, pressed as keys with the caret in
// a note's text, where the editor sees every key first: back and forward, the sidebar, focus
// mode, the theme, smaller and actual text size, today's note, closing the tab, moving a
// block up and down, the panes of a split view, and the settings window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startProgram, until } from './harness.mjs';

describe('the keyboard shortcuts', () => {
  let program;
  let browser;

  before(async () => {
    program = await startProgram('shortcuts', {
      vaultName: 'Keys Vault',
      notes: {
        'Alpha.md': '# Alpha\n\nfirst paragraph\n\nsecond paragraph\n',
        'Beta.md': '# Beta\n\nbeta text\n',
      },
      waitForRel: 'Beta.md',
    });
    ({ browser } = program);
  });

  after(() => program?.stop());

  const shown = () => browser.execute(() => window.__tamselStores.vault().view?.note?.rel ?? window.__tamselStores.vault().view?.type ?? null);
  const ui = (key) => browser.execute((k) => window.__tamselStores.ui()[k], key);
  async function open(rel, marker) {
    await browser.$(`[role="tree"] [data-rel="${rel}"]`).click();
    await until(`${rel} shown`, () =>
      browser.execute((r, m) => (document.querySelector(`[data-note-view="vault:${r}"] .prose-note`)?.textContent ?? '').includes(m), rel, marker),
    );
  }
  /** Puts the caret at the end of the paragraph holding `text`. */
  async function caretIn(rel, text) {
    await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`).click();
    await browser.keys(['End']);
  }

  test('with the caret in a note: back, forward, sidebar, focus mode, theme, text size', async () => {
    await open('Alpha.md', 'first paragraph');
    await open('Beta.md', 'beta text');
    await caretIn('Beta.md', 'beta text');

    await browser.keys(['Control', '[']);
    await until('back to Alpha', async () => (await shown()) === 'Alpha.md');
    await caretIn('Alpha.md', 'first');
    await browser.keys(['Control', ']']);
    await until('forward to Beta', async () => (await shown()) === 'Beta.md');

    await caretIn('Beta.md', 'beta text');
    await browser.keys(['Control', '\\']);
    await until('the sidebar hidden', async () => (await ui('sidebarHidden')) === true);
    await browser.keys(['Control', '\\']);
    await until('the sidebar back', async () => (await ui('sidebarHidden')) === false);

    await browser.keys(['Control', 'Shift', 'f']);
    await until('focus mode', async () => (await ui('focusMode')) === true);
    await browser.keys(['Control', 'Shift', 'f']);
    await until('focus mode left', async () => (await ui('focusMode')) === false);

    const theme = await browser.execute(() => window.__tamselStores.vault().theme);
    await browser.keys(['Control', 'Shift', 'd']);
    await until('another theme', () => browser.execute((t) => window.__tamselStores.vault().theme !== t, theme));

    await browser.keys(['Control', '-']);
    await until('smaller text', () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('90%'))));
    await browser.keys(['Control', '0']);
    await until('actual text size', () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('100%'))));
    // Nothing of it was typed into the note.
    assert.equal(readFileSync(join(program.vault, 'notes', 'Beta.md'), 'utf8'), '# Beta\n\nbeta text\n');
  });

  test('Alt+Up and Alt+Down move the block with the caret, and the note is saved so', async () => {
    await open('Alpha.md', 'first paragraph');
    await caretIn('Alpha.md', 'second paragraph');
    await browser.keys(['Alt', 'ArrowUp']);
    const path = join(program.vault, 'notes', 'Alpha.md');
    await until('moved up on disk', () => readFileSync(path, 'utf8') === '# Alpha\n\nsecond paragraph\n\nfirst paragraph\n', 15000);
    await browser.keys(['Alt', 'ArrowDown']);
    await until('moved back down on disk', () => readFileSync(path, 'utf8') === '# Alpha\n\nfirst paragraph\n\nsecond paragraph\n', 15000);
  });

  test('panes: Ctrl+1, Ctrl+2 and Ctrl+. move between the panes of a split', async () => {
    await caretIn('Alpha.md', 'first');
    await browser.keys(['Control', 'Shift', '\\']);
    await until('the palette in aside mode', () => browser.execute(() => document.querySelector('[data-palette]')?.getAttribute('data-aside') === 'true'));
    for (const ch of 'beta') await browser.keys([ch]);
    await until('the Beta hit', () => browser.execute(() => !!document.querySelector('[data-palette-row="note-Beta.md"]')));
    await browser.keys(['Enter']);
    await until('two panes', () => browser.execute(() => window.__tamselStores.tabs().split?.panes.length === 2));
    const panes = await browser.execute(() => window.__tamselStores.tabs().split.panes.map((p) => p.rel));
    assert.deepEqual(panes, ['Alpha.md', 'Beta.md']);
    await browser.keys(['Control', '1']);
    await until('the first pane', async () => (await shown()) === 'Alpha.md');
    await browser.keys(['Control', '2']);
    await until('the second pane', async () => (await shown()) === 'Beta.md');
    await browser.keys(['Control', '.']);
    await until('the next pane, round to the first', async () => (await shown()) === 'Alpha.md');
  });

  test('Ctrl+J shows today\'s note, Ctrl+W closes the shown tab, Ctrl+, opens the settings window', async () => {
    await caretIn('Alpha.md', 'first');
    await browser.keys(['Control', 'j']);
    const daily = await until("today's note", async () => {
      const rel = await shown();
      return typeof rel === 'string' && /\d{4}-\d{2}-\d{2}/.test(rel) ? rel : null;
    });
    await browser.keys(['Control', 'w']);
    await until('its tab closed', async () => (await shown()) !== daily);

    const before = (await browser.getWindowHandles()).length;
    await browser.keys(['Control', ',']);
    await until('the settings window', async () => (await browser.getWindowHandles()).length > before, 20000);
  });
});
