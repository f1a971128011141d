// The note tree when things go wrong, in the real program on a real vault: an operation
// the back end refuses shows its message and leaves the tree as it was, a batch goes on
// past the entry that fails, and a vault folder that vanishes while the program runs
// leaves the tree standing, makes the next operation fail with the back end's message and
// gives the welcome screen at the next start.
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

const ctrl = '\uE009';

describe('the note tree on refusals and a vanished vault', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);

  before(async () => {
    program = await startProgram('treeerrors', {
      vaultName: 'Errors Vault',
      notes: { 'Alpha.md': '# Alpha\n', 'Beta.md': '# Beta\n', 'Gamma.md': '# Gamma\n', 'Delta.md': '# Delta\n', 'Other/Kept.md': '# Kept\n' },
      waitForRel: 'Alpha.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  const row = (rel) => browser.$(`[role="tree"] [data-rel="${rel}"]`);
  const rels = () => browser.execute(() => [...document.querySelectorAll('[role="tree"] [data-rel]')].map((e) => e.getAttribute('data-rel')));
  /** The toasts on screen as {type, text}. */
  const toasts = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-sonner-toast]')]
        .filter((t) => t.getAttribute('data-removed') !== 'true')
        .map((t) => ({ type: t.getAttribute('data-type'), text: t.textContent })),
    );
  const toastWith = (part) => until(`a toast with "${part}"`, async () => (await toasts()).find((t) => t.text.includes(part)) ?? null);
  const ctrlClick = async (rel) => {
    const target = await row(rel);
    await browser.actions([browser.action('key').down(ctrl).pause(10).pause(10).up(ctrl), browser.action('pointer').move({ origin: target }).down().up()]);
  };

  test('a move into a folder that vanished is refused with the message and the tree keeps the note', async () => {
    const before = await rels();
    // The folder goes behind the tree's back, and the move is asked for before the tree
    // could hear of it.
    const outcome = await browser.executeAsync((done) => {
      window.__TAMSEL_SHELL__
        .invoke('delete_entry', { rel: 'Other' })
        .then(() => window.__tamselStores.vault().moveEntry('Alpha.md', 'Other'))
        .then(
          () => done('settled'),
          (failure) => done(String(failure)),
        );
    });
    assert.equal(outcome, 'settled', 'the store reports the failure itself');
    const toast = await toastWith('Other');
    assert.equal(toast.type, 'error');
    assert.match(toast.text, /not found: Other/);
    assert.ok(existsSync(notes('Alpha.md')), 'the note stayed where it was');
    await sleep(600); // the toast's fade-in
    await screenshot(browser, 'treeerrors-refused-move');
    // The watcher's refresh drops the vanished folder; the note is still there.
    await until('the folder gone from the tree', async () => !(await rels()).includes('Other'));
    assert.deepEqual(await rels(), before.filter((rel) => rel !== 'Other' && !rel.startsWith('Other/')));
  });

  test('a batch of three selected notes goes on past the one that fails', async () => {
    await ctrlClick('Beta.md');
    await ctrlClick('Gamma.md');
    await ctrlClick('Delta.md');
    const selected = await browser.execute(() =>
      [...document.querySelectorAll('[role="tree"] [aria-selected="true"]')].map((e) => e.getAttribute('data-rel')).sort(),
    );
    assert.deepEqual(selected, ['Beta.md', 'Delta.md', 'Gamma.md']);
    // The middle one vanishes, then Delete is pressed on the focused row in the same turn,
    // so the selection still holds it.
    await browser.executeAsync((done) => {
      const focused = document.activeElement;
      window.__TAMSEL_SHELL__.invoke('delete_entry', { rel: 'Gamma.md' }).then(() => {
        focused.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true, cancelable: true }));
        done();
      });
    });
    const failed = await toastWith('Gamma.md');
    assert.equal(failed.type, 'error');
    assert.match(failed.text, /not found: Gamma\.md/);
    await toastWith('Moved 2 items to the Trash');
    assert.ok(!existsSync(notes('Beta.md')) && !existsSync(notes('Delta.md')), 'the other two went to the trash');
    await until('the tree without them', async () => {
      const now = await rels();
      return !now.includes('Beta.md') && !now.includes('Delta.md') && !now.includes('Gamma.md');
    });
    assert.ok((await rels()).includes('Alpha.md'));
    await sleep(600); // the toast's fade-in
    await screenshot(browser, 'treeerrors-batch');
  });

  test('a vault folder that vanished leaves the tree standing, the next operation fails with the message, and the next start shows the welcome screen', async () => {
    const before = await rels();
    const errors = async () => (await toasts()).filter((t) => t.type === 'error').map((t) => t.text);
    // The earlier tests' toasts have gone by then.
    await until('no error toast', async () => (await errors()).length === 0, 20000);
    rmSync(vault, { recursive: true, force: true });
    // The watcher reports the change; the refresh fails silently and the tree stays.
    await sleep(1500);
    assert.deepEqual(await rels(), before);
    assert.deepEqual(await errors(), []);
    await (await browser.$('[data-tree-header] button[aria-label="New note"]')).click();
    const [message] = await until('an error toast', async () => {
      const now = await errors();
      return now.length > 0 ? now : null;
    });
    console.log(`the vanished vault's toast: ${message}`);
    assert.ok(message.length > 0, 'the back end says why');
    assert.deepEqual(await rels(), before, 'the tree is unchanged');
    assert.ok(!existsSync(vault), 'nothing was made on disk');
    await sleep(600); // the toast's fade-in
    await screenshot(browser, 'treeerrors-vault-gone');

    browser = await program.restart();
    await until('the welcome screen', () => browser.execute(() => !!document.querySelector('[data-screen="welcome"]')));
    assert.ok(!existsSync(vault), 'the start did not make the folder again');
  });
});
