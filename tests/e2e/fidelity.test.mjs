// What the user wrote, kept in the real program: a fenced block holding a canceled-task example
// and tabs comes back byte for byte after an edit above it; "- [ ] " typed makes a task item
// saved as one; a pasted PNG is stored in the vault's assets and the note holds its path; a
// formula is drawn once; generated outline pages (nested bullets, tables in deep items, long
// paragraphs) open without taking the page down; and a caret resting in a note costs the web
// process next to no CPU.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { processesOf, screenshot, sleep, startProgram, tamselBin, treeOf, until } from './harness.mjs';

const fence = '```md\n> - [-] x\n\tindented\twith tabs\n```';

/** A generated outline page: nested bullets (tabs), tables in deep items, properties lines, long paragraphs. */
function outline(seed, size) {
  let s = seed;
  const rand = () => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s / 0x7fffffff;
  };
  const lines = [];
  let depth = 0;
  let length = 0;
  while (length < size) {
    depth = Math.max(0, Math.min(9, depth + Math.floor(rand() * 3) - 1));
    const ind = '\t'.repeat(depth);
    const k = rand();
    const add = (line) => {
      lines.push(line);
      length += line.length + 1;
    };
    if (k < 0.15) {
      add(`${ind}- | Item | Cost | Note |`);
      add(`${ind}  | --- | ---: | --- |`);
      for (let i = 0; i < 1 + rand() * 5; i++) add(`${ind}  | row ${i} | ${i * 3} | **b** [[Page ${i}]] |`);
    } else if (k < 0.25) add(`${ind}- ${'a long paragraph of words '.repeat(Math.floor(rand() * 40))}`);
    else if (k < 0.3) add(`${ind}  collapsed:: true`);
    else add(`${ind}- item ${lines.length} with *em*, \`code\` and ((64f1c2a0-1111-4222-8333-444455556666))`);
  }
  return `${lines.join('\n')}\n`;
}

