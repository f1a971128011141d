// Find, history and templates of the note view in the real program, on one program start:
// Ctrl+F finds "the" twice in "The theme" and once with "Match case"; a history restore of an
// edited, unsaved note saves the edit as a snapshot first, then shows the restored text, which
// is on disk; a restore whose snapshot is gone says why and writes nothing; a restored empty
// snapshot empties the editor, so the next edit does not bring the old text back; a note with front
// matter saved as a template and a note made from it hold that text. Screenshots of the find
// bar and the history dialog are saved.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

const templateNote = '---\ntags: [meeting]\n---\n# Agenda\n\nPoints to cover\n';
const oldVersion = '# Restore\n\nold version line\n';
// Snapshots of the last minutes: older ones may be pruned as new ones are taken.
const recent = String(Date.now() - 120_000);
const gone = String(Date.now() - 60_000);
const empty = String(Date.now() - 90_000);

describe('find, history and templates', () => {
  let program;
  let browser;
  const notes = (rel) => join(program.vault, 'notes', rel);
  const disk = (rel) => readFileSync(notes(rel), 'utf8');
  const historyFolder = (rel) => join(program.vault, '.tamsel', 'history', rel);
  const snapshots = (rel) =>
    existsSync(historyFolder(rel))
      ? readdirSync(historyFolder(rel))
          .filter((name) => /^\d+$/.test(name))
          .sort((a, b) => Number(a) - Number(b))
      : [];
  const view = (rel) => `[data-note-view="vault:${rel}"]`;
  const text = (selector) => browser.execute((sel) => document.querySelector(sel)?.textContent ?? null, selector);
  const toastTexts = () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent ?? ''));

  async function openNote(rel, marker) {
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await until(`the note ${rel}`, async () => ((await text(`${view(rel)} .prose-note`)) ?? '').includes(marker));
  }

  async function clickIn(rel, blockText) {
    const block = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//*[self::p or self::h1][contains(., "${blockText}")]`);
    await block.click();
    await browser.keys(['End']);
  }

  async function runPaletteRow(id, query) {
    await browser.execute(() => window.__tamselStores.ui().setPaletteOpen(true));
    const field = await browser.$('[data-palette-field]');
    await field.waitForExist({ timeout: 10000 });
    await field.setValue(query);
    const row = await browser.$(`[data-palette-row="${id}"]`);
    await row.waitForExist({ timeout: 10000 });
    // Note hits for the query may arrive and push the rows down between finding the row and a
    // pointer click at its place: the row is clicked where it is at that moment.
    await browser.execute((id) => document.querySelector(`[data-palette-row="${id}"]`).click(), id);
  }

  // The dialog scales and rises in: a pointer click lands where a control is at that moment,
  // and the control moving out from under the pointer afterwards counts as the pointer leaving
  // it (which disarms a restore). Clicks wait for the panel to stand still.
  async function openHistory(timestamp) {
    await (await browser.$('[data-history-button]')).click();
    const entry = await browser.$(`[data-history-entry="${timestamp}"]`);
    await entry.waitForExist({ timeout: 10000 }).catch(async (failure) => {
      await screenshot(browser, 'findhistory-history-failed');
      const state = await browser.execute(() => ({ dialog: document.querySelector('[data-history-dialog]')?.textContent ?? null, button: !!document.querySelector('[data-history-button]') }));
      throw new Error(`${failure.message}: ${JSON.stringify(state)}`);
    });
    await until('the dialog standing still', () =>
      browser.execute(() => {
        const panel = document.querySelector('[role="dialog"]');
        if (!panel || !panel.parentElement) return false;
        const still = (element) => {
          const style = getComputedStyle(element);
          return style.opacity === '1' && (style.transform === 'none' || style.transform === 'matrix(1, 0, 0, 1, 0, 0)');
        };
        return still(panel) && still(panel.parentElement);
      }),
    );
    await entry.click();
  }

  before(async () => {
    program = await startProgram('findhistory', {
      vaultName: 'Find Vault',
      notes: {
        'Find.md': '# Find\n\nThe theme\n',
        'Restore.md': '# Restore\n\nfirst version\n',
        'Agenda.md': templateNote,
        'Outline.md': `# Top\n\n## Second\n\n${'text\n\n'.repeat(30)}#### Fourth\n\n### Third\n\n${'more\n\n'.repeat(30)}`,
      },
      waitForRel: 'Find.md',
    });
    browser = program.browser;
  });

  after(() => program?.stop());

  test('Ctrl+F finds "the" in "The theme": 1 of 2, and 1 of 1 with Match case', async () => {
    await openNote('Find.md', 'The theme');
    await clickIn('Find.md', 'The theme');
    await browser.keys(['Control', 'f']);
    await browser.keys(['Control']);
    const input = await browser.$('[data-find-input]');
    await input.waitForExist({ timeout: 10000 });
    await until('the input focused', () => browser.execute(() => document.activeElement?.hasAttribute('data-find-input') ?? false));
    await browser.keys(['t', 'h', 'e']);
    await until('two matches', async () => (await text('[data-find-position]')) === '1 of 2');
    assert.equal(await browser.execute((sel) => document.querySelectorAll(`${sel} .find-match`).length, view('Find.md')), 2);
    await sleep(300);
    await screenshot(browser, 'findhistory-find-bar');
    await (await browser.$('[data-find-bar] button[aria-label="Match case"]')).click();
    await until('one match with the case', async () => (await text('[data-find-position]')) === '1 of 1');
    await browser.keys(['Escape']);
    await until('the bar closed', async () => (await text('[data-find-bar]')) === null);
    assert.equal(await browser.execute((sel) => document.querySelectorAll(`${sel} .find-match`).length, view('Find.md')), 0);
    assert.equal(disk('Find.md'), '# Find\n\nThe theme\n');
  });

  test('the outline rail has a tick for each H1–H3 and names the hovered one', async () => {
    await openNote('Outline.md', 'Third');
    await until('three ticks', () => browser.execute(() => document.querySelectorAll('[data-outline-rail] [data-outline-tick]').length === 3));
    const ticks = await browser.execute(() => [...document.querySelectorAll('[data-outline-tick]')].map((t) => t.getAttribute('aria-label')));
    assert.deepEqual(ticks, ['Jump to Top', 'Jump to Second', 'Jump to Third']);
    await (await browser.$('[data-outline-tick="1:2:Second"]')).moveTo();
    await until('the card', async () => ((await text('[data-outline-card]')) ?? '').includes('Second'));
    await screenshot(browser, 'findhistory-outline');
    await (await browser.$('[data-outline-tick="2:3:Third"]')).click();
    await until('the third heading active', () =>
      browser.execute(() => document.querySelector('[data-outline-tick="2:3:Third"]')?.getAttribute('data-active') === 'true'),
    );
  });

  test('restoring a snapshot of an edited note keeps the edit as a snapshot and shows the restored text', async () => {
    mkdirSync(historyFolder('Restore.md'), { recursive: true });
    writeFileSync(join(historyFolder('Restore.md'), recent), oldVersion);
    await openNote('Restore.md', 'first version');
    await clickIn('Restore.md', 'first version');
    await browser.keys(' edited');
    // At once, before the timed save: the restore must write the edit itself.
    await openHistory(recent);
    await until('the diff', async () => ((await text('[data-history-diff]')) ?? '').includes('− old version line'));
    await screenshot(browser, 'findhistory-history');
    const restore = await browser.$('[data-history-restore]');
    assert.equal(await text('[data-history-restore]'), 'Restore');
    await restore.click();
    assert.equal(await text('[data-history-restore]'), 'Confirm restore');
    await restore.click();
    await until('the dialog closed', async () => (await text('[data-history-dialog]')) === null);
    await until('the restored text in the editor', async () => ((await text(`${view('Restore.md')} .prose-note`)) ?? '').includes('old version line'));
    assert.equal(disk('Restore.md'), oldVersion);
    const kept = snapshots('Restore.md').map((name) => readFileSync(join(historyFolder('Restore.md'), name), 'utf8'));
    assert.ok(kept.some((t) => t.includes('first version edited')), JSON.stringify(kept));
    assert.ok(!((await text(`${view('Restore.md')} .prose-note`)) ?? '').includes('edited'));
  });

  test('a restore whose snapshot went away shows why and leaves the note alone', async () => {
    writeFileSync(join(historyFolder('Restore.md'), gone), '# Restore\n\nnever restored\n');
    await openHistory(gone);
    rmSync(join(historyFolder('Restore.md'), gone));
    const restore = await browser.$('[data-history-restore]');
    // A toast of the restore before may still be showing: wait for one this restore adds.
    const earlier = new Set(await toastTexts());
    await restore.click();
    await until('the restore armed', async () => (await text('[data-history-restore]')) === 'Confirm restore');
    await restore.click();
    await until('an error toast', async () => (await toastTexts()).some((t) => t.length > 0 && !earlier.has(t)));
    await until('disarmed again', async () => (await text('[data-history-restore]')) === 'Restore');
    assert.equal(await restore.isEnabled(), true);
    assert.notEqual(await text('[data-history-dialog]'), null, 'the dialog stays open');
    assert.equal(disk('Restore.md'), oldVersion);
    await browser.keys(['Escape']);
    await until('the dialog closed', async () => (await text('[data-history-dialog]')) === null);
  });

  test('restoring an empty snapshot empties the editor, and the next edit starts from nothing', async () => {
    writeFileSync(join(historyFolder('Restore.md'), empty), '');
    await openHistory(empty);
    const restore = await browser.$('[data-history-restore]');
    await restore.click();
    await until('the restore armed', async () => (await text('[data-history-restore]')) === 'Confirm restore');
    await restore.click();
    await until('the dialog closed', async () => (await text('[data-history-dialog]')) === null).catch(async (failure) => {
      const button = await browser.execute(() => document.querySelector('[data-history-restore]')?.outerHTML ?? null);
      throw new Error(`${failure.message}: toasts ${JSON.stringify(await toastTexts())}, restore button ${button}, disk ${JSON.stringify(disk('Restore.md'))}`);
    });
    assert.equal(disk('Restore.md'), '');
    // The text the note holds, without the editor's own buttons.
    const written = () =>
      browser.execute((sel) => {
        const copy = document.querySelector(sel)?.cloneNode(true);
        copy?.querySelectorAll('.ProseMirror-widget').forEach((widget) => widget.remove());
        return copy?.textContent ?? null;
      }, `${view('Restore.md')} .prose-note`);
    await until('the editor emptied', async () => (await written()) === '');
    await (await browser.$(`${view('Restore.md')} .prose-note`)).click();
    await browser.keys('fresh');
    await until('the edit saved', () => disk('Restore.md').includes('fresh'));
    assert.ok(!disk('Restore.md').includes('old version line'), disk('Restore.md'));
  });

  test('a note saved as a template keeps its front matter, and a new note from it holds that text', async () => {
    await openNote('Agenda.md', 'Points to cover');
    await runPaletteRow('save-template', 'Save note as template');
    const name = await browser.$('[data-template-name]');
    await name.waitForExist({ timeout: 10000 });
    assert.equal(await name.getValue(), 'Agenda');
    await name.setValue('Meeting');
    await browser.keys(['Enter']);
    const file = join(program.vault, '.tamsel', 'templates', 'Meeting.md');
    await until('the template on disk', () => existsSync(file));
    assert.equal(readFileSync(file, 'utf8'), templateNote);
    await until('the dialog closed', async () => (await text('[data-save-template]')) === null);

    await runPaletteRow('template-Meeting', 'New from template');
    await until('the new note', () => existsSync(notes('Untitled.md')));
    await until('the template text in it', () => disk('Untitled.md') === templateNote);
    await until('the new note shown', async () => ((await text(`${view('Untitled.md')} .prose-note`)) ?? '').includes('Points to cover'));
  });
});
