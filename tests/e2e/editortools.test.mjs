// The rich editor's menus, code blocks, diagrams and motion in the real program: "/tab" and
// Enter makes a 3×3 table written as a padded pipe table; a `py` block is coloured and its chip
// reads "py"; a 10-line block collapses to "… 9"; a diagram is drawn and a broken one shows the
// error line; the toolbar's link field refuses a script link; typewriter scrolling keeps the
// caret's line in the middle while typing at the end of a long note; paragraph focus dims every
// block but the caret's. Screenshots of each are saved.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

const tenLines = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).join('\n');
const notesText = {
  'Menus.md': '# Menus\n\nstart here\n',
  'Code.md': `# Code\n\n\`\`\`py\ndef greet(name):\n    return "hi " + name\n\`\`\`\n\n\`\`\`text\n${tenLines}\n\`\`\`\n`,
  'Diagram.md': '# Diagram\n\n```mermaid\ngraph TD\n  A[Start] --> B{Choice}\n  B --> C[One]\n  B --> D[Two]\n```\n\n```mermaid\ngraph TD\n  A --> (((\n```\n',
  'Linking.md': '# Linking\n\nsome words to link\n',
  'Long.md': `# Long\n\n${Array.from({ length: 120 }, (_, i) => `paragraph ${i + 1} with a few words`).join('\n\n')}\n`,
  'Focus.md': '# Focus\n\nfirst paragraph\n\nsecond paragraph\n\nthird paragraph\n',
};