describe('keeping what the user wrote', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);
  const disk = (name) => readFileSync(notes(name), 'utf8');

  before(async () => {
    program = await startProgram('fidelity', {
      vaultName: 'Fidelity Vault',
      notes: {
        'Code.md': `# Code\n\nedit above here\n\n${fence}\n\n* kept star\n`,
        'Tasks.md': '# Tasks\n\nfirst line\n',
        'Paste.md': '# Paste\n\npaste below\n',
        'Math.md': '# Math\n\nEnergy $E=mc^2$ and\n\n$$\n\\int_0^1 x^2\\,dx\n$$\n',
        'Rest.md': '# Rest\n\nthe caret rests here\n',
        ...Object.fromEntries(Array.from({ length: 6 }, (_, i) => [`Outline ${i + 1}.md`, outline((i + 1) * 7919, 9000)])),
      },
      waitForRel: 'Code.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  const editorOf = (rel) => `[data-note-view="vault:${rel}"] .prose-note`;
  async function openNote(rel, marker) {
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await until(`the note ${rel}`, () => browser.execute((sel, m) => document.querySelector(sel)?.textContent.includes(m) ?? false, editorOf(rel), marker));
  }
  async function caretAfter(rel, text) {
    const p = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`);
    await p.click();
    await browser.keys(['End']);
  }

  test('a fenced block with a canceled-task example and tabs is kept byte for byte after an edit above it', async () => {
    await openNote('Code.md', 'edit above here');
    await caretAfter('Code.md', 'edit above here');
    await browser.keys(' now');
    await until('the edit saved', () => disk('Code.md').includes('edit above here now'), 10000);
    assert.equal(disk('Code.md'), `# Code\n\nedit above here now\n\n${fence}\n\n* kept star\n`);
    assert.doesNotMatch(disk('Code.md'), /[\uE000-\uF8FF]/u);
  });

  test('"- [ ] " typed makes a task item, saved as "- [ ] …"', async () => {
    await openNote('Tasks.md', 'first line');
    await caretAfter('Tasks.md', 'first line');
    await browser.keys(['Enter']);
    await browser.keys('- [ ] buy milk');
    await until('the task saved', () => disk('Tasks.md').includes('buy milk'), 10000);
    await sleep(700);
    assert.equal(disk('Tasks.md'), '# Tasks\n\nfirst line\n\n- [ ] buy milk\n');
    const box = await browser.execute((sel) => !!document.querySelector(`${sel} li[data-checked] input[type="checkbox"]`), editorOf('Tasks.md'));
    assert.ok(box, 'the item shows a task box');
  });

  test('a pasted PNG lands in the vault assets and the note holds its path', async () => {
    await openNote('Paste.md', 'paste below');
    await caretAfter('Paste.md', 'paste below');
    await browser.keys(['Enter']);
    // A 1 × 1 PNG, pasted as the web view hands a screenshot: a clipboard file.
    await browser.execute((sel) => {
      const bytes = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'shot.png', { type: 'image/png' }));
      document.querySelector(sel).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, editorOf('Paste.md'));
    const saved = await until('the image saved in the note', () => /!\[\]\(\.tamsel\/assets\/[^)]+\.png\)/.exec(disk('Paste.md')), 10000);
    const asset = join(vault, saved[0].slice(4, -1));
    assert.ok(existsSync(asset), `${asset} exists`);
    assert.deepEqual(readFileSync(asset).subarray(1, 4).toString(), 'PNG');
    assert.doesNotMatch(disk('Paste.md'), /blob:/);
  });

  test('a formula is drawn once', async () => {
    await openNote('Math.md', 'Energy');
    const drawn = await browser.execute((sel) => {
      const root = document.querySelector(sel);
      const inline = root.querySelector('.katex');
      const mathml = inline?.querySelector('.katex-mathml');
      return {
        formulas: root.querySelectorAll('.katex').length,
        // KaTeX's sheet keeps the MathML copy for screen readers in a 1 px clipped box.
        mathmlWidth: mathml ? mathml.getBoundingClientRect().width : null,
      };
    }, editorOf('Math.md'));
    await screenshot(browser, 'fidelity-formula');
    assert.equal(drawn.formulas, 2);
    assert.ok(drawn.mathmlWidth !== null && drawn.mathmlWidth <= 1, `the MathML copy is hidden (${String(drawn.mathmlWidth)} px wide)`);
  });

  test('generated outline pages open without taking the page down', async () => {
    for (let i = 1; i <= 6; i++) {
      const rel = `Outline ${i}.md`;
      const before = disk(rel);
      await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
      await until(`outline ${i} shown`, () => browser.execute((r) => (document.querySelector(`[data-note-view="vault:${r}"]`)?.textContent.length ?? 0) > 1000, rel), 20000);
      assert.equal(await browser.execute(() => 1 + 1), 2, 'the page answers');
      await sleep(600);
      assert.equal(disk(rel), before, 'opening wrote nothing');
    }
    await screenshot(browser, 'fidelity-outline');
  });

  // The page asks for nothing while the caret rests (no animation frame, no timer, no animation
  // but the drawn caret's breathing); the CPU the web process takes meanwhile is a figure to
  // read, printed here, not a pass mark.
  test('a caret resting in a note asks the page for no frame or timer; the web process CPU is printed', async () => {
    await openNote('Rest.md', 'the caret rests here');
    await caretAfter('Rest.md', 'the caret rests here');
    await sleep(1500);
    const asked = await browser.executeAsync((done) => {
      const counts = { frames: 0, timeouts: 0, intervals: 0, animations: 0 };
      const { requestAnimationFrame: raf, setTimeout: st, setInterval: si } = window;
      window.requestAnimationFrame = (f) => ((counts.frames += 1), raf(f));
      window.setTimeout = (f, ms, ...a) => ((counts.timeouts += 1), st(f, ms, ...a));
      window.setInterval = (f, ms, ...a) => ((counts.intervals += 1), si(f, ms, ...a));
      st(() => {
        Object.assign(window, { requestAnimationFrame: raf, setTimeout: st, setInterval: si });
        // The drawn caret breathes (a style sheet animation the web view runs, as it blinks its
        // own caret); nothing else may run.
        counts.animations = document
          .getAnimations()
          .filter((a) => a.playState === 'running' && a.animationName !== 'tamsel-caret-breathe').length;
        done(counts);
      }, 3000);
    });
    assert.deepEqual(asked, { frames: 0, timeouts: 0, intervals: 0, animations: 0 });
    const web = [...new Set(processesOf(tamselBin).flatMap((pid) => treeOf(pid)))].filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
    assert.ok(web.length > 0, 'the web process is found');
    const ticks = () =>
      web.reduce((sum, pid) => {
        try {
          const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
          return sum + Number(fields[11]) + Number(fields[12]);
        } catch {
          return sum;
        }
      }, 0);
    // The drawn caret stops breathing about ten seconds after it last moved; what a caret at
    // rest costs is counted from then on.
    await sleep(6500);
    const start = ticks();
    const t0 = Date.now();
    await sleep(10000);
    const seconds = (Date.now() - t0) / 1000;
    // Clock ticks are 100 a second on Linux.
    console.log(`web process CPU with a resting caret: ${(((ticks() - start) / seconds)).toFixed(2)}% of a core over ${seconds.toFixed(1)} s`);
    const state = await browser.execute((sel) => {
      const el = document.querySelector(sel);
      return { focused: document.activeElement === el, outline: getComputedStyle(el).outlineStyle };
    }, editorOf('Rest.md'));
    assert.deepEqual(state, { focused: true, outline: 'none' }, 'the caret is in the note and the body has no focus outline');
  });
});
