// Saving notes under hard conditions in the real program: a real agent (`tamsel mcp`)
// rewriting the very line the user types in (the user's text stays, the agent's is the newest
// history snapshot, the toast leads to the history), an agent changing other lines (its blocks
// are marked for a while), a note that is not UTF-8 (never written), a 20 MB note, a note that
// another program rewrites every 100 ms while the user types, and the memory of the page with
// ten notes open (printed). Single notes are shown through the automation-only probe key.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { closeWindow, processesOf, reloadPage, residentKbOf, screenshot, sleep, startProgram, tamselBin, treeOf, until } from './harness.mjs';

const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StdioClientTransport } = await import(join(sdk, 'client/stdio.js'));

const probeKey = 'tamsel:e2e:probe';
// Bytes that are no UTF-8: a lone continuation byte and a cut two-byte sequence.
const notText = Buffer.concat([Buffer.from('# Broken\n\nsome text '), Buffer.from([0x80, 0xff, 0xc3]), Buffer.from('\n')]);
const hugeLine = (i) => `Paragraph ${i} ${'of the very large note, written to see the editor cope; '.repeat(18)}end.`;

describe('saving under hard conditions', () => {
  let program;
  let home;
  let driver;
  let browser;
  let vault;
  let agent;

  const notePath = (name) => join(vault, 'notes', name);
  const disk = (name) => readFileSync(notePath(name), 'utf8');
  const editorText = () => browser.execute(() => document.querySelector('[data-probe="note"] .prose-note')?.textContent ?? '');
  const toastTexts = () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent ?? ''));
  const failWith = (what) => async (failure) => {
    throw new Error(`${failure.message}: ${await what()}`);
  };

  // `pauseMs` between looks: gathering a large note's text takes the page's thread from its
  // own loading.
  async function showNote(rel, marker, timeoutMs = 15000, pauseMs = 0) {
    await browser.execute((key, value) => localStorage.setItem(key, value), probeKey, `note:${rel}`);
    await reloadPage(browser);
    // Looked for in the page: a large note's text is megabytes to carry over the driver.
    const holds = async () => {
      await sleep(pauseMs);
      return browser.execute((text) => document.querySelector('[data-probe="note"] .prose-note')?.textContent?.includes(text) ?? false, marker);
    };
    await until(`the note ${rel} in the editor`, holds, timeoutMs);
  }

  // Puts the caret at the end of the block holding `text` and types `typed`.
  async function typeAfter(text, typed) {
    const block = await browser.$(`//*[@data-probe="note"]//div[contains(@class,"prose-note")]//*[self::p or self::h1][contains(., "${text}")]`);
    await block.waitForExist({ timeout: 10000 }).catch(async () => {
      const shown = await browser.execute(() => document.querySelector('[data-probe="note"]')?.innerHTML.slice(0, 3000) ?? 'no probe');
      throw new Error(`no block holding "${text}" in the probe's note: ${shown}`);
    });
    await block.click();
    await browser.keys(['End']);
    await browser.keys(typed);
  }

  // The note's history snapshots, oldest first (their names are their times).
  const snapshots = (rel) => {
    const folder = join(vault, '.tamsel', 'history', rel);
    if (!existsSync(folder)) return [];
    return readdirSync(folder)
      .filter((name) => /^\d+$/.test(name))
      .sort((a, b) => Number(a) - Number(b))
      .map((name) => readFileSync(join(folder, name), 'utf8'));
  };

  before(async () => {
    const mids = {};
    for (let n = 1; n <= 10; n += 1) {
      const body = Array.from({ length: 400 }, (_, i) => `Note ${n}, line ${i + 1}: **some** words and a [[Busy]] link.`).join('\n\n');
      mids[`Mid ${n}.md`] = `# Mid ${n}\n\n${body}\n`;
    }
    program = await startProgram('saving', {
      vaultName: 'Vault',
      notes: {
        'Same.md': '# Same\n\nshared line\n\nquiet line\n',
        'Other.md': '# Other\n\nfirst line\n\nmiddle line\n\nlast line\n',
        'Broken.md': notText,
        'Huge.md': `# Huge\n\n${Array.from({ length: 20000 }, (_, i) => hugeLine(i + 1)).join('\n\n')}\n`,
        'Busy.md': '# Busy\n\ntyped here\n\nOutside count: 0\n',
        'Reopen.md': '# Reopen\n\nkept line\n',
        ...mids,
      },
      config: (root) => ({ cliAccess: { [root]: 'full' } }),
      prepare: ({ home: h }) => {
        h.env.TAMSEL_EXIT_FILE = join(h.base, 'exit-code');
      },
    });
    ({ browser, home, driver, vault } = program);
    const transport = new StdioClientTransport({ command: tamselBin, args: ['mcp', '--vault', vault], env: home.env, stderr: 'pipe' });
    agent = new Client({ name: 'e2e-agent', version: '1.0.0' });
    await agent.connect(transport);
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await program?.stop();
  });

  async function agentWrites(rel, content) {
    const written = await agent.callTool({ name: 'update_note', arguments: { path: rel, content } });
    assert.notEqual(written.isError, true, JSON.stringify(written));
  }

  test('an agent rewriting the line the user types in: the user’s text stays, the agent’s is in the history', async () => {
    await showNote('Same.md', 'quiet line');
    await browser.execute(() => {
      window.__historyAsked = [];
      window.addEventListener('tamsel:show-history', (event) => window.__historyAsked.push(event.detail));
    });
    await typeAfter('shared line', ' one');
    await until('the first keys saved', () => disk('Same.md').includes('shared line one'));
    // The agent rewrites that same line; the user types on before the page re-reads the note.
    const theirs = disk('Same.md').replace('shared line one', 'shared line rewritten by the agent');
    await agentWrites('Same.md', theirs);
    await browser.keys(' two');
    await until('the kept toast', async () => (await toastTexts()).some((t) => t.includes('changed the same lines')), 15000).catch(
      failWith(async () => `toasts ${JSON.stringify(await toastTexts())}, disk ${JSON.stringify(disk('Same.md'))}`),
    );
    // The toast goes after a few seconds: it is looked at and answered first.
    await screenshot(browser, 'saving-kept');
    const toast = (await toastTexts()).find((t) => t.includes('changed the same lines'));
    await (await browser.$('//*[@data-sonner-toast]//button[contains(., "Show history")]')).click();
    await until('the history asked for', async () => (await browser.execute(() => window.__historyAsked)).length > 0);
    assert.deepEqual(await browser.execute(() => window.__historyAsked), ['Same.md']);
    // The note's history dialog answers it, the agent's text its newest snapshot.
    await until('the history dialog', () => browser.execute(() => !!document.querySelector('[data-history-dialog] [data-history-entry]')));
    await sleep(400);
    await (await browser.$('//*[@data-history-dialog]//button[normalize-space(.)="Close"]')).click();
    await until('the history dialog closed', () => browser.execute(() => !document.querySelector('[data-history-dialog]'))).catch(async (failure) => {
      await screenshot(browser, 'saving-history-stuck');
      throw new Error(`${failure.message}: ${await browser.execute(() => document.querySelectorAll('[data-history-dialog]').length)}`);
    });
    assert.ok(toast.includes('Your text is saved; theirs is in the note’s history.'), toast);
    assert.ok(disk('Same.md').includes('shared line one two'), disk('Same.md'));
    assert.ok(!disk('Same.md').includes('rewritten by the agent'));
    assert.ok((await editorText()).includes('shared line one two'));
    assert.equal(snapshots('Same.md').at(-1), theirs, 'the agent’s text is the newest snapshot');
    // Nothing else happens to the text once the toast is answered.
    await sleep(1500);
    assert.ok(disk('Same.md').includes('shared line one two'));
    assert.ok((await editorText()).includes('shared line one two'));
  });

  test('after a merge the agent’s blocks are marked, and the marks go after 15 s', async () => {
    await showNote('Other.md', 'last line');
    const marks = () =>
      browser.execute(() => ({
        // The block's own text: the mark's button sits inside the block it marks.
        blocks: [...document.querySelectorAll('[data-probe="note"] .prose-note > .change-mark')].map((b) => {
          const copy = b.cloneNode(true);
          for (const button of copy.querySelectorAll('.change-mark-agent')) button.remove();
          return copy.textContent;
        }),
        buttons: [...document.querySelectorAll('[data-probe="note"] .change-mark-agent')].map((b) => b.getAttribute('aria-label') ?? b.title ?? b.textContent),
      }));
    await typeAfter('first line', ' mi');
    await until('the first keys saved', () => disk('Other.md').includes('first line mi'));
    await agentWrites('Other.md', disk('Other.md').replace('last line', 'last line by the agent'));
    await browser.keys('ne');
    await until('the merged text in the editor', async () => (await editorText()).includes('last line by the agent')).catch(
      failWith(async () => `disk ${JSON.stringify(disk('Other.md'))}, editor ${JSON.stringify(await editorText())}`),
    );
    const marked = await until('the agent’s block marked', async () => {
      const now = await marks();
      return now.blocks.length > 0 ? now : null;
    });
    assert.deepEqual(marked.blocks, ['last line by the agent']);
    assert.equal(marked.buttons.length, 1);
    assert.match(marked.buttons[0], /changed this — click to see what/);
    assert.ok(disk('Other.md').includes('first line mine') && disk('Other.md').includes('last line by the agent'));
    await screenshot(browser, 'saving-marked');
    // The caret stayed where the user typed.
    await browser.keys('!');
    await until('the next key saved in the same place', () => disk('Other.md').includes('first line mine!\n'));
    assert.ok(disk('Other.md').includes('last line by the agent'));
    const markedAt = Date.now();
    await until('the marks cleared', async () => (await marks()).blocks.length === 0, 25000);
    const lasted = Date.now() - markedAt;
    assert.ok(lasted > 10000, `the marks went after ${lasted} ms`);
  });

  test('a note that is not UTF-8 shows the missing-note message and is never written', async () => {
    await browser.execute((key) => localStorage.setItem(key, 'note:Broken.md'), probeKey);
    await reloadPage(browser);
    const message = () => browser.execute(() => document.querySelector('[data-probe="note"] h1')?.textContent ?? '');
    await until('the message', async () => (await message()) === 'This note no longer exists.');
    // Typing anywhere in the pane, even into the hidden editor's place, writes nothing.
    await (await browser.$('[data-probe="note"]')).click();
    await browser.keys('typed into nothing');
    await browser.execute(() => {
      const editor = document.querySelector('[data-probe="note"] .prose-note');
      editor?.focus();
      document.execCommand('insertText', false, 'forced');
    });
    await browser.keys('more');
    // Nor does the source view offer the note for editing.
    await (await browser.$('[data-probe="toggle-source"]')).click();
    await sleep(300);
    assert.equal(await browser.execute(() => document.querySelector('[data-probe="note"] .cm-content')), null);
    await browser.keys('source keys');
    await (await browser.$('[data-probe="toggle-source"]')).click();
    await sleep(1500);
    assert.deepEqual(readFileSync(notePath('Broken.md')), notText);
    assert.equal(snapshots('Broken.md').length, 0);
    await screenshot(browser, 'saving-not-utf8');
  });

  test('figure: memory of the page with ten notes open', async () => {
    await browser.execute((key) => localStorage.removeItem(key), probeKey);
    await reloadPage(browser);
    await until('the vault store', () => browser.execute(() => !!window.__tamselStores?.vault().root));
    const pages = () => {
      const web = processesOf(tamselBin)
        .flatMap((pid) => treeOf(pid))
        .filter((pid) => {
          try {
            return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
          } catch {
            return false;
          }
        });
      return [...new Set(web)];
    };
    const measure = async () => {
      const heap = await browser.execute(() => (performance.memory ? performance.memory.usedJSHeapSize : null));
      return { heap, residentKb: pages().reduce((sum, pid) => sum + residentKbOf(pid), 0) };
    };
    const first = await measure();
    for (let n = 1; n <= 10; n += 1) {
      await browser.execute((rel) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel } }), `Mid ${n}.md`);
      await until(`note ${n} shown`, () =>
        browser.execute((rel) => document.querySelector(`[data-note-view="vault:${rel}"] .prose-note`)?.textContent.includes('line 400') ?? false, `Mid ${n}.md`),
      );
    }
    const open = await browser.execute(() => document.querySelectorAll('[data-note-view]').length);
    await sleep(1000);
    const tenOpen = await measure();
    const heap = tenOpen.heap === null ? 'no performance.memory' : `JS heap ${(tenOpen.heap / 1e6).toFixed(1)} MB`;
    console.log(
      `saving: page with ${open} note views open: web process resident ${(tenOpen.residentKb / 1024).toFixed(0)} MB (${(first.residentKb / 1024).toFixed(0)} MB before), ${heap}`,
    );
    assert.ok(open >= 10, `${open} note views`);
    // The later cases work in the probe's view alone: ten restored tabs would only slow every
    // reload down.
    await browser.execute(() => {
      const tabs = window.__tamselStores.tabs();
      tabs.closeMany([...tabs.tabs]);
      window.__tamselStores.vault().setView(null);
    });
    await sleep(400);
  });

  test('a note closed while its save is slow and opened again at once goes on saving', async () => {
    const rel = 'Reopen.md';
    const editor = `[data-note-view="vault:${rel}"] .prose-note`;
    const shown = (marker) => until(`${rel} showing ${marker}`, () => browser.execute((sel, m) => document.querySelector(sel)?.textContent.includes(m) ?? false, editor, marker));
    const typeIn = async (text, typed) => {
      await (await browser.$(`//div[@data-note-view="vault:${rel}"]//p[contains(., "${text}")]`)).click();
      await browser.keys(['End']);
      await browser.keys(typed);
    };
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await shown('kept line');
    await typeIn('kept line', ' one');
    await until('the first keys saved', () => disk(rel).includes('kept line one'));
    // A slow disk: every save is answered 1.5 s late.
    await browser.execute(() => {
      const send = window.fetch.bind(window);
      window.fetch = (url, init) => {
        const answer = send(url, init);
        if (!String(url).endsWith('/save_note')) return answer;
        const wait = () => new Promise((done) => setTimeout(done, 1500));
        return answer.then(
          (value) => wait().then(() => value),
          (error) => wait().then(() => Promise.reject(error)),
        );
      };
    });
    await browser.keys(' two');
    await sleep(800);
    await browser.keys(' third');
    // The tab is closed with that save in flight and one more change unsaved, and opened again.
    await browser.execute((r) => {
      window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: 'Same.md' } });
      window.__tamselStores.tabs().close({ kind: 'vault', rel: r });
    }, rel);
    await until('the tab closed', () => browser.execute((sel) => !document.querySelector(sel), editor));
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await shown('kept line one two third').catch(
      failWith(async () => `editor ${JSON.stringify(await browser.execute((sel) => document.querySelector(sel)?.textContent, editor))}, disk ${JSON.stringify(disk(rel))}`),
    );
    await until('both saves written', () => disk(rel).includes('kept line one two third'), 15000);
    await sleep(2000);
    await typeIn('kept line', ' four');
    await until('the keys typed after opening it again saved', () => disk(rel).includes('kept line one two third four'), 15000).catch(
      failWith(async () => `disk ${JSON.stringify(disk(rel))}`),
    );
  });

  test('a 20 MB note opens, and typing in it saves it whole', async () => {
    const before = statSync(notePath('Huge.md')).size;
    assert.ok(before > 20 * 1000 * 1000, `${before} bytes`);
    const started = Date.now();
    await showNote('Huge.md', 'Paragraph 20000 ', 180000, 1000);
    const read = await browser.executeAsync((r, done) => {
      const start = performance.now();
      window.__TAMSEL_SHELL__.invoke('read_note', { rel: r }).then((text) => done({ ms: performance.now() - start, length: text.length }));
    }, 'Huge.md');
    console.log(`saving: a ${(before / 1e6).toFixed(1)} MB note shown in ${Date.now() - started} ms (reload included); its read_note alone ${read.ms.toFixed(0)} ms`);
    await typeAfter('Huge', ' typed');
    const saved = await until('the typed text saved', () => (disk('Huge.md').startsWith('# Huge typed\n\n') ? statSync(notePath('Huge.md')).size : 0), 120000);
    console.log(`saving: the 20 MB note saved ${Date.now() - started} ms after the reload began`);
    assert.equal(saved, before + ' typed'.length);
    assert.equal(disk('Huge.md'), `# Huge typed\n\n${Array.from({ length: 20000 }, (_, i) => hugeLine(i + 1)).join('\n\n')}\n`);
  });

  test('a note rewritten every 100 ms by another program while the user types keeps every typed key', async () => {
    await showNote('Busy.md', 'Outside count: 0');
    // The other program reads the note, counts up its own line and writes it back whole
    // (through a rename, so that nobody reads a half-written file).
    let count = 0;
    let writing = true;
    const writer = (async () => {
      while (writing) {
        count += 1;
        const next = disk('Busy.md').replace(/Outside count: \d+/, `Outside count: ${count}`);
        writeFileSync(notePath('Busy.tmp'), next);
        renameSync(notePath('Busy.tmp'), notePath('Busy.md'));
        await sleep(100);
      }
    })();
    const words = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel'];
    await typeAfter('typed here', ` ${words[0]}`);
    // Bursts of keys with pauses on both sides of the save delay, for about four seconds.
    for (const [i, word] of words.slice(1).entries()) {
      await sleep(i % 2 === 0 ? 300 : 700);
      await browser.keys(` ${word}`);
    }
    await sleep(1200);
    writing = false;
    await writer;
    const typed = `typed here ${words.join(' ')}`;
    await until('every typed key and the last count on disk', () => disk('Busy.md').includes(typed) && disk('Busy.md').includes(`Outside count: ${count}\n`), 15000).catch(
      failWith(async () => `count ${count}, disk ${JSON.stringify(disk('Busy.md'))}, editor ${JSON.stringify(await editorText())}`),
    );
    // The last outside change reaches the editor through the vault watcher and a re-read,
    // which a loaded machine can take a while to deliver.
    await until('the editor showing both', async () => (await editorText()).includes(typed) && (await editorText()).includes(`Outside count: ${count}`), 30000).catch(
      failWith(async () => `editor ${JSON.stringify(await editorText())}`),
    );
    // The toasts settle: one merge toast at most, and no new ones once nobody writes.
    const shown = (await toastTexts()).length;
    assert.ok(shown <= 2, JSON.stringify(await toastTexts()));
    await sleep(3000);
    assert.ok((await toastTexts()).length <= shown, JSON.stringify(await toastTexts()));
    assert.equal(disk('Busy.md'), `# Busy\n\n${typed}\n\nOutside count: ${count}\n`);
  });

  test('a note that is not UTF-8 is left as it was when the window closes', async () => {
    await browser.execute((key) => localStorage.setItem(key, 'note:Broken.md'), probeKey);
    await reloadPage(browser);
    await until('the message', () => browser.execute(() => document.querySelector('[data-probe="note"] h1')?.textContent === 'This note no longer exists.'));
    await browser.keys('late keys');
    await closeWindow(driver, browser);
    await until('the program ended', () => existsSync(home.env.TAMSEL_EXIT_FILE));
    assert.deepEqual(readFileSync(notePath('Broken.md')), notText);
  });
});