describe('editor tools in the main window', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);
  const disk = (rel) => readFileSync(notes(rel), 'utf8');
  const view = (rel) => `[data-note-view="vault:${rel}"]`;

  before(async () => {
    program = await startProgram('editortools', { vaultName: 'Tools Vault', notes: notesText, waitForRel: 'Menus.md' });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  async function openNote(rel, marker) {
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await until(`the note ${rel}`, () => browser.execute((sel, m) => (document.querySelector(sel)?.textContent ?? '').includes(m), `${view(rel)} .prose-note`, marker));
  }

  /** Clicks the paragraph holding `text` and puts the caret at its end. */
  async function caretAfter(rel, text) {
    const paragraph = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`);
    await paragraph.click();
    await browser.keys(['End']);
  }

  test('"/tab" and Enter make a 3×3 table saved as a padded pipe table', async () => {
    await openNote('Menus.md', 'start here');
    await caretAfter('Menus.md', 'start here');
    await browser.keys(['Enter', '/']);
    await until('the block menu', () => browser.execute(() => !!document.querySelector('[data-slash-menu="/"]')));
    await sleep(200);
    await screenshot(browser, 'editortools-slash-menu');
    await browser.keys(['t', 'a', 'b']);
    await until('the menu narrowed to the table', () =>
      browser.execute(() => [...document.querySelectorAll('[data-slash-menu] [role="option"]')].map((o) => o.dataset.item).join(',') === 'table'),
    );
    await browser.keys(['Enter']);
    await until('the table on disk', () => disk('Menus.md').includes('| --- |'));
    assert.equal(disk('Menus.md'), '# Menus\n\nstart here\n\n|     |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n');
    assert.equal(await browser.execute((sel) => document.querySelectorAll(`${sel} table tr`).length, view('Menus.md')), 3);
  });

  test('the link field refuses a script link and writes nothing', async () => {
    await openNote('Linking.md', 'some words');
    await caretAfter('Linking.md', 'some words');
    await browser.execute((sel) => {
      const p = [...document.querySelectorAll(`${sel} .prose-note p`)].find((e) => e.textContent.includes('some words'));
      const text = p.firstChild;
      window.getSelection().setBaseAndExtent(text, 5, text, 10);
    }, view('Linking.md'));
    await until('the toolbar', () => browser.execute(() => !!document.querySelector('[data-selection-toolbar]')));
    await sleep(200);
    await screenshot(browser, 'editortools-toolbar');
    await (await browser.$('[data-selection-toolbar] [aria-label="Link"]')).click();
    await until('the link field with the focus', () => browser.execute(() => document.activeElement === document.querySelector('[data-selection-toolbar] input')));
    await browser.keys('javascript:alert(1)'.split(''));
    await until('the typed value', () => browser.execute(() => document.querySelector('[data-selection-toolbar] input')?.value === 'javascript:alert(1)'));
    await browser.keys(['Enter']);
    await until('the refusal', () => browser.execute(() => document.querySelector('[data-link-refused]')?.textContent ?? '').then((t) => t.includes('javascript:')));
    await screenshot(browser, 'editortools-link-refused');
    assert.equal(await browser.execute((sel) => document.querySelectorAll(`${sel} .prose-note a`).length, view('Linking.md')), 0);
    await sleep(800);
    assert.ok(!disk('Linking.md').includes('javascript'), 'nothing was written');
    await browser.keys(['Escape']);
  });

  test('a right-aligned column is written with ---: and the menu then offers left and center', async () => {
    await openNote('Menus.md', 'start here');
    const cell = await browser.$(`${view('Menus.md')} table tr:nth-child(2) td:nth-child(3)`);
    await cell.click();
    await cell.click({ button: 'right' });
    await until('the table menu', () => browser.execute(() => !!document.querySelector('[role="menu"]')));
    await screenshot(browser, 'editortools-table-menu');
    const labels = () => browser.execute(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((b) => b.textContent));
    assert.ok((await labels()).includes('Align column right'));
    assert.ok(!(await labels()).includes('Align column left'), 'the current alignment is left out');
    await browser.execute(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === 'Align column right').click());
    await until('the alignment row on disk', () => disk('Menus.md').includes('| --- | --- | ---: |'));
    await cell.click({ button: 'right' });
    await until('the table menu again', () => browser.execute(() => !!document.querySelector('[role="menu"]')));
    const again = await labels();
    assert.ok(again.includes('Align column left') && again.includes('Align column center') && !again.includes('Align column right'));
    await browser.keys(['Escape']);
  });

  test('a py block is coloured with its chip reading "py"; a 10-line block collapses to "… 9"', async () => {
    await openNote('Code.md', 'def greet');
    await until('the colours', () => browser.execute((sel) => document.querySelectorAll(`${sel} pre .shiki`).length > 3, view('Code.md')));
    const chips = await browser.execute((sel) => [...document.querySelectorAll(`${sel} .code-block-chip`)].map((c) => c.textContent), view('Code.md'));
    assert.deepEqual(chips, ['py', 'text']);
    const colours = await browser.execute(
      (sel) => [...new Set([...document.querySelectorAll(`${sel} pre .shiki`)].map((s) => getComputedStyle(s).color))],
      view('Code.md'),
    );
    assert.ok(colours.length >= 2, `several colours: ${colours}`);
    assert.equal(await browser.execute((sel) => document.querySelectorAll(`${sel} .code-block-wrap`)[1].querySelectorAll('.shiki').length, view('Code.md')), 0, 'plain text has no colours');
    await screenshot(browser, 'editortools-code');
    await browser.execute((sel) => document.querySelectorAll(`${sel} .code-block-toggle`)[1].click(), view('Code.md'));
    await until('the collapse marker', () => browser.execute((sel) => document.querySelector(`${sel} .code-fold-ellipsis`)?.textContent ?? '', view('Code.md')).then((t) => t === '… 9'));
    const hiddenShown = await browser.execute((sel) => [...document.querySelectorAll(`${sel} .code-hidden`)].some((e) => e.getClientRects().length > 0), view('Code.md'));
    assert.equal(hiddenShown, false, 'the hidden lines are not drawn');
    await screenshot(browser, 'editortools-code-collapsed');
    assert.ok(disk('Code.md').includes(tenLines), 'collapsing changes nothing on disk');
  });

  test('a diagram is drawn and a broken one shows the error line', async () => {
    await openNote('Diagram.md', 'graph TD');
    await until('the diagram and the error', () =>
      browser.execute((sel) => !!document.querySelector(`${sel} .mermaid-diagram svg`) && !!document.querySelector(`${sel} .mermaid-error`), view('Diagram.md')),
      30000,
    );
    const error = await browser.execute((sel) => document.querySelector(`${sel} .mermaid-error`).textContent, view('Diagram.md'));
    assert.match(error, /^Unable to render diagram: \S/);
    const labels = await browser.execute((sel) => document.querySelector(`${sel} .mermaid-diagram svg`).textContent, view('Diagram.md'));
    assert.match(labels, /Start/);
    await sleep(300);
    await screenshot(browser, 'editortools-diagram');
  });

  test('typewriter scrolling keeps the caret line in the middle while typing at the end', async () => {
    await openNote('Long.md', 'paragraph 120');
    await browser.execute(() => {
      const ui = window.__tamselStores.ui();
      if (!ui.focusMode) ui.toggleFocusMode();
    });
    // The sidebar goes and the page takes the window's width before typing starts.
    await sleep(800);
    await caretAfter('Long.md', 'paragraph 120 with');
    const offsets = [];
    for (let i = 0; i < 4; i++) {
      await browser.keys(['Enter', 'n', 'e', 'w', ' ', 'l', 'i', 'n', 'e']);
      await sleep(500);
      offsets.push(
        await browser.execute((sel) => {
          const page = document.querySelector(sel);
          const range = window.getSelection().getRangeAt(0);
          const caret = range.getClientRects()[0] ?? range.startContainer.parentElement.getBoundingClientRect();
          const box = page.getBoundingClientRect();
          return (caret.top + caret.bottom) / 2 - (box.top + box.height / 2);
        }, view('Long.md')),
      );
    }
    console.log(`editortools: caret line from the page's middle after each line: ${offsets.map((o) => o.toFixed(1)).join(', ')} px`);
    // The first line starts from wherever the note was left; from the second on, every line is centred.
    for (const o of offsets.slice(1)) assert.ok(Math.abs(o) < 24, `the caret line stays in the middle (${o} px)`);
    assert.equal(await browser.execute((sel) => document.querySelector(sel).dataset.typewriter, view('Long.md')), 'true');
    await screenshot(browser, 'editortools-typewriter');
    await browser.execute(() => window.__tamselStores.ui().toggleFocusMode());
  });

  test('paragraph focus dims every block but the caret’s', async () => {
    await openNote('Focus.md', 'second paragraph');
    await caretAfter('Focus.md', 'second paragraph');
    await browser.keys(['Control', 'Shift', 'p']);
    await until('paragraph focus on', () => browser.execute((sel) => document.querySelector(sel)?.dataset.paragraphFocus === 'true', view('Focus.md')));
    await sleep(400);
    const opacities = await browser.execute(
      (sel) => [...document.querySelectorAll(`${sel} .prose-note > *`)].map((e) => [e.textContent, getComputedStyle(e).opacity, e.classList.contains('tw-current')]),
      view('Focus.md'),
    );
    const second = opacities.find(([text]) => text.includes('second'));
    const first = opacities.find(([text]) => text.includes('first'));
    assert.deepEqual([second[1], second[2]], ['1', true]);
    assert.equal(first[1], '0.35');
    await screenshot(browser, 'editortools-paragraph-focus');
    await browser.keys(['Control', 'Shift', 'p']);
  });

  test('with a block caret palette the drawn caret is as wide as the next character', async () => {
    await openNote('Focus.md', 'second paragraph');
    await browser.execute(() => window.__tamselStores.vault().setLightPalette('paper'));
    await until('the paper palette', () => browser.execute(() => document.documentElement.dataset.palette === 'paper'));
    await caretAfter('Focus.md', 'second paragraph');
    await browser.keys(['Home', 'ArrowRight']);
    await sleep(400);
    const caret = await browser.execute((sel) => {
      const svg = document.querySelector(`${sel} .cursor-motion`);
      const box = svg?.querySelector('path')?.getBBox();
      return { visible: svg?.dataset.visible, width: box?.width, hidden: document.querySelector(`${sel} .prose-note`).classList.contains('caret-hidden') };
    }, view('Focus.md'));
    assert.equal(caret.visible, 'true');
    assert.equal(caret.hidden, true, 'the native caret is hidden');
    assert.ok(caret.width > 4, `a block, not a bar (${caret.width} px)`);
    await screenshot(browser, 'editortools-block-caret');
  });
});
