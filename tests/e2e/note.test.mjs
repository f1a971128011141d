// The note pane in the real program: typing into the rich editor while a real agent process
// (`tamsel mcp`) writes other lines of the same note keeps both with the merged toast; a save
// that cannot be written keeps the text in the editor and writes it once the file is back;
// closing the window right after typing still leaves the text on disk. The pane is shown
// through the automation-only probe key of the page. Figures are printed: a 5,000-line note
// clicked in the tree of the running page to the first painted frame of its text and to the
// whole note in the editor, and a key press to the frame that shows it in that note.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { closeWindow, reloadPage, screenshot, startProgram, tamselBin, until } from './harness.mjs';

const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StdioClientTransport } = await import(join(sdk, 'client/stdio.js'));

const probeKey = 'tamsel:e2e:probe';
const plan = '# Plan\n\nline one\n\nline two\n\nline three\n';
// Front matter after a byte-order mark with CR LF line ends: recognised, and kept as it is.
const frontMatter = '\uFEFF---\r\ntags:\r\n  - alpha\r\nsite: https://www.example.org/page\r\n---\r\n';

describe('the note pane', () => {
  let program;
  let home;
  let driver;
  let browser;
  let vault;
  let agent;

  const notePath = (name) => join(vault, 'notes', name);
  const disk = (name = 'Plan.md') => readFileSync(notePath(name), 'utf8');
  const editorText = () => browser.execute(() => document.querySelector('.prose-note')?.textContent ?? '');
  const toastTexts = () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent ?? ''));

  async function showNote(rel, marker) {
    await browser.execute((key, value) => localStorage.setItem(key, value), probeKey, `note:${rel}`);
    await reloadPage(browser);
    await until(`the note ${rel} in the editor`, async () => (await editorText()).includes(marker));
  }

  // Puts the caret at the end of the paragraph holding `text` and types `typed`. The caret
  // is placed as a click at the line's end would place it, through the page's selection: a
  // click waits for the driver to find the paragraph clickable, which on a busy machine it
  // sometimes did not for many seconds with the paragraph plainly shown.
  async function typeAfter(text, typed) {
    await until(`the paragraph "${text}"`, () =>
      browser.execute((text) => {
        const editor = document.querySelector('.prose-note');
        const block = editor && [...editor.querySelectorAll('p, h1')].find((e) => e.textContent.includes(text));
        if (!block) return false;
        const range = document.createRange();
        range.selectNodeContents(block);
        range.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        editor.focus();
        return document.activeElement === editor;
      }, text),
    );
    await browser.keys(typed);
  }

  before(async () => {
    program = await startProgram('note', {
      vaultName: 'Vault',
      notes: {
        'Plan.md': plan,
        'Props.md': frontMatter + '# Props\n\n- [ ] first task\n',
        'Deco.md':
          '# Decorations\n\n> [!warning] Mind the gap\n> Between the train and the platform.\n\nA claim[^1] with a note.\n\n' +
          '- [x] shipped ✓2025-01-03T10:00\n- [/] going on ◷2025-02-01\n\n## Later\n\n[^1]: The note, shown on hover.\n',
        'Big.md': `${Array.from({ length: 5000 }, (_, i) => `Line ${i + 1} of the long note, with some words in it.`).join('\n\n')}\n`,
      },
      config: (root) => ({ cliAccess: { [root]: 'full' } }),
      prepare: ({ home: h }) => {
        h.env.TAMSEL_EXIT_FILE = join(h.base, 'exit-code');
      },
    });
    ({ browser, home, driver, vault } = program);
    // The agent: a real MCP client on the program's standard-input server.
    const transport = new StdioClientTransport({ command: tamselBin, args: ['mcp', '--vault', vault], env: home.env, stderr: 'pipe' });
    agent = new Client({ name: 'e2e-agent', version: '1.0.0' });
    await agent.connect(transport);
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await program?.stop();
  });

  test('an agent writing other lines while the user types: both are kept, with the merged toast', async () => {
    await showNote('Plan.md', 'line three');
    await typeAfter('line one', ' mi');
    await until('the first keys saved', () => disk().includes('line one mi'));
    // While the user goes on typing (the page saves half a second after the last key), the
    // agent rewrites another line of the text it reads now.
    const content = disk().replace('line three', 'line three by agent');
    const written = await agent.callTool({ name: 'update_note', arguments: { path: 'Plan.md', content } });
    assert.notEqual(written.isError, true, JSON.stringify(written));
    await browser.keys('ne');
    await until('both changes on disk', () => disk().includes('line one mine') && disk().includes('line three by agent')).catch(async (failure) => {
      throw new Error(`${failure.message}: disk ${JSON.stringify(disk())}, editor ${JSON.stringify(await editorText())}`);
    });
    await until('the merged toast', async () => (await toastTexts()).some((t) => t.includes('both changes are kept')));
    await until('the merged text in the editor', async () => (await editorText()).includes('line three by agent'));
    assert.ok((await editorText()).includes('line one mine'));
    await screenshot(browser, 'note-merged');
  });

  test('a save that cannot be written keeps the text and writes it once the file is back', async () => {
    await showNote('Plan.md', 'line one mine');
    // The program runs as the test's user, who may be root and then writes read-only files
    // anyway: the file is taken away instead, so that the save is refused.
    renameSync(notePath('Plan.md'), notePath('Plan.away'));
    await typeAfter('line two', ' unsaved');
    await until('the failure toast', async () => (await toastTexts()).some((t) => t.includes('Note could not be saved')));
    assert.ok((await editorText()).includes('line two unsaved'), await editorText());
    await screenshot(browser, 'note-save-failed');
    renameSync(notePath('Plan.away'), notePath('Plan.md'));
    await until('the text written once the file is back', () => existsSync(notePath('Plan.md')) && disk().includes('line two unsaved'), 20000);
    assert.ok(disk().includes('line one mine'));
    await until('the failure toast gone', async () => !(await toastTexts()).some((t) => t.includes('Note could not be saved')));
  });

  test('front matter is kept byte for byte; the source view keeps it in step, continues lists and searches', async () => {
    await showNote('Props.md', 'first task');
    const chips = () => browser.execute(() => [...document.querySelectorAll('[data-properties] [data-chip]')].map((c) => c.textContent));
    assert.deepEqual(await chips(), ['alpha']);
    assert.equal(await browser.execute(() => document.querySelector('[data-properties] a')?.textContent), 'example.org');
    await typeAfter('Props', ' page');
    await until('the rich edit saved', () => disk('Props.md').includes('# Props page'));
    assert.ok(disk('Props.md').startsWith(frontMatter), JSON.stringify(disk('Props.md')));

    await (await browser.$('[data-probe="toggle-source"]')).click();
    const source = () => browser.execute(() => document.querySelector('.cm-content')?.innerText ?? '');
    await until('the source view with the front matter', async () => (await source()).includes('tags:') && (await source()).includes('# Props page'));
    // Enter at the end of a task line starts the next task.
    // The note keeps its final line break, so the task is the line above the last, empty one.
    const task = await browser.$('//div[contains(@class,"cm-line")][contains(., "first task")]');
    await task.click();
    await browser.keys(['Control', 'End']);
    await browser.keys('ArrowUp');
    await browser.keys(['End', 'Enter']);
    await browser.keys('second');
    await until('the continued task', async () => (await source()).includes('- [ ] second')).catch(async (failure) => {
      throw new Error(`${failure.message}: source ${JSON.stringify(await source())}`);
    });
    // A front-matter edit in the source view reaches the properties of the rich view.
    await browser.keys(['Control', 'Home']);
    // One key a call: the driver drops a key sent twice in a row.
    for (const key of ['ArrowDown', 'ArrowDown', 'End']) await browser.keys([key]);
    await browser.keys('z');
    await browser.keys(['Control', 'f']);
    await until('the search panel', () => browser.execute(() => !!document.querySelector('.cm-search')));
    await screenshot(browser, 'note-source');
    await until('the source edit saved', () => disk('Props.md').includes('- [ ] second') && disk('Props.md').includes('alphaz')).catch(async (failure) => {
      throw new Error(`${failure.message}: disk ${JSON.stringify(disk('Props.md'))}, source ${JSON.stringify(await source())}`);
    });
    assert.ok(disk('Props.md').startsWith(frontMatter.replace('alpha', 'alphaz')), JSON.stringify(disk('Props.md')));
    await (await browser.$('[data-probe="toggle-source"]')).click();
    await until('the properties after switching back', async () => JSON.stringify(await chips()) === JSON.stringify(['alphaz']));
    assert.ok((await editorText()).includes('second'));

    // A note with a callout, a footnote and task stamps, the footnote's tip shown.
    await showNote('Deco.md', 'shown on hover');
    await (await browser.$('.prose-note .footnote-num')).moveTo();
    await until('the footnote tip', () => browser.execute(() => document.querySelector('.footnote-tip')?.textContent === 'The note, shown on hover.'));
    await screenshot(browser, 'note-decorations');
  });

  test('figures: opening a 5,000-line note and a keystroke in it', async () => {
    // The page runs already with another note shown; the long one is then clicked in the tree.
    await browser.execute((key) => localStorage.removeItem(key), probeKey);
    await reloadPage(browser);
    await until('the tree row of the long note', () => browser.execute(() => !!document.querySelector('[data-rel="Big.md"]')));
    await browser.execute(() => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: 'Plan.md' } }));
    await until('the short note shown', async () => (await editorText()).includes('line three'));
    // Both figures are taken after the frame that shows the text has been painted: the check
    // runs in a frame callback, and a message posted from it arrives once that frame is done.
    await browser.execute(() => {
      const afterPaint = (then) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => then(performance.now());
        channel.port2.postMessage(null);
      };
      const figures = {};
      window.__openFigures = figures;
      const start = performance.now();
      const watch = () => {
        const editor = document.querySelector('[data-note-view="vault:Big.md"] .prose-note');
        const first = editor?.firstElementChild?.textContent ?? '';
        if (figures.text === undefined && first.startsWith('Line 1 of the long note')) {
          figures.text = null;
          afterPaint((at) => {
            figures.text = at - start;
          });
        }
        if ((editor?.childElementCount ?? 0) >= 5000 && editor.children[4999].textContent.startsWith('Line 5000')) {
          afterPaint((at) => {
            figures.whole = at - start;
          });
        } else requestAnimationFrame(watch);
      };
      document.querySelector('[data-rel="Big.md"]').click();
      requestAnimationFrame(watch);
    });
    const opened = await until(
      'the long note painted',
      () => browser.execute(() => (typeof window.__openFigures.text === 'number' && window.__openFigures.whole !== undefined ? window.__openFigures : null)),
      120000,
    ).catch(async (failure) => {
      await screenshot(browser, 'note-long-open');
      throw failure;
    });
    assert.ok(opened.text !== undefined && opened.whole !== undefined, JSON.stringify(opened));
    // Real key presses at the end of the middle block: each one is timed in the page from its
    // key-down to the end of the frame that shows the typed character.
    await browser.execute(() => {
      const editor = document.querySelector('[data-note-view="vault:Big.md"] .prose-note');
      const range = document.createRange();
      range.selectNodeContents(editor.children[2500]);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      editor.focus();
      window.__keyFrames = [];
      editor.addEventListener(
        'keydown',
        () => {
          const start = performance.now();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => window.__keyFrames.push(performance.now() - start);
            channel.port2.postMessage(null);
          });
        },
        { capture: true },
      );
    });
    for (let i = 0; i < 21; i += 1) {
      await browser.keys('x');
      await until('the key drawn', () => browser.execute((n) => window.__keyFrames.length > n, i));
    }
    const frames = await browser.execute(() => [...window.__keyFrames]);
    frames.sort((x, y) => x - y);
    console.log(`note pane: 5,000-line note clicked in the tree, its text painted after ${opened.text.toFixed(0)} ms, the whole note in the editor after ${opened.whole.toFixed(0)} ms`);
    console.log(`note pane: keystroke to frame in a 5,000-line note, median ${frames[10].toFixed(1)} ms, worst ${frames.at(-1).toFixed(1)} ms`);
    await until('the typed text saved', () => disk('Big.md').includes('x'.repeat(21)), 30000);
  });

  test('closing the window right after typing leaves the text on disk', async () => {
    await showNote('Plan.md', 'line two unsaved');
    await typeAfter('line two unsaved', ' last words');
    await closeWindow(driver, browser);
    await until('the program ended', () => existsSync(home.env.TAMSEL_EXIT_FILE));
    assert.equal(readFileSync(home.env.TAMSEL_EXIT_FILE, 'utf8').trim(), '0');
    assert.ok(disk().includes('line two unsaved last words'), disk());
  });
});
