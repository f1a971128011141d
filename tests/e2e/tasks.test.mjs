// The tasks view in the real program: a project opened from the tree, a status cycle that
// rewrites the file's line, a card dragged to Done and one onto a card of another column on
// the board, a real agent (`tamsel mcp`) claiming a task, "Copy for an agent" putting its
// brief on the clipboard, the peek keeping typed text when the note changed on disk
// meanwhile, a claimed task given its own page, and a card dropped onto another of its
// column moving its line.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, tamselBin, until } from './harness.mjs';

const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StdioClientTransport } = await import(join(sdk, 'client/stdio.js'));

const shopping = '- [ ] buy milk\n- [ ] buy bread\n- [/] call the bank !high\n\n## Later\n\n- [ ] paint the door\n';
const peekNote = '# Peek\n\nintro line\n\n## Work\n\n- [ ] peek task\nwords under it\n\n## Other\n\n- [ ] other task\n';

describe('the tasks view', () => {
  let program;
  let home;
  let browser;
  let vault;
  let agent;
  const notePath = (rel) => join(vault, 'notes', rel);
  const disk = (rel) => readFileSync(notePath(rel), 'utf8');
  const lineOf = (rel, n) => disk(rel).split('\n')[n];
  const card = (key) => `[data-issue-key="${key}"]`;
  const exists = (selector) => browser.execute((s) => !!document.querySelector(s), selector);
  const textOf = (selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
  const toasts = () =>
    browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent));

  /** Opens an issue's menu by the event a right click gives (the driver's own right click
   *  leaves its button held in the web view). */
  const openMenu = (key) =>
    browser.execute((s) => {
      const el = document.querySelector(s);
      const box = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 20, clientY: box.top + 10 }));
    }, card(key));
  // The screen can lag a little behind the page: a screenshot waits for it to settle.
  const shot = async (name) => {
    await sleep(600);
    await screenshot(browser, name);
  };
  /** Puts the caret of a text area just after `text` in it. */
  const caretAfter = async (selector, text) => {
    await (await browser.$(selector)).click();
    await browser.execute(
      (s, t) => {
        const area = document.querySelector(s);
        const at = area.value.indexOf(t) + t.length;
        area.setSelectionRange(at, at);
      },
      selector,
      text,
    );
  };
  // Presses the card `dragged`, goes to the point `via(start)` in `viaSteps` moves, then onto
  // the middle of the card `onto` in ten, and holds there: the caller lets go.
  const holdOnto = async (dragged, onto, via, viaSteps) => {
    const from = await (await browser.$(dragged)).getLocation();
    const target = await browser.$(onto);
    const to = await target.getLocation();
    const size = await target.getSize();
    const start = { x: Math.round(from.x + 40), y: Math.round(from.y + 12) };
    const mid = via(start);
    const end = { x: Math.round(to.x + size.width / 2), y: Math.round(to.y + size.height / 2) };
    const pointer = browser.action('pointer').move({ x: start.x, y: start.y }).down();
    for (let i = 1; i <= viaSteps; i++) {
      pointer.move({ x: Math.round(start.x + ((mid.x - start.x) * i) / viaSteps), y: Math.round(start.y + ((mid.y - start.y) * i) / viaSteps), duration: 30 });
    }
    for (let i = 1; i <= 10; i++) {
      pointer.move({ x: Math.round(mid.x + ((end.x - mid.x) * i) / 10), y: Math.round(mid.y + ((end.y - mid.y) * i) / 10), duration: 30 });
    }
    await pointer.pause(150).perform(true);
  };
  const menuItem = (label) => browser.$(`//*[@role="menu"]//*[@role="menuitem"][normalize-space(.)="${label}"]`);

  before(async () => {
    program = await startProgram('tasks', {
      vaultName: 'Tasks Vault',
      notes: {
        'Home/.tamsel-project': '',
        'Home/Shopping.md': shopping,
        'Home/Peek.md': peekNote,
        'Loose.md': '# Loose\n\n- [ ] outside any project\n',
      },
      config: (root) => ({ cliAccess: { [root]: 'full' } }),
    });
    ({ browser, home, vault } = program);
    const transport = new StdioClientTransport({ command: tamselBin, args: ['mcp', '--vault', vault], env: home.env, stderr: 'pipe' });
    agent = new Client({ name: 'e2e-agent', version: '1.0.0' });
    await agent.connect(transport);
    await until('the project folder in the tree', () => exists('[role="tree"] [data-project-tasks="Home"]'));
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await program?.stop();
  });

  test('the tree opens the project’s tasks as a list, and a status cycle rewrites the file’s line', async () => {
    await (await browser.$('[role="tree"] [data-project-tasks="Home"]')).click();
    await until('the list of the project', () => exists(card('Home/Shopping.md:1')));
    assert.equal(await textOf('[data-scope-button]'), 'Home');
    assert.ok(!(await exists(card('Loose.md:2'))), 'a task outside the project is not shown');
    assert.equal(await textOf('[data-progress]'), '0 of 6 done');
    await shot('tasks-list');

    const status = `${card('Home/Shopping.md:1')} [data-status-button]`;
    await (await browser.$(status)).click();
    await until('the line marked in progress', () => lineOf('Home/Shopping.md', 1).startsWith('- [/] buy bread'));
    await until('the row showing it', () => exists(`${status}[data-status-button="doing"]`));
    await (await browser.$(status)).click();
    await until('the line marked done', () => /^- \[x\] buy bread\b/.test(lineOf('Home/Shopping.md', 1)));
    // The filter "Open" drops it once it is done; the other lines are as they were.
    await until('the done task gone from the open list', async () => !(await exists(card('Home/Shopping.md:1'))));
    assert.equal(lineOf('Home/Shopping.md', 0), '- [ ] buy milk');
    assert.equal(lineOf('Home/Shopping.md', 2), '- [/] call the bank !high');
    assert.equal(await textOf('[data-progress]'), '1 of 6 done');

    // The keys: J selects the first task, 3 gives it a priority, 0 takes it away again.
    await browser.keys(['j']);
    await until('the first task selected', () => exists(`${card('Home/Peek.md:6')}[data-selected]`));
    await browser.keys(['3']);
    await until('the priority written', () => lineOf('Home/Peek.md', 6) === '- [ ] peek task !medium');
    await until('the row showing it', () => exists(`${card('Home/Peek.md:6')} [data-priority="medium"]`));
    await browser.keys(['0']);
    await until('the priority removed', () => lineOf('Home/Peek.md', 6) === '- [ ] peek task');
  });

  test('a card dragged to Done writes - [x] and updates the progress', async () => {
    await (await browser.$('[data-choice="board"]')).click();
    await until('the board', () => exists(`[data-board] ${card('Home/Shopping.md:0')}`));
    const from = await (await browser.$(card('Home/Shopping.md:0'))).getLocation();
    const column = await browser.$('[data-column="done"]');
    const to = await column.getLocation();
    const size = await column.getSize();
    const start = { x: Math.round(from.x + 40), y: Math.round(from.y + 12) };
    const end = { x: Math.round(to.x + size.width / 2), y: Math.round(to.y + size.height - 20) };
    const pointer = browser.action('pointer').move({ x: start.x, y: start.y }).down();
    for (let i = 1; i <= 10; i++) {
      pointer.move({ x: Math.round(start.x + ((end.x - start.x) * i) / 10), y: Math.round(start.y + ((end.y - start.y) * i) / 10), duration: 30 });
    }
    pointer.pause(100).up();
    await pointer.perform();
    await until('the line marked done', () => /^- \[x\] buy milk\b/.test(lineOf('Home/Shopping.md', 0))).catch(async (failure) => {
      await shot('tasks-drag-failed');
      throw failure;
    });
    await until('the card in the done column', () => exists(`[data-column="done"] ${card('Home/Shopping.md:0')}`));
    await until('the progress', async () => (await textOf('[data-progress]')) === '2 of 6 done');
  });

  test('a card dropped onto a card of another column takes its status; the drag rings that card and lights its column', async () => {
    const dragged = card('Home/Peek.md:11');
    const onto = card('Home/Shopping.md:2');
    await until('the cards', async () => (await exists(`[data-column="todo"] ${dragged}`)) && (await exists(`[data-column="doing"] ${onto}`)));
    // Down the todo column first, across the gaps between its cards, then onto the target.
    await holdOnto(dragged, onto, (start) => ({ x: start.x, y: start.y + 150 }), 6);
    try {
      await until('the target ringed', () => exists(`${onto}[data-ringed]`));
      assert.equal(await browser.execute(() => document.querySelectorAll('[data-ringed]').length), 1);
      const lit = await browser.execute(() => [...document.querySelectorAll('[data-column]')].filter((c) => c.className.includes('bg-active')).map((c) => c.dataset.column));
      assert.deepEqual(lit, ['doing']);
      await shot('tasks-drag-onto-card');
    } finally {
      await browser.action('pointer').up().perform();
    }
    await until('the line marked in progress', () => lineOf('Home/Peek.md', 11) === '- [/] other task');
    await until('the card in the doing column', () => exists(`[data-column="doing"] ${dragged}`));
    assert.equal(lineOf('Home/Shopping.md', 2), '- [/] call the bank !high', 'the target is as it was');
    assert.ok(!(await exists('[data-ringed]')), 'no ring left after the drop');
  });

  test('an agent claiming a task shows its badge', async () => {
    const claimed = await agent.callTool({ name: 'claim_issue', arguments: { path: 'Home/Shopping.md', line: 6, text: 'paint the door' } });
    assert.notEqual(claimed.isError, true, JSON.stringify(claimed));
    await until('the line claimed on disk', () => /^- \[\/\] paint the door \+\S+/.test(lineOf('Home/Shopping.md', 6)));
    const badge = `[data-column="doing"] ${card('Home/Shopping.md:6')} [data-agent]`;
    await until('the agent’s badge on the card', () => exists(badge), 20000);
    const name = await browser.execute((s) => document.querySelector(s).getAttribute('data-agent'), badge);
    assert.ok(lineOf('Home/Shopping.md', 6).includes(`+${name}`), `${name} in ${lineOf('Home/Shopping.md', 6)}`);
    assert.ok((await textOf(badge)).includes(name));
    await shot('tasks-board');
  });

  test('"Copy for an agent" puts the brief on the clipboard', async () => {
    await openMenu('Home/Shopping.md:0');
    await (await menuItem('Copy for an agent')).click();
    await until('the notice', async () => (await toasts()).some((t) => t.includes('Copied — paste it to your agent')));
    // The page may not read the clipboard by itself: the text is pasted, as a user would,
    // into a text area made for it.
    await browser.execute(() => {
      const area = document.createElement('textarea');
      area.id = 'e2e-paste';
      area.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px;z-index:2000';
      document.body.append(area);
      area.focus();
    });
    await browser.keys(['\uE009', 'v']);
    const pasted = await until('the pasted text', () => browser.execute(() => document.getElementById('e2e-paste').value));
    await browser.execute(() => document.getElementById('e2e-paste').remove());
    assert.ok(pasted.startsWith('Work on this issue from the Tamsel project "Home":\n\n> buy milk'), pasted);
    assert.ok(pasted.includes('- Where it is written: Home/Shopping.md, line 1\n'), pasted);
  });

  test('the peek keeps its text when the note changed on disk meanwhile', async () => {
    await (await browser.$('[data-choice="list"]')).click();
    const key = 'Home/Peek.md:6';
    await until('the list', () => exists(card(key)));
    await (await browser.$(`${card(key)} [data-issue-title]`)).moveTo();
    await (await browser.$(`${card(key)} [data-peek-button]`)).click();
    const area = '[data-task-peek] textarea';
    await until('the section in the peek', async () => (await browser.execute((s) => document.querySelector(s)?.value ?? '', area)).includes('words under it'));
    assert.equal(await textOf('[data-peek-heading]'), 'Work');

    // Someone else changes the note; the user, who has not seen it, types in the peek.
    writeFileSync(notePath('Home/Peek.md'), peekNote.replace('intro line', 'intro line, changed elsewhere'));
    await sleep(300);
    await caretAfter(area, 'words under it');
    await browser.keys(' typed here');
    await until('the conflict bar', () => exists('[data-peek-bar="conflict"]'));
    const typed = () => browser.execute((s) => document.querySelector(s).value, area);
    assert.ok((await typed()).includes('typed here'));
    assert.ok(!disk('Home/Peek.md').includes('typed here'), 'nothing written over the other change');
    assert.ok(disk('Home/Peek.md').includes('changed elsewhere'));
    await shot('tasks-peek-conflict');

    // Neither closing nor choosing another task drops the text.
    await (await browser.$('[data-peek-close]')).click();
    await sleep(400);
    assert.ok(await exists('[data-task-peek]'), 'the peek stays open');
    assert.ok((await typed()).includes('typed here'));
    await (await browser.$(`${card('Home/Peek.md:11')} [data-issue-title]`)).moveTo();
    await (await browser.$(`${card('Home/Peek.md:11')} [data-peek-button]`)).click();
    await sleep(400);
    assert.ok((await typed()).includes('typed here'));
    assert.equal(await textOf('[data-peek-heading]'), 'Work');

    // Reload takes the note's text; then the peek saves and closes as usual.
    await (await browser.$('[data-peek-reload]')).click();
    await until('the changed text in the peek', async () => (await typed()).includes('words under it') && !(await typed()).includes('typed here'));
    await caretAfter(area, 'words under it');
    await browser.keys(' saved now');
    await until('the typed text written', () => disk('Home/Peek.md').includes('words under it saved now'));
    assert.ok(disk('Home/Peek.md').includes('changed elsewhere'));
    await shot('tasks-peek');
    await (await browser.$('[data-peek-close]')).click();
    await until('the peek closed', async () => !(await exists('[data-task-peek]')));
  });

  test('"Give it its own page" makes a note of the task and links the line to it, keeping the claim', async () => {
    const key = 'Home/Shopping.md:6';
    await until('the claimed task', () => exists(card(key)));
    const claim = lineOf('Home/Shopping.md', 6).match(/ \+\S+$/)?.[0];
    assert.ok(claim, lineOf('Home/Shopping.md', 6));
    await openMenu(key);
    await (await menuItem('Give it its own page')).click();
    await until('the line linked', () => lineOf('Home/Shopping.md', 6).startsWith('- [/] [paint the door]('));
    const [, target] = lineOf('Home/Shopping.md', 6).match(/^- \[\/\] \[paint the door\]\(([^)]+)\)(.*)$/) ?? [];
    assert.equal(lineOf('Home/Shopping.md', 6), `- [/] [paint the door](${target})${claim}`);
    const page = decodeURIComponent(target);
    assert.ok(page.startsWith('Home/'), page);
    assert.doesNotThrow(() => disk(page), `${page} written`);
    await until('the new page shown', async () => (await browser.execute(() => window.__tamselStores.vault().view?.note?.rel ?? null)) === page);
    await shot('tasks-own-page');
  });

  test('a card dropped onto a card above it in its column, of its note, goes before it', async () => {
    await browser.execute(() => window.__tamselStores.vault().setView({ type: 'projects' }));
    await until('the tasks view', () => exists('[data-choice="board"]'));
    await (await browser.$('[data-choice="board"]')).click();
    const dragged = card('Home/Shopping.md:1');
    const onto = card('Home/Shopping.md:0');
    await until('the cards', async () => (await exists(`[data-column="done"] ${dragged}`)) && (await exists(`[data-column="done"] ${onto}`)));
    // Down its own column first, then up onto the card above, crossing the gap between them.
    await holdOnto(dragged, onto, (start) => ({ x: start.x, y: start.y + 60 }), 5);
    try {
      await until('the target ringed', () => exists(`${onto}[data-ringed]`));
    } finally {
      await browser.action('pointer').up().perform();
    }
    await until('the lines swapped', () => /^- \[x\] buy bread\b/.test(lineOf('Home/Shopping.md', 0)) && /^- \[x\] buy milk\b/.test(lineOf('Home/Shopping.md', 1)));
    assert.ok(!(await exists('[data-ringed]')), 'no ring left after the drop');
  });
});
