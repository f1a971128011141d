// Links in the note pane of the real program, one program start for all cases: a link to a
// note that does not exist, in a folder that does not exist, makes both and opens the note;
// day links open the day's note, or an ordinary note for a date that does not exist;
// a link with a heading opens its note at that heading; hovering a link for 350 ms shows
// the preview card (a link to the note itself shows none); Ctrl-click opens the note in the
// split pane beside; "Link" on an unlinked mention writes the link into the other note on
// disk; and renaming a linked note while the linking note is open keeps the link's heading
// anchor, with no warning that someone else changed the note.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

const ctrl = '\uE009';
const filler = Array.from({ length: 60 }, (_, i) => `Paragraph ${i + 1} before the goals.`).join('\n\n');

const notes = {
  'Home.md':
    '# Home\n\nGo to [the fresh note](Ideas/New%20Folder/Fresh.md), to [Target](Target.md) or to [the goals](Target.md#Goals).\n\n' +
    'Back to [myself](Home.md).\n\nDays: [a real one](journal/2026-03-04.md) and [an impossible one](journal/2026-02-30.md).\n',
  'Target.md': `# Target\n\nThe first line of the target note.\n\n- a point\n- another point\n\n${filler}\n\n## Goals\n\nReach them.\n\n${filler}\n`,
  'Linker.md': '# Linker\n\n- [ ] ask about [[Home]] today\n',
  'Mentioner.md': '# Mentioner\n\nWe should talk about home soon.\n',
};

