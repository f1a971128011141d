// A vault worked on from the page of the real program: the last vault opens at start,
// its tree is listed, and a note is created, written, renamed and deleted, with the files on
// disk as the commands say.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, startProgram } from './harness.mjs';

describe('a vault from the page', () => {
  let program;
  let home;
  let browser;
  let vault;

  before(async () => {
    program = await startProgram('vault', { vaultName: 'My Vault' });
    ({ home, browser, vault } = program);
  });

  after(() => program?.stop());

  test('startup opens the last vault, lays it out and lists its tree', async () => {
    const opened = await call(browser, 'startup', {});
    assert.equal(opened.ok, true, JSON.stringify(opened));
    assert.equal(opened.value.root, vault);
    assert.equal(opened.value.name, 'My Vault');
    assert.ok(opened.value.tree.length > 0, 'a new vault gets the guide notes');
    for (const folder of ['notes', '.tamsel/assets', '.tamsel/templates']) assert.ok(existsSync(join(vault, folder)), folder);
    const tree = await call(browser, 'load_tree', {});
    assert.deepEqual(tree, { ok: true, value: opened.value.tree });
  });

  test('a note is created, written, renamed and deleted', async () => {
    const created = await call(browser, 'create_note', { dir: '', title: 'Plans' });
    assert.deepEqual(created, { ok: true, value: 'Plans.md' });
    assert.deepEqual(await call(browser, 'write_note', { rel: 'Plans.md', content: '# Plans\n\nfirst\n' }), { ok: true, value: null });
    assert.equal(readFileSync(join(vault, 'notes', 'Plans.md'), 'utf8'), '# Plans\n\nfirst\n');
    assert.deepEqual(await call(browser, 'read_note', { rel: 'Plans.md' }), { ok: true, value: '# Plans\n\nfirst\n' });

    const renamed = await call(browser, 'rename_entry', { rel: 'Plans.md', name: 'Ideas' });
    assert.deepEqual(renamed, { ok: true, value: { next: 'Ideas.md', files: [], rewrites: [{ from: 'Plans.md', to: 'Ideas.md' }] } });
    assert.ok(!existsSync(join(vault, 'notes', 'Plans.md')));
    assert.equal(readFileSync(join(vault, 'notes', 'Ideas.md'), 'utf8'), '# Plans\n\nfirst\n');

    const missing = await call(browser, 'read_note', { rel: 'Plans.md' });
    assert.equal(missing.ok, false);
    assert.equal(missing.failure.kind, 'not_found');

    assert.deepEqual(await call(browser, 'delete_entry', { rel: 'Ideas.md' }), { ok: true, value: null });
    assert.ok(!existsSync(join(vault, 'notes', 'Ideas.md')));
    assert.ok(!readdirSync(join(vault, 'notes')).includes('Ideas.md'));
    await screenshot(browser, 'vault-worked-on');
  });

  test('a path out of the vault is refused and writes nothing', async () => {
    const refused = await call(browser, 'write_note', { rel: '../outside.md', content: 'x' });
    assert.equal(refused.ok, false);
    assert.equal(refused.failure.kind, 'invalid_path');
    assert.ok(!existsSync(join(vault, 'outside.md')));
    assert.ok(!existsSync(join(home.base, 'outside.md')));
  });
});
