// Editing notes in the real main window, with the sidebar acting on the note being typed in:
// a note dragged to a folder or renamed in the tree right after typing (before the page's
// half-second save) ends up at its new path holding the typed text, with nothing written
// back to the old path, and its editor stays (renamed in the tree, dragged or renamed by its
// title, typing goes on at the caret and undo takes back only the last text); typing and then
// showing another note writes the first note at once.
// Notes are opened in tabs through the page's vault store, as a deep link or the tree would.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

describe('editing in the main window', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);
  const disk = (...parts) => readFileSync(notes(...parts), 'utf8');

  before(async () => {
    program = await startProgram('editing', {
      vaultName: 'Editing Vault',
      notes: {
        'Archive/Old.md': '# Old\n',
        'Moving.md': '# Moving\n\nfirst line\n',
        'Naming.md': '# Naming\n\nfirst line\n',
        'First.md': '# First\n\nfirst line\n',
        ...Object.fromEntries(['Caret Row', 'Caret Drag', 'Caret Title'].map((name) => [`${name}.md`, `# ${name}\n\nalpha omega\n`])),
        'Second.md': '# Second\n\nother text\n',
        'Projects/Section Plan.md': '# Section Plan\n',
        'Linking.md': '# Linking\n\nsee [the plan](Projects/Section%20Plan.md) and [nowhere](Missing%20Note.md)\n',
        'Wiki.md': '# Wiki\n\nplan:\n',
        'Long.md': `# Long\n\n${Array.from({ length: 300 }, (_, i) => `paragraph ${i + 1}`).join('\n\n')}\n`,
      },
      waitForRel: 'Moving.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  const row = (rel) => browser.$(`[role="tree"] [data-rel="${rel}"]`);
  const editorOf = (rel) => `[data-note-view="vault:${rel}"] .prose-note`;
  const editorText = (rel) => browser.execute((sel) => document.querySelector(sel)?.textContent ?? '', editorOf(rel));
  const shownNote = () =>
    browser.execute(() => {
      const view = window.__tamselStores?.vault().view;
      return view?.type === 'note' ? view.note.rel : null;
    });

  async function openNote(rel, marker) {
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await until(`the note ${rel} in its tab`, async () => (await editorText(rel)).includes(marker));
  }

  // Puts the caret at the end of the paragraph of `rel` holding `text` and types `typed`.
  async function typeAfter(rel, text, typed) {
    const paragraph = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`);
    await paragraph.click();
    await browser.keys(['End']);
    if (typed !== '') await browser.keys(typed);
  }

  /** A quick pointer drag between two places found beforehand: well within the page's save
   *  delay, in a few steps the tree's drag sensor follows. */
  const dragBetween = async (start, end) => {
    const pointer = browser.action('pointer').move({ x: start.x, y: start.y, duration: 0 }).down();
    for (let i = 1; i <= 3; i++) {
      pointer.move({ x: Math.round(start.x + ((end.x - start.x) * i) / 3), y: Math.round(start.y + ((end.y - start.y) * i) / 3), duration: 10 });
    }
    pointer.pause(30).up();
    await pointer.perform();
  };
  const placeOf = async (rel) => {
    const at = await (await row(rel)).getLocation();
    return { x: Math.round(at.x + 30), y: Math.round(at.y + 15) };
  };

  test('a note shown in its tab with its title and text', async () => {
    await openNote('Moving.md', 'first line');
    await until('the title', () =>
      browser.execute(() => [...document.querySelectorAll('[data-note-view="vault:Moving.md"] input, [data-note-view="vault:Moving.md"] h1')].length > 0),
    );
    await sleep(400);
    await screenshot(browser, 'editing-note-open');
  });

  test('a note dragged to a folder right after typing holds the text at its new path', async () => {
    await openNote('Moving.md', 'first line');
    const from = await placeOf('Moving.md');
    const to = await placeOf('Archive');
    await typeAfter('Moving.md', 'first line', ' typed before the move');
    const typedAt = Date.now();
    assert.ok(!disk('Moving.md').includes('typed before'), 'the text was still unsaved when the drag began');
    await dragBetween(from, to);
    console.log(`editing: the drag ended ${Date.now() - typedAt} ms after the last key`);
    await until('the moved file with the typed text', () => existsSync(notes('Archive', 'Moving.md')) && disk('Archive', 'Moving.md').includes('first line typed before the move'));
    await until('the moved note shown', async () => (await shownNote()) === 'Archive/Moving.md');
    // Long past the page's save delay: nothing was written back to the old path.
    await sleep(1500);
    assert.ok(!existsSync(notes('Moving.md')), 'the old file is gone');
    assert.ok((await editorText('Archive/Moving.md')).includes('typed before the move'));
    // Typing on goes to the new path.
    await typeAfter('Archive/Moving.md', 'typed before the move', ' and after');
    await until('the later text at the new path', () => disk('Archive', 'Moving.md').includes('typed before the move and after'));
    await sleep(800);
    assert.ok(!existsSync(notes('Moving.md')), 'the old file is still gone');
  });

  test('a note renamed in the tree right after typing holds the text under its new name', async () => {
    await openNote('Naming.md', 'first line');
    await typeAfter('Naming.md', 'first line', ' typed before the rename');
    const typedAt = Date.now();
    assert.ok(!disk('Naming.md').includes('typed before'), 'the text was still unsaved when the rename began');
    // F2 on the focused row opens its name for editing.
    await browser.execute(() => document.querySelector('[role="tree"] [data-rel="Naming.md"]')?.focus());
    await browser.keys(['F2']);
    // The field opens with the name selected: the keys replace it.
    await until('the name field', () => browser.execute(() => !!document.querySelector('[role="tree"] input[data-rename]')), 5000);
    await browser.keys(['N', 'a', 'm', 'e', 'd', 'Enter']);
    console.log(`editing: the rename was committed ${Date.now() - typedAt} ms after the last key`);
    await until('the renamed file with the typed text', () => existsSync(notes('Named.md')) && disk('Named.md').includes('first line typed before the rename'));
    await until('the renamed note shown', async () => (await shownNote()) === 'Named.md');
    await sleep(1500);
    assert.ok(!existsSync(notes('Naming.md')), 'the old file is gone');
    assert.ok((await editorText('Named.md')).includes('typed before the rename'));
  });

  // The note's editor stays through a rename or move: the caret, the undo history and what
  // comes next all carry on under the new path.
  const keptCases = [
    {
      how: 'renamed in the tree',
      from: 'Caret Row.md',
      to: 'Caret Row Named.md',
      change: async () => {
        await browser.execute(() => document.querySelector('[role="tree"] [data-rel="Caret Row.md"]')?.focus());
        await browser.keys(['F2']);
        await until('the name field', () => browser.execute(() => !!document.querySelector('[role="tree"] input[data-rename]')), 5000);
        await browser.keys('Caret Row Named');
        await browser.keys(['Enter']);
      },
    },
    {
      how: 'dragged to a folder',
      from: 'Caret Drag.md',
      to: 'Archive/Caret Drag.md',
      change: async (places) => {
        await dragBetween(places.from, places.to);
      },
    },
    {
      how: 'renamed by its title',
      from: 'Caret Title.md',
      to: 'Caret Title Named.md',
      change: async () => {
        await (await browser.$('[data-note-view="vault:Caret Title.md"] textarea[data-note-title]')).click();
        await browser.keys(['End']);
        await browser.keys(' Named');
        await browser.keys(['Enter']);
      },
    },
  ];
  for (const c of keptCases) {
    test(`a note ${c.how} right after typing keeps its caret and undo history`, async () => {
      await openNote(c.from, 'alpha omega');
      const places = { from: await placeOf(c.from), to: await placeOf('Archive') };
      // The caret goes between the two words; the first text typed there stays unsaved.
      await typeAfter(c.from, 'alpha omega', '');
      for (let i = 0; i < 6; i++) await browser.keys(['ArrowLeft']);
      await browser.keys(' beta');
      assert.ok(!disk(c.from).includes('beta'), 'the text was still unsaved when the change began');
      await c.change(places);
      const [folder, file] = c.to.includes('/') ? c.to.split('/') : [null, c.to];
      const at = folder ? [folder, file] : [file];
      await until('the note at its new path with the typed text', () => existsSync(notes(...at)) && disk(...at).includes('alpha beta omega'));
      await until('the note shown under its new path', async () => (await shownNote()) === c.to);
      assert.ok(!existsSync(notes(c.from)), 'the old file is gone');
      const paragraph = () =>
        browser.execute((sel) => document.querySelector(`${sel} p`)?.textContent ?? '', editorOf(c.to));
      await until('the editor under the new path with the typed text', async () => (await paragraph()) === 'alpha beta omega', 2000);
      // Back into the editor without a click (which would place the caret): typing goes on
      // where it stopped, long enough after the first text to be an undo step of its own.
      await sleep(600);
      await browser.execute((sel) => document.querySelector(sel)?.focus(), editorOf(c.to));
      await sleep(100);
      await browser.keys(' delta');
      await until('the text typed after the change', async () => (await paragraph()) === 'alpha beta delta omega', 3000);
      await until('the later text at the new path', () => disk(...at).includes('alpha beta delta omega'));
      // Undo takes back the last text typed, not the whole note.
      await browser.keys(['Control', 'z']);
      await until('the last text undone', async () => (await paragraph()) === 'alpha beta omega', 3000);
      await until('the undone text at the new path', () => disk(...at).includes('alpha beta omega'));
      assert.ok(!existsSync(notes(c.from)), 'nothing was written back to the old path');
      await screenshot(browser, `editing-kept-${c.from.replace(/\W+/g, '-').toLowerCase()}`);
    });
  }

  test('typing and then showing another note writes the first note at once', async () => {
    await openNote('Second.md', 'other text');
    await openNote('First.md', 'first line');
    // Timed in the page, where a loaded machine's driver round trips do not count: the last
    // key's event and each save request with its text.
    await browser.execute(() => {
      const probe = { lastKey: 0, saves: [] };
      window.__switchProbe = probe;
      document.addEventListener('keydown', (event) => (probe.lastKey = event.timeStamp), true);
      const send = window.fetch.bind(window);
      window.fetch = (url, init) => {
        if (String(url).endsWith('/save_note')) probe.saves.push({ at: performance.now(), body: String(init?.body ?? '') });
        return send(url, init);
      };
    });
    // A save that starts within the save delay of the last key can only be the switch's. When
    // the page was too slow to tell (the save came later), the round is tried again; a page
    // that never writes at the switch fails every round.
    let early;
    for (let round = 1; round <= 5 && !early; round += 1) {
      if (round > 1) await openNote('First.md', 'first line');
      const word = ` typed before switch ${round}`;
      await typeAfter('First.md', 'first line', word);
      await browser.execute(() => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: 'Second.md' } }));
      const save = await until('the save of the first note', () =>
        browser.execute((w) => {
          const probe = window.__switchProbe;
          const found = probe.saves.find((s) => s.body.includes(w));
          return found ? { afterKey: found.at - probe.lastKey } : null;
        }, word),
      );
      if (save.afterKey < 500) early = save;
    }
    assert.ok(early, 'no round wrote the first note before its save delay was over');
    await until('the first note on disk', () => disk('First.md').includes('typed before switch'));
    assert.equal(await shownNote(), 'Second.md');
  });

  test('a long note scrolls with the wheel, is shown where it was left and goes to its top on request', async () => {
    await openNote('Long.md', 'paragraph 300');
    const page = `[data-note-view="vault:Long.md"]`;
    const scrollTop = () => browser.execute((sel) => document.querySelector(sel)?.scrollTop ?? -1, page);
    const editor = await browser.$(editorOf('Long.md'));
    await browser.action('wheel').scroll({ origin: editor, deltaY: 2400, duration: 100 }).perform();
    await until('the page scrolled by the wheel', async () => (await scrollTop()) > 1000);
    const left = await scrollTop();
    await sleep(500);
    await screenshot(browser, 'note-scrolled');
    await openNote('Second.md', 'other text');
    await openNote('Long.md', 'paragraph 300');
    assert.equal(await scrollTop(), left);
    // The tags dialog asks for a note from its top through the tabs store.
    await browser.execute(() => window.__tamselStores.tabs().requestScrollTop({ kind: 'vault', rel: 'Long.md' }));
    await until('the page back at its top', async () => (await scrollTop()) === 0);
  });

  test('a link to a missing note is drawn broken, one to an existing note is not', async () => {
    await openNote('Linking.md', 'nowhere');
    const links = () =>
      browser.execute(
        (sel) => [...document.querySelectorAll(`${sel} a`)].map((a) => [a.textContent, !!a.closest('.link-broken') || !!a.querySelector('.link-broken')]),
        editorOf('Linking.md'),
      );
    await until('the missing note marked broken', async () => JSON.stringify(await links()) === JSON.stringify([['the plan', false], ['nowhere', true]]));
    await screenshot(browser, 'editing-broken-link');
  });

  test('a wiki link typed to a note in a folder becomes a link to its path', async () => {
    await openNote('Wiki.md', 'plan:');
    await typeAfter('Wiki.md', 'plan:', ' ');
    // One key a call: the driver drops the second of two equal keys sent together.
    for (const part of ['[', '[', 'Sec', 'tion Plan', ']', ']']) await browser.keys(part);
    const href = () => browser.execute((sel) => document.querySelector(`${sel} a`)?.getAttribute('href') ?? '', editorOf('Wiki.md'));
    await until('the typed link resolved', async () => (await href()) === 'Projects/Section%20Plan.md');
    await until('the link on disk', () => disk('Wiki.md').includes('plan: [Section Plan](Projects/Section%20Plan.md)'));
  });
});
