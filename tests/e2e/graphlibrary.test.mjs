// The graph and library views in the real program on a small vault of folders and links:
// the graph's counts are those of `link_graph`; a press on a node released within 4 px opens
// the note while a 5 px move drags it; an unknown search says "No matches"; the note footer's
// local graph opens; the library shows an empty folder's text and "1 item", and a note dragged
// onto a folder card that springs open is dropped into it, moved on disk with the links to it
// rewritten. Screenshots of the global graph with its hulls, the local graph and the library.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, sleep, startProgram, until } from './harness.mjs';

describe('the graph and library views', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);

  before(async () => {
    program = await startProgram('graphlibrary', {
      vaultName: 'Graph Vault',
      notes: {
        'Hub.md': '# Hub\n\nSee [Alpha](Projects/Alpha.md), [Beta](Projects/Beta.md), [Home](Areas/Home.md) and [Mover](Mover.md).\n',
        'Mover.md': '# Mover\n\nBack to [Hub](Hub.md).\n\n- [ ] pack\n- [x] label\n',
        'Projects/Alpha.md': '# Alpha\n\n[[Beta]] and [[Hub]].\n',
        'Projects/Beta.md': '# Beta\n\n[[Alpha]]\n\n> [!note] A quote\n',
        'Projects/Gamma.md': '# Gamma\n\n[[Alpha]]\n\n| a | b |\n|---|---|\n| 1 | 2 |\n',
        'Areas/Home.md': '# Home\n\n[[Garden]] and [[Work]]\n',
        'Areas/Work.md': '# Work\n\n[[Garden]]\n\n![remote](https://example.com/picture.png)\n',
        'Areas/Garden.md': '# Garden\n\nPlants.\n',
        'Single/Only.md': '# Only\n\nThe only one.\n',
        'Archive/Old.md': '# Old\n\nOld things.\n',
        'Lonely.md': '# Lonely\n\nNo links here.\n',
      },
      prepare: ({ vault: root }) => mkdirSync(join(root, 'notes', 'Empty'), { recursive: true }),
      waitForRel: 'Hub.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  const show = (view) => browser.execute((v) => window.__tamselStores.vault().setView(v), view);
  const shownView = () => browser.execute(() => window.__tamselStores.vault().view);
  const graphState = () => browser.execute(() => window.__tamselGraph?.() ?? null);
  const nodeOf = async (rel) => (await graphState()).nodes.find((n) => n.rel === rel);
  const showGraph = async () => {
    await show({ type: 'graph' });
    await until('the graph laid out and cooled', async () => (await graphState())?.cooled === true, 30000);
  };

  test('the graph shows the counts of link_graph and its folder hulls', async () => {
    await showGraph();
    const answer = await call(browser, 'link_graph', {});
    assert.ok(answer.ok);
    const pairs = new Set(answer.value.edges.map((e) => [e.from, e.to].sort().join('\n')));
    const text = await browser.execute(() => document.querySelector('[data-graph-counts]')?.textContent);
    assert.equal(text, `${answer.value.nodes.length} notes · ${pairs.size} links`);
    // A new vault also holds the guide notes.
    assert.ok(answer.value.nodes.length >= 11);
    assert.ok(answer.value.edges.some((e) => e.from === 'Areas/Home.md' && e.to === 'Areas/Garden.md'));
    // The unlinked note is left out until asked for.
    assert.ok(!(await nodeOf('Lonely.md')));
    const labels = await browser.execute(() => [...document.querySelectorAll('[data-view="graph"] [role="switch"]')].map((e) => e.textContent));
    assert.deepEqual(labels, ['Group by folder', 'Show unlinked notes']);
    await browser.execute(() => [...document.querySelectorAll('[role="switch"]')].find((e) => e.textContent === 'Show unlinked notes').click());
    await until('the unlinked note shown', async () => !!(await nodeOf('Lonely.md')));
    await until('cooled again', async () => (await graphState()).cooled, 30000);
    await sleep(300);
    await screenshot(browser, 'graph-global-hulls');
  });

  test('an unknown search says "No matches"', async () => {
    const field = await browser.$('[data-graph-search]');
    await field.setValue('zzqqx');
    await until('the counter', async () => (await browser.execute(() => document.querySelector('[data-graph-counter]')?.textContent)) === 'No matches');
    await field.setValue('alp');
    await until('one match', async () => (await browser.execute(() => document.querySelector('[data-graph-counter]')?.textContent)) === '1');
    await browser.keys(['Escape']);
    assert.equal(await field.getValue(), '');
  });

  test('a press released within 4 px opens the note', async () => {
    const again = await nodeOf('Projects/Gamma.md');
    const gx = Math.round(again.x);
    const gy = Math.round(again.y);
    await browser.action('pointer').move({ x: gx, y: gy }).down().move({ x: gx + 4, y: gy, duration: 20 }).up().perform();
    await until('the note shown', async () => {
      const view = await shownView();
      return view.type === 'note' && view.note.rel === 'Projects/Gamma.md';
    });
  });

  test('a 5 px move on a node drags it and leaves the view on the graph', async () => {
    await showGraph();
    const at = await nodeOf('Areas/Garden.md');
    assert.ok(at, JSON.stringify(await graphState()));
    const x = Math.round(at.x);
    const y = Math.round(at.y);
    await browser.action('pointer').move({ x, y }).down().move({ x: x + 5, y, duration: 20 }).pause(50).up().perform();
    await sleep(300);
    assert.equal((await shownView()).type, 'graph');
    const moved = await nodeOf('Areas/Garden.md');
    assert.notDeepEqual([Math.round(moved.x), Math.round(moved.y)], [x, y], 'the node followed the pointer');
  });

  test('the local graph opens in the note footer', async () => {
    await show({ type: 'note', note: { kind: 'vault', rel: 'Hub.md' } });
    const toggle = await browser.$('[data-note-view="vault:Hub.md"] [data-local-graph] button[aria-expanded]');
    await toggle.waitForExist({ timeout: 15000 });
    await toggle.scrollIntoView();
    await toggle.click();
    await browser.$('[data-note-view="vault:Hub.md"] [data-local-canvas]').waitForExist({ timeout: 10000 });
    const header = await toggle.getText();
    assert.match(header, /Local graph\s*4/);
    await browser.execute(() => document.querySelector('[data-note-view="vault:Hub.md"] [data-local-graph] button[aria-label="Show notes up to 2 links away"]').click());
    await sleep(600);
    await browser.execute(() => document.querySelector('[data-note-view="vault:Hub.md"] [data-local-graph]').scrollIntoView({ block: 'center' }));
    await sleep(300);
    await screenshot(browser, 'graph-local');
  });

  test('the library shows an empty folder, "1 item", and a note dropped into a folder that sprang open', async () => {
    await show({ type: 'library' });
    const card = (rel) => browser.$(`[data-view="library"] [data-rel="${rel}"]`);
    await (await card('Single')).waitForExist({ timeout: 10000 });
    const items = await browser.execute(() => document.querySelector('[data-view="library"] [data-rel="Single"] [data-items]')?.textContent);
    assert.equal(items, '1 item');
    await until('previews read', () => browser.execute(() => !!document.querySelector('[data-rel="Mover.md"] .library-page')));
    await sleep(400);
    await screenshot(browser, 'library-grid');

    await (await card('Empty')).click();
    await until('the empty text', () => browser.execute(() => document.querySelector('[data-view="library"]')?.textContent.includes('This folder is empty.')));
    const crumbs = await browser.execute(() => [...document.querySelectorAll('[data-crumb]')].map((e) => [e.textContent, e.getAttribute('aria-current')]));
    assert.deepEqual(crumbs, [['Graph Vault', null], ['Empty', 'page']]);
    await browser.execute(() => document.querySelector('[data-crumb=""]').click());
    await (await card('Mover.md')).waitForExist({ timeout: 5000 });

    const from = await (await card('Mover.md')).getLocation();
    const size = await (await card('Archive')).getSize();
    const to = await (await card('Archive')).getLocation();
    const start = { x: Math.round(from.x + 40), y: Math.round(from.y + 60) };
    const end = { x: Math.round(to.x + size.width / 2), y: Math.round(to.y + size.height / 2) };
    const pointer = browser.action('pointer').move(start).down();
    for (let i = 1; i <= 8; i++) pointer.move({ x: Math.round(start.x + ((end.x - start.x) * i) / 8), y: Math.round(start.y + ((end.y - start.y) * i) / 8), duration: 30 });
    // Resting over the folder opens it; the drop then lands on its grid.
    pointer.pause(1100).move({ x: end.x + 3, y: end.y + 3, duration: 30 }).pause(150).up();
    await pointer.perform();
    await until('the moved file', () => existsSync(notes('Archive', 'Mover.md')));
    assert.ok(!existsSync(notes('Mover.md')));
    await until('the rewritten link', () => readFileSync(notes('Hub.md'), 'utf8').includes('](Archive/Mover.md)'));
    const crumbsAfter = await browser.execute(() => [...document.querySelectorAll('[data-crumb]')].map((e) => e.textContent));
    assert.deepEqual(crumbsAfter, ['Graph Vault', 'Archive'], 'the folder sprang open during the drag');
  });
});
