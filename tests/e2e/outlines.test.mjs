// Outline pages as other outliners write them, opened in the real web view: 30 pages of about
// 9 KB from a seeded generator (bullets nested up to ten levels by tabs or spaces, jumps back
// out several levels at once, pipe tables and fenced code inside deep items, "key:: value"
// property lines under items, long paragraphs, block references, wiki links and tags). Each
// one must open without taking the page down (the web view then drops the automation session),
// show its text, and leave the file untouched. The note body is checked to be set in the
// bundled note font rather than a fallback.
//
// A failing page prints its seed: `outline(seed)` gives it again as a fixture.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

const pages = 30;
const size = 9000;

/** A small seeded generator (mulberry32), so that a failing page can be made again. */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const words = 'the of meeting plan draft review budget quarter notes idea follow up owner page link table item task'.split(' ');

/** One outline page; its first item names the page so that its opening can be seen. */
export function outline(seed) {
  const rand = random(seed);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const sentence = (n) => Array.from({ length: n }, () => pick(words)).join(' ');
  // Pages indent with tabs, two spaces or four spaces; a few mix tabs and spaces.
  const unit = pick(['\t', '\t', '  ', '    ']);
  const mixed = rand() < 0.2;
  const indent = (depth) => (mixed && depth > 2 ? `${unit.repeat(depth - 1)}${unit === '\t' ? '  ' : '\t'}` : unit.repeat(depth));
  const lines = [`title:: Outline ${seed}`, `tags:: generated, outline`, '', `- outline ${seed} opens here`];
  let depth = 0;
  let length = lines.join('\n').length;
  const add = (line) => {
    lines.push(line);
    length += line.length + 1;
  };
  while (length < size) {
    const r = rand();
    // Mostly one level in or out; now and then back out several levels at once.
    if (r < 0.45) depth = Math.min(10, depth + 1);
    else if (r < 0.7) depth = Math.max(0, depth - 1);
    else if (r < 0.78) depth = Math.max(0, depth - 1 - Math.floor(rand() * 6));
    const at = indent(depth);
    // An item's further lines stand under its text, two columns in.
    const body = `${at}  `;
    const kind = rand();
    if (kind < 0.12) {
      add(`${at}- ${pick(['Costs', 'Plan', 'Owners'])} of ${sentence(2)}`);
      add(`${body}| Item | Cost | Note |`);
      add(`${body}| ${pick(['---', ':---', ':---:'])} | ---: | --- |`);
      const rows = 1 + Math.floor(rand() * 6);
      for (let i = 0; i < rows; i++) add(`${body}| row ${i} | ${i * 7} | **${pick(words)}** [[Page ${i}]] \`x|y\` |`);
    } else if (kind < 0.24) {
      add(`${at}- ${sentence(60 + Math.floor(rand() * 160))}.`);
    } else if (kind < 0.34) {
      add(`${at}- ${sentence(4)}`);
      add(`${body}collapsed:: ${pick(['true', 'false'])}`);
      if (rand() < 0.5) add(`${body}id:: 64f1c2a0-${String(1000 + Math.floor(rand() * 9000))}-4222-8333-444455556666`);
    } else if (kind < 0.4) {
      add(`${at}- ${pick(['TODO', 'DONE', 'LATER', 'NOW'])} ${sentence(5)} SCHEDULED: <2026-03-0${1 + Math.floor(rand() * 9)} Mon>`);
    } else if (kind < 0.45) {
      add(`${at}- \`\`\`${pick(['js', 'sh', ''])}`);
      add(`${body}const a = [1, 2, 3];\t// tab inside code`);
      add(`${body}\`\`\``);
    } else if (kind < 0.5) {
      add(`${at}- ${'#'.repeat(1 + Math.floor(rand() * 3))} ${sentence(3)}`);
    } else if (kind < 0.55) {
      add(`${at}- > ${sentence(8)}`);
    } else {
      add(`${at}- ${sentence(3)} with *em*, \`code\`, #${pick(words)} [[${sentence(2)}]] and ((64f1c2a0-1111-4222-8333-444455556666))`);
      if (rand() < 0.15) add(`${body}${sentence(12)}`);
    }
  }
  return `${lines.join('\n')}\n`;
}

const seeds = Array.from({ length: pages }, (_, i) => 1009 + i * 7919);
const relOf = (seed) => `Outlines/Outline ${seed}.md`;

describe('outline pages', () => {
  let program;
  const disk = (rel) => readFileSync(join(program.vault, 'notes', rel), 'utf8');

  before(async () => {
    const notes = Object.fromEntries(seeds.map((seed) => [relOf(seed), outline(seed)]));
    notes['Plain.md'] = '# Plain\n\nSome body text in the note font.\n';
    program = await startProgram('outlines', { vaultName: 'Outline Vault', notes, waitForRel: 'Plain.md' });
  });

  after(() => program?.stop());

  const open = (rel) => program.browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
  const closeTab = (rel) => program.browser.execute((r) => window.__tamselStores.tabs().close({ kind: 'vault', rel: r }), rel);

  test('generated outline pages open in the page, show their text and are left as written', async () => {
    const { browser } = program;
    for (const seed of seeds) {
      const rel = relOf(seed);
      const written = disk(rel);
      try {
        await open(rel);
        const shown = await until(
          `outline ${seed} shown`,
          () =>
            browser.execute((r, marker) => {
              const root = document.querySelector(`[data-note-view="vault:${CSS.escape(r)}"] .prose-note`);
              return root?.textContent.includes(marker) ? { items: root.querySelectorAll('li').length, text: root.textContent.length } : null;
            }, rel, `outline ${seed} opens here`),
          20000,
        );
        assert.ok(shown.items > 10 && shown.text > 3000, `outline ${seed} shows its items (${JSON.stringify(shown)})`);
      } catch (error) {
        throw new Error(`outline ${seed} (outline(${seed}) in this file): ${error.message}`);
      }
      if (seed === seeds[0]) await screenshot(browser, 'outlines-first');
      await closeTab(rel);
    }
    assert.equal(await browser.execute(() => 1 + 1), 2, 'the page still answers');
    // Opening saves nothing; a write would have been started within the half second after an
    // opening, so one wait covers every page.
    await sleep(1000);
    for (const seed of seeds) assert.equal(disk(relOf(seed)), outline(seed), `outline ${seed} is left as written`);
  });

  test('the note body is set in the bundled note font', async () => {
    const { browser } = program;
    await open('Plain.md');
    const font = await until('the note font loaded', () =>
      browser.executeAsync((done) => {
        const body = document.querySelector('[data-note-view="vault:Plain.md"] .prose-note p');
        if (!body) return done(null);
        void document.fonts.ready.then(() => {
          const family = getComputedStyle(body).fontFamily;
          const first = family.split(',')[0].trim().replace(/^["']|["']$/g, '');
          const faces = [...document.fonts].filter((f) => f.family.replace(/^["']|["']$/g, '') === first);
          done({ first, loaded: faces.some((f) => f.status === 'loaded'), check: document.fonts.check(`15px "${first}"`, 'Some body text') });
        });
      }),
    );
    await screenshot(browser, 'outlines-note-font');
    assert.deepEqual(font, { first: 'Cascadia Code', loaded: true, check: true });
  });
});
