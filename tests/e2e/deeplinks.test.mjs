// Deep links in the real program: a link given at start waits in the queue until the page
// takes it, and a later launch with a link as its one argument hands it to the running
// program, which announces it, while the later process ends at once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, processesOf, runTamsel, screenshot, sleep, startProgram, tamselBin, until } from './harness.mjs';

describe('deep links', () => {
  let program;
  let home;
  let browser;

  before(async () => {
    // A vault the settings name, so that the page's start opens it.
    program = await startProgram('deeplinks', {
      vaultName: 'Vault',
      notes: { 'projects/Plan.md': '# Plan\n- [ ] ship it\n' },
      args: ['TAMSEL://open?note=projects%2FPlan&line=2'],
    });
    ({ browser, home } = program);
  });

  after(() => program?.stop());

  test('the link the program was started with is taken once by the page, which shows the note', async () => {
    const shown = await until('the linked note shown', () =>
      browser.execute(() => {
        const view = window.__tamselStores?.vault().view;
        return view?.type === 'note' ? view.note : null;
      }),
    );
    assert.deepEqual(shown, { kind: 'vault', rel: 'projects/Plan.md' });
    assert.deepEqual(await call(browser, 'take_open_links', {}), { ok: true, value: [] });
  });

  test('a later launch with a link hands it over and ends; with a second argument the link is ignored', async () => {
    await browser.executeAsync((done) => {
      window.__links = [];
      window.__TAMSEL_SHELL__.listen('tamsel-open-link', (e) => window.__links.push(e.payload)).then(() => done());
    });
    const running = processesOf(tamselBin);
    assert.equal(running.length, 1);

    const ignored = await runTamsel(['tamsel://search?q=ignored', 'other.md'], { env: home.env });
    assert.equal(ignored.code, 0, ignored.stderr);

    const second = await runTamsel(['tamsel://search?q=road+map'], { env: home.env });
    assert.equal(second.code, 0, second.stderr);
    assert.equal(second.stdout, '');
    const announced = await until('tamsel-open-link', async () => {
      const links = await browser.execute(() => window.__links);
      return links.length > 0 ? links : null;
    });
    assert.deepEqual(announced, [null]);
    // The page takes the announced link and opens the palette on its query.
    const query = await until('the palette on the link\'s query', () =>
      browser.execute(() => document.querySelector('[data-palette-field]')?.value || null),
    );
    assert.equal(query, 'road map');
    assert.deepEqual(await call(browser, 'take_open_links', {}), { ok: true, value: [] });
    // No second program stays, and no further announcement came.
    assert.deepEqual(processesOf(tamselBin), running);
    await sleep(300);
    assert.deepEqual(await browser.execute(() => window.__links), [null]);
    assert.equal((await browser.getWindowHandles()).length, 1);
    await screenshot(browser, 'deeplinks-after-second-launch');
  });
});