describe('links in the note pane', () => {
  let program;
  let browser;
  const disk = (rel) => readFileSync(join(program.vault, 'notes', rel), 'utf8');
  const view = (rel) => `[data-note-view="vault:${rel}"]`;
  const shownViews = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-pane]:not([hidden]) [data-note-view]')].map((el) => el.getAttribute('data-note-view')),
    );
  const toasts = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent ?? ''),
    );
  const inEditor = (rel) => `//*[@data-note-view="vault:${rel}"]//*[contains(@class,"ProseMirror")]`;
  const link = (rel, text) => browser.$(`${inEditor(rel)}//a[normalize-space()="${text}"]`);

  async function openFromTree(rel, marker) {
    await (await browser.$(`[role="tree"] [data-rel="${rel}"]`)).click();
    await until(`${rel} shown`, async () =>
      browser.execute((sel, marker) => document.querySelector(sel)?.querySelector('.ProseMirror')?.textContent?.includes(marker) ?? false, view(rel), marker),
    );
  }

  before(async () => {
    program = await startProgram('links', { vaultName: 'Links Vault', notes, waitForRel: 'Home.md' });
    browser = program.browser;
    mkdirSync(join(program.vault, '.tamsel', 'templates'), { recursive: true });
    writeFileSync(join(program.vault, '.tamsel', 'templates', 'daily.md'), '## Morning\n\nFrom the daily template.\n');
    await openFromTree('Home.md', 'Back to');
  });

  after(() => program?.stop());

  test('a link to a missing note in a missing folder makes both and opens the note', async () => {
    await (await link('Home.md', 'the fresh note')).click();
    const fresh = join(program.vault, 'notes', 'Ideas', 'New Folder', 'Fresh.md');
    await until('the new note on disk', () => existsSync(fresh));
    await until('the new note shown', async () => (await shownViews()).includes('vault:Ideas/New Folder/Fresh.md'));
    assert.ok(await (await browser.$('[role="tree"] [data-rel="Ideas/New Folder/Fresh.md"]')).isExisting());
    await openFromTree('Home.md', 'Back to');
  });

  test('a day link of a real date opens that day’s note; February 30 is an ordinary note', async () => {
    for (const [text, rel] of [
      ['a real one', 'journal/2026-03-04.md'],
      ['an impossible one', 'journal/2026-02-30.md'],
    ]) {
      const day = await link('Home.md', text);
      // The note just shown again may still be laying out; click the link once nothing covers it.
      await day.waitForClickable({ timeout: 5000 });
      // ... and once it stays where it is (a scroll put back on showing the note moves it).
      let last = '';
      let still = 0;
      await until('the link at rest', async () => {
        const at = JSON.stringify(await browser.execute((el) => Object.values(el.getBoundingClientRect().toJSON()).map(Math.round), day));
        still = at === last ? still + 1 : 0;
        last = at;
        return still >= 2;
      });
      // Where the link stood when it was clicked, and what the page showed, for a click that
      // led nowhere (seen twice in full runs, never in runs of this file alone).
      const before = await browser.execute((el) => {
        const r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { rect: [r.left, r.top, r.width, r.height].map(Math.round), hit: hit?.outerHTML.slice(0, 200) ?? null };
      }, day);
      await day.click();
      await until(`${rel} on disk`, () => existsSync(join(program.vault, 'notes', rel))).catch(async (failure) => {
        const after = await browser.execute((el) => ({ attached: el.isConnected, rect: [...Object.values(el.getBoundingClientRect().toJSON())].map(Math.round) }), day).catch(() => 'gone');
        throw new Error(
          `${failure.message}: before the click ${JSON.stringify(before)}, after it ${JSON.stringify(after)}, shown ${JSON.stringify(await shownViews())}, toasts ${JSON.stringify(await toasts())}`,
        );
      });
      await until(`${rel} shown`, async () => (await shownViews()).includes(`vault:${rel}`));
      await openFromTree('Home.md', 'Back to');
    }
    assert.match(disk('journal/2026-03-04.md'), /From the daily template/);
    assert.doesNotMatch(disk('journal/2026-02-30.md'), /From the daily template/);
  });

  test('hovering a note link for 350 ms shows its preview card; a link to the note itself shows none', async () => {
    const card = () => browser.execute(() => document.querySelector('[data-link-preview]')?.getAttribute('data-link-preview') ?? null);
    await (await link('Home.md', 'myself')).moveTo();
    await sleep(700);
    assert.equal(await card(), null);

    const started = Date.now();
    await (await link('Home.md', 'Target')).moveTo();
    assert.equal(await card(), null, 'no card before the delay');
    await until('the preview card', async () => (await card()) === 'Target.md');
    assert.ok(Date.now() - started >= 340, 'the card waited for the delay');
    const box = await browser.execute(() => {
      const el = document.querySelector('[data-link-preview]');
      const r = el.getBoundingClientRect();
      return { width: r.width, height: r.height, text: el.textContent };
    });
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [340, 230]);
    assert.match(box.text, /Target/);
    assert.match(box.text, /The first line of the target note/);
    await screenshot(browser, 'links-preview-card');

    // A key hides it.
    await browser.keys(['Shift']);
    await until('the card hidden', async () => (await card()) === null);
  });

  test('a link with a heading opens its note at that heading', async () => {
    await (await link('Home.md', 'the goals')).click();
    await until('the heading at the top of the page', () =>
      browser.execute((sel) => {
        const page = document.querySelector(sel);
        const heading = [...(page?.querySelectorAll('h2') ?? [])].find((h) => h.textContent === 'Goals');
        if (!page || !heading || page.scrollTop === 0) return false;
        return Math.abs(heading.getBoundingClientRect().top - page.getBoundingClientRect().top - 24) < 4;
      }, view('Target.md')),
    );
    await openFromTree('Home.md', 'Back to');
  });

  test('Ctrl-click opens the note in the split pane beside', async () => {
    const target = await link('Home.md', 'Target');
    await browser.actions([browser.action('key').down(ctrl).pause(20), browser.action('pointer').move({ origin: target }).down().up()]);
    await browser.actions([browser.action('key').up(ctrl)]);
    await until('two panes side by side', async () => {
      const shown = await shownViews();
      return shown.includes('vault:Home.md') && shown.includes('vault:Target.md');
    });
    assert.equal(await browser.execute(() => document.querySelectorAll('[data-pane]:not([hidden])').length), 2);
  });

  test('the footer lists the linked mentions, and "Link" turns an unlinked mention into a link on disk', async () => {
    const footer = `${view('Home.md')} [data-mentions]`;
    await until('the linked mention', () =>
      browser.execute((sel) => document.querySelector(`${sel} [data-backlinks]`)?.textContent ?? '', footer).then((t) => t.includes('ask about') && t.includes('Linker')),
    );
    // The task's marker and box are gone; the link to this note is marked as a self link.
    const line = await browser.execute((sel) => {
      const el = document.querySelector(`${sel} [data-backlinks] [data-mention-line]`);
      return { text: el?.textContent, self: el?.querySelector('[data-part="self"]')?.textContent };
    }, footer);
    assert.deepEqual(line, { text: 'ask about Home today', self: 'Home' });
    assert.match(await (await browser.$(`${view('Home.md')} [data-backlink-count]`)).getText(), /1 linked mention/);

    await (await browser.$(`${footer} [data-unlinked] button[aria-expanded]`)).click();
    const mention = await browser.$(`${footer} [data-unlinked] [data-mention-line]`);
    await mention.waitForExist({ timeout: 10000 });
    await mention.scrollIntoView({ block: 'center' });
    await mention.moveTo();
    await screenshot(browser, 'links-mentions-footer');
    await (await browser.$(`${footer} [data-unlinked] [data-link-mention]`)).click();
    await until('the link on disk', () => /\[home\]\(Home\.md\)|\[\[home\]\]/i.test(disk('Mentioner.md')));
    await until('the toast', async () => (await toasts()).some((t) => t.includes('Linked in “Mentioner”')));
    await until('the mention listed as linked', () =>
      browser.execute((sel) => document.querySelector(`${sel} [data-backlinks]`)?.textContent ?? '', footer).then((t) => t.includes('Mentioner')),
    );
  });

  test('renaming a linked note keeps the heading anchor of the open note’s link, with no conflict', async () => {
    const before = await toasts();
    // Home stays the shown note: its pane is pressed, the tree row only takes the focus.
    await (await browser.$(`${inEditor('Home.md')}//p[starts-with(normalize-space(), "Back to")]`)).click();
    await browser.execute(() => document.querySelector('[role="tree"] [data-rel="Target.md"]').focus());
    await browser.keys(['F2']);
    const field = await browser.$('[role="tree"] input[data-rename]');
    await field.waitForExist({ timeout: 5000 });
    await browser.keys([...'Renamed Target', 'Enter']);
    await until('the rename on disk', () => existsSync(join(program.vault, 'notes', 'Renamed Target.md')));
    await until('the anchor kept on disk', () => disk('Home.md').includes('[the goals](Renamed%20Target.md#Goals)'));
    await until('the open view follows', () =>
      browser.execute((sel) => document.querySelector(`${sel} .ProseMirror a[href="Renamed%20Target.md#Goals"]`) !== null, view('Home.md')),
    );
    await sleep(1200);
    assert.ok(disk('Home.md').includes('[the goals](Renamed%20Target.md#Goals)'));
    const added = (await toasts()).filter((t) => !before.includes(t));
    assert.ok(!added.some((t) => t.includes('changed the same lines')), `toasts: ${added.join(' | ')}`);
  });
});
