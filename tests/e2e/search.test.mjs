// Finding things in the real program: the command palette (Ctrl+K) with its commands and
// recent notes, a query that matches nothing, and the search panel (Ctrl+Shift+K) with its
// filter words, a folder filter, Enter opening the first matching line where it stands in
// the note, both Escapes, a kept search that is still there after a restart, and the
// palette's aside mode opening a note beside the shown one, and notes written, rewritten and
// removed by another program found (or not) by the very next search.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

describe('the palette and the search panel', () => {
  let program;
  let browser;

  before(async () => {
    // The long note's matching lines stand far below its first screen, so opening it has to
    // bring the line into view; with two of them it comes first in the results.
    const filler = Array.from({ length: 90 }, (_, i) => `Paragraph ${i} of the long note, with nothing to find.`).join('\n\n');
    program = await startProgram('search', {
      vaultName: 'Search Vault',
      notes: {
        'Work/Long.md': `# Long\n\n${filler}\n\nThe kiwi harvest plan for the team.\n\nKiwi crates to order.\n`,
        'Work/Brief.md': '# Brief\n\nA kiwi note at work.\n',
        'Home/Garden.md': '# Garden\n\nA kiwi vine by the fence.\n',
        'Readme.md': '# Readme\n\nStart here.\n',
      },
    });
    ({ browser } = program);
    await untilTree();
  });

  after(() => program?.stop());

  const untilTree = () =>
    until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Readme.md"]')), 20000);
  const type = async (text) => {
    for (const ch of text) await browser.keys([ch]);
  };
  const paletteRows = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-palette-list] [data-palette-row], [data-palette-list] [data-palette-heading]')].map((e) =>
        e.hasAttribute('data-palette-heading') ? `heading:${e.textContent}` : `${e.getAttribute('data-palette-row')}|${e.textContent}`,
      ),
    );
  const panelLines = () =>
    browser.execute(() => [...document.querySelectorAll('[data-search-line]')].map((e) => `${e.getAttribute('data-rel')}:${e.textContent}`));
  const fieldValue = () => browser.execute(() => document.querySelector('[data-search-field]')?.value ?? null);

  test('Ctrl+K opens the palette: the commands first, then the recent notes under "Recent"', async () => {
    await browser.keys(['Control', 'k']);
    await until('the palette field focused', () =>
      browser.execute(() => document.activeElement?.hasAttribute('data-palette-field') ?? false),
    );
    const placeholder = await browser.execute(() => document.querySelector('[data-palette-field]').placeholder);
    assert.equal(placeholder, 'Search notes and commands…');
    const rows = await paletteRows();
    const heading = rows.indexOf('heading:Recent');
    assert.ok(heading > 0, `a Recent heading after the commands: ${rows.join(', ')}`);
    assert.ok(rows.slice(0, heading).every((r) => !r.startsWith('note-')), 'only commands before the heading');
    assert.ok(rows.slice(heading + 1).length > 0 && rows.slice(heading + 1).every((r) => r.startsWith('note-')), 'only notes after it');
    assert.match(rows[0], /^new-note\|New note/);
    assert.ok(rows.some((r) => r.startsWith('settings|Settings')));
    await sleep(1000);
    await screenshot(browser, 'search-palette-empty');
  });

  test('a query puts note hits first; "zzqx" leaves only the search-all row', async () => {
    await type('kiwi');
    const rows = await until('the kiwi hits', async () => {
      const now = await paletteRows();
      return now.some((r) => r.startsWith('note-Work/Long.md|')) ? now : null;
    });
    const searchAll = rows.findIndex((r) => r.startsWith('search-all|'));
    assert.ok(searchAll > 0 && rows.slice(0, searchAll).every((r) => r.startsWith('note-')), rows.join(', '));
    assert.match(rows[searchAll], /Search all notes for “kiwi”/);
    // The web view may paint a while after the page has changed.
    await sleep(3000);
    await screenshot(browser, 'search-palette-query');
    // The selection's highlight follows the keys onto the third row.
    for (const key of ['ArrowDown', 'ArrowDown']) await browser.keys([key]);
    await until('the highlight over the third row', () =>
      browser.execute(() => {
        const row = document.querySelector('[data-palette-index="2"]');
        const box = row?.getBoundingClientRect();
        const mark = document.querySelector('[data-palette-highlight]')?.getBoundingClientRect();
        return row?.getAttribute('aria-selected') === 'true' && !!mark && Math.abs(box.top - mark.top) < 0.5 && Math.abs(box.height - mark.height) < 0.5;
      }),
    );

    await browser.keys(['Control', 'a']);
    await type('zzqx');
    await until('only the search-all row', async () => {
      const now = await paletteRows();
      return now.length === 1 && now[0].startsWith('search-all|') && now[0].includes('Search all notes for “zzqx”');
    });
    // Past the typing wait and the search's answer, still nothing else.
    await sleep(500);
    assert.equal((await paletteRows()).length, 1);
    await browser.keys(['Escape']);
    await until('the palette closed', () => browser.execute(() => !document.querySelector('[data-palette]')));
  });

  test('Ctrl+Shift+K opens the search panel; "$u" offers the $updated filter words', async () => {
    await browser.keys(['Control', 'Shift', 'k']);
    await until('the search field focused', () =>
      browser.execute(() => document.activeElement?.hasAttribute('data-search-field') ?? false),
    );
    await type('$u');
    const offered = await until('the suggestions', () =>
      browser.execute(() => {
        const list = [...document.querySelectorAll('[data-suggestion]')].map((e) => e.getAttribute('data-suggestion'));
        return list.length > 0 ? list : null;
      }),
    );
    assert.deepEqual(offered, ['$updated:7d', '$updated:today', '$updated:>30d']);
    await sleep(1000);
    await screenshot(browser, 'search-panel-suggestions');
    await browser.$('[data-suggestion="$updated:today"]').click();
    assert.equal(await fieldValue(), '$updated:today ');
    assert.equal(await browser.execute(() => document.activeElement?.hasAttribute('data-search-field')), true);

    // The first Escape empties the query and the panel stays.
    await browser.keys(['Escape']);
    assert.equal(await fieldValue(), '');
    assert.equal(await browser.execute(() => !!document.querySelector('[data-search-panel]')), true);
  });

  test('a folder filter lists only that folder\'s lines; Enter opens the first where it stands', async () => {
    await type('kiwi');
    await until('lines from both folders', async () => {
      const lines = await panelLines();
      return lines.some((l) => l.startsWith('Home/')) && lines.some((l) => l.startsWith('Work/'));
    });
    await browser.$('[data-search-panel] select[aria-label="All folders"]').selectByAttribute('value', 'Work');
    const lines = await until('only Work lines', async () => {
      const now = await panelLines();
      return now.length > 0 && now.every((l) => l.startsWith('Work/')) ? now : null;
    });
    assert.ok(lines.some((l) => l.includes('kiwi harvest')), lines.join(', '));
    await sleep(1000);
    await screenshot(browser, 'search-panel-results');

    const first = lines[0].slice(0, lines[0].indexOf(':'));
    assert.equal(first, 'Work/Long.md');
    // The flash lasts a moment only: the page notes which block got it.
    await browser.execute(() => {
      window.__flashed = null;
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.target.classList?.contains('reveal-flash')) window.__flashed ??= change.target.textContent;
        }
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
    });
    await browser.$('[data-search-field]').click();
    await browser.keys(['Enter']);
    await until(`${first} shown`, () =>
      browser.execute((rel) => {
        const view = window.__tamselStores.vault().view;
        return view?.type === 'note' && view.note.rel === rel;
      }, first),
    );
    // The first line is flashed and, once the page has scrolled, inside its visible part.
    const flashed = await until('the line revealed', () => browser.execute(() => window.__flashed), 30000);
    assert.match(flashed, /kiwi harvest/);
    await sleep(600);
    const box = await browser.execute(() => {
      const block = [...document.querySelectorAll('[data-pane-area] p')].find((p) => p.textContent.includes('kiwi harvest'));
      const r = block.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: window.innerHeight };
    });
    assert.ok(box.top >= 0 && box.bottom <= box.height, JSON.stringify(box));
    await screenshot(browser, 'search-panel-opened-line');
  });

  test('a kept search is still there after a restart, and the second Escape closes the panel', async () => {
    await browser.$('[data-search-keep]').click();
    await until('the search kept', () => browser.execute(() => document.querySelector('[data-search-keep]')?.getAttribute('aria-pressed') === 'true'));

    browser = await program.restart();
    await untilTree();

    await browser.keys(['Control', 'Shift', 'k']);
    const kept = await until('the kept searches', () =>
      browser.execute(() => {
        const rows = [...document.querySelectorAll('[data-kept-search]')].map((e) => e.textContent);
        return rows.length > 0 ? rows : null;
      }),
    );
    assert.deepEqual(kept, ['kiwi · Work']);
    await browser.$('[data-kept-search]').click();
    const lines = await until('the kept search run again', async () => {
      const now = await panelLines();
      return now.length > 0 ? now : null;
    });
    assert.ok(lines.every((l) => l.startsWith('Work/')));
    assert.equal(await fieldValue(), 'kiwi');

    await browser.$('[data-search-field]').click();
    await browser.keys(['Escape']);
    assert.equal(await fieldValue(), '');
    await browser.keys(['Escape']);
    await until('the panel closed', () => browser.execute(() => !document.querySelector('[data-search-panel]')));
    assert.equal(await browser.execute(() => !!document.querySelector('[data-sidebar-search]')), true);
  });

  test('Ctrl+Shift+\\ on a shown note lists only notes, and Enter opens one beside it', async () => {
    await browser.$('[role="tree"] [data-rel="Readme.md"]').click();
    await until('Readme shown', () =>
      browser.execute(() => {
        const view = window.__tamselStores.vault().view;
        return view?.type === 'note' && view.note.rel === 'Readme.md' && !!document.querySelector('[data-note-title]');
      }),
    );
    await browser.keys(['Control', 'Shift', '\\']);
    await until('the palette in aside mode', () => browser.execute(() => document.querySelector('[data-palette]')?.getAttribute('data-aside') === 'true'));
    const rows = await paletteRows();
    assert.ok(rows.length > 0 && rows.every((r) => r === 'heading:Recent' || r.startsWith('note-')), rows.join(', '));
    await type('brief');
    await until('the Brief hit', async () => (await paletteRows())[0]?.startsWith('note-Work/Brief.md|'));
    await browser.keys(['Enter']);
    const split = await until('two panes', () =>
      browser.execute(() => {
        const panes = window.__tamselStores.tabs().split?.panes;
        return panes?.length === 2 ? panes.map((p) => p.rel) : null;
      }),
    );
    assert.deepEqual(split, ['Readme.md', 'Work/Brief.md']);
  });

  test('a note another program writes, rewrites or removes shows in the very next search', async () => {
    const search = (query) =>
      browser.executeAsync(
        (query, done) =>
          Promise.all([
            window.__TAMSEL_SHELL__.invoke('search_notes', { query, limit: 12 }),
            window.__TAMSEL_SHELL__.invoke('search_vault', { query, folder: null, tag: null }),
          ]).then(([hits, found]) => done({ hits: hits.map((h) => h.rel), notes: found.notes.map((n) => n.rel) }), (e) => done({ failure: String(e) })),
        query,
      );
    const both = (rels) => ({ hits: rels, notes: rels });
    // Searched twice first, so that nothing but the change can send the search to the disk.
    assert.deepEqual(await search('kiwi'), await search('kiwi'));
    // In a folder made after the searches began, as a sync tool would bring one.
    mkdirSync(join(program.vault, 'notes', 'Home', 'Outside'));
    const path = join(program.vault, 'notes', 'Home', 'Outside', 'Mango.md');
    writeFileSync(path, '# Mango\n\nA zebrafruit tree.\n');
    assert.deepEqual(await search('zebrafruit'), both(['Home/Outside/Mango.md']));
    writeFileSync(path, '# Mango\n\nA quokkaberry now.\n');
    assert.deepEqual(await search('quokkaberry'), both(['Home/Outside/Mango.md']));
    assert.deepEqual(await search('zebrafruit'), both([]));
    rmSync(path);
    assert.deepEqual(await search('quokkaberry'), both([]));
  });
});
