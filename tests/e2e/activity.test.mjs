// Agent activity in the real program with a real agent: `tamsel mcp` started as a child
// speaking MCP over standard input and output to the official SDK client named "Claude Code",
// as that agent would start it. Its status and its write of a note show in the status bar, on
// the note's tree row and tab, and as a review dot until the note is opened; the activity
// window lists the write, shows its diff and opens the note; with "Follow agents" on, the
// note an agent edits opens as it edits it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, startProgram, tamselBin, until } from './harness.mjs';

const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StdioClientTransport } = await import(join(sdk, 'client/stdio.js'));

describe('agent activity and review', () => {
  let program;
  let home;
  let browser;
  let vault;
  let agent;

  const plan = 'Work/Plan.md';
  // The log names the client as the back end writes agent names: without spaces.
  const who = 'Claude-Code';
  const planText = '# Plan\n\nfirst step\nsecond step\nthird step\n';

  before(async () => {
    program = await startProgram('activity', {
      vaultName: 'Vault',
      env: { DO_NOT_TRACK: '1' },
      notes: { [plan]: planText, 'Other.md': '# Other\n\nsomething else\n', 'Work/Tasks.md': '# Tasks\n\n- [ ] Write the summary\n' },
      // The vault lets agents on the command line write.
      config: (root) => ({ cliAccess: { [root]: 'readWrite' } }),
      waitForRel: 'Other.md',
    });
    ({ browser, home, vault } = program);
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await program?.stop();
  });

  const row = (rel) => browser.$(`[role="tree"] [data-rel="${rel}"]`);
  const has = (selector) => browser.execute((s) => !!document.querySelector(s), selector);
  const textOf = (selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);

  test('an agent’s status and write show in the status bar, on the tree row and tab, with a review dot', async () => {
    // The plan is open in a tab, but another note is the one shown.
    await (await row('Work')).click();
    await (await row(plan)).click();
    await until('the plan shown', () => has(`[data-note-view="vault:${plan}"]`));
    await (await row('Other.md')).click();
    await until('the other note shown', () => has('[data-note-view="vault:Other.md"]:not([hidden])'));

    agent = new Client({ name: 'Claude Code', version: '1.0.0' });
    await agent.connect(new StdioClientTransport({ command: tamselBin, args: ['mcp', '--vault', vault], env: home.env, stderr: 'pipe' }));
    const said = await agent.callTool({ name: 'set_status', arguments: { text: 'Tidying the plan' } });
    assert.equal(said.isError, false, JSON.stringify(said));
    const read = await agent.callTool({ name: 'read_note', arguments: { path: plan } });
    assert.equal(read.isError, false, JSON.stringify(read));
    const wrote = await agent.callTool({
      name: 'update_note',
      arguments: { path: plan, content: '# Plan\n\nfirst step\nsecond step, done by the agent\nthird step\nfourth step\n' },
    });
    assert.equal(wrote.isError, false, JSON.stringify(wrote));
    assert.match(readFileSync(join(vault, 'notes', plan), 'utf8'), /fourth step/);

    await until('the presence line', () => textOf(`[data-agent-presence="${who}"] [data-presence-line]`), 20000);
    assert.equal(await textOf(`[data-agent-presence="${who}"] [data-presence-line]`), `${who}: Tidying the plan`);
    await until('the touch mark on the tree row', () => has(`[role="tree"] [data-rel="${plan}"] [data-agent-touch="${who}"][data-touch-edit="true"]`));
    await until('the touch mark on the tab', () => has(`[data-tab-key="vault:${plan}"] [data-agent-touch="${who}"]`));
    await until('the review dot', () => has(`[role="tree"] [data-rel="${plan}"] [data-review-dot]`));
    assert.ok(await has('[role="tree"] [data-rel="Work"] [data-review-dot]'), 'the folder holding it has a dot too');
    assert.ok(!(await has('[role="tree"] [data-rel="Other.md"] [data-review-dot]')), 'the note only read has none');
    await screenshot(browser, 'activity-presence');
  });

  test('the activity window lists the write, shows its changes and opens the note, which clears the dot', async () => {
    await (await browser.$('[data-open-activity]')).click();
    await until('the window with the write', () => has('[data-activity-window] [data-event="edit"]'));
    assert.equal(await textOf(`[data-activity-window] [data-stretch="${who}"] [data-event="edit"] span:nth-child(2)`), `${who} edited Plan`);
    assert.ok(await has(`[data-activity-window] [data-review-row="${plan}"]`), 'the plan waits for review');
    await screenshot(browser, 'activity-window');

    const edit = await browser.$('[data-activity-window] [data-event="edit"]');
    await edit.moveTo();
    await (await edit.$(`[data-see-changes="${plan}"]`)).click();
    await until('the changes dialog', () => has(`[data-changes-dialog="${plan}"]`));
    const rows = await browser.execute(() =>
      [...document.querySelectorAll('[data-changes-dialog] [data-diff]')].map((e) => `${e.getAttribute('data-diff')} ${e.textContent}`),
    );
    assert.deepEqual(rows.filter((r) => !r.startsWith('same')), ['del − second step', 'add + second step, done by the agent', 'add + fourth step']);
    assert.equal(await textOf('[data-changes-dialog] h2'), `What ${who} changed`);
    await screenshot(browser, 'activity-changes');
    await browser.keys(['Escape']);
    await until('the changes dialog closed', async () => !(await has('[data-changes-dialog]')));
    assert.ok(await has('[data-activity-window]'), 'the activity window stays');

    await edit.moveTo();
    await (await edit.$(`[data-open-note="${plan}"]`)).click();
    await until('the plan shown', () => has(`[data-note-view="vault:${plan}"]:not([hidden])`));
    await until('the window closed', async () => !(await has('[data-activity-window]')));
    await until('the dot gone', async () => !(await has(`[role="tree"] [data-rel="${plan}"] [data-review-dot]`)));
    assert.ok(!(await has('[role="tree"] [data-rel="Work"] [data-review-dot]')));
    // Seen stays seen: the page remembers it for the vault.
    const stored = await browser.execute((root) => localStorage.getItem(`tamsel:review:${root}`), vault);
    assert.ok(JSON.parse(stored).seen[plan] > 0, stored);
  });

  test('a task the agent finished opens what it changed for it from its "done by" badge', async () => {
    // The folder is a project, whose tasks the agent lists as it would.
    assert.equal((await call(browser, 'set_project', { rel: 'Work', on: true })).ok, true);
    const listed = await agent.callTool({ name: 'list_issues', arguments: { project: 'Work' } });
    assert.equal(listed.isError, false, JSON.stringify(listed));
    const text = listed.content[0].text;
    const issue = JSON.parse(text).find((i) => i.title === 'Write the summary');
    assert.ok(issue, text);
    const claimed = await agent.callTool({ name: 'claim_issue', arguments: { path: issue.rel, line: issue.line, text: issue.text } });
    assert.equal(claimed.isError, false, JSON.stringify(claimed));
    const wrote = await agent.callTool({ name: 'update_note', arguments: { path: 'Other.md', content: '# Other\n\nsomething else\nthe summary\n' } });
    assert.equal(wrote.isError, false, JSON.stringify(wrote));
    const relisted = await agent.callTool({ name: 'list_issues', arguments: { project: 'Work' } });
    const claimedIssue = JSON.parse(relisted.content[0].text).find((i) => i.line === issue.line);
    assert.equal(claimedIssue.status, 'doing', relisted.content[0].text);
    const line = claimedIssue.text;
    const done = await agent.callTool({ name: 'set_issue_status', arguments: { path: issue.rel, line: issue.line, text: line, status: 'done' } });
    assert.equal(done.isError, false, JSON.stringify(done));

    // The board shows done tasks.
    await browser.execute(() => localStorage.setItem('tamsel.projects.mode', 'board'));
    await browser.execute(() => {
      [...document.querySelectorAll('nav button')].find((b) => b.textContent.trim() === 'Tasks').click();
    });
    await until('the done-by badge', () => has(`[data-view="projects"] [data-done-by="${who}"]`), 30000);
    await (await browser.$(`[data-view="projects"] [data-done-by="${who}"]`)).click();
    await until('the changed note listed', () => has('[data-task-changes] [data-change-rel="Other.md"]'), 30000);
    assert.match(await textOf('[data-task-changes] [data-change-rel="Other.md"]'), /Other\+1 −0/);
    // The task's own note is listed too when the claim's write shares the claim's millisecond
    // (the span includes its start), and then comes first: choose the note that matters here.
    await (await browser.$('[data-task-changes] [data-change-rel="Other.md"]')).click();
    await until('the note chosen', async () => (await browser.$('[data-task-changes] [data-change-rel="Other.md"]').getAttribute('aria-selected')) === 'true');
    const added = await browser.execute(() => [...document.querySelectorAll('[data-task-changes] [data-diff="add"]')].map((e) => e.textContent));
    assert.deepEqual(added, ['+ the summary']);
    await screenshot(browser, 'activity-task-changes');
  });

  test('with "Follow agents" on, the note an agent edits opens as it edits it', async () => {
    // "Open note" shows the changed note and closes the dialog.
    const openNote = await (await browser.$('[data-task-changes]')).$('button=Open note');
    await openNote.waitForClickable({ timeout: 5000 });
    await openNote.click();
    await until('the task dialog closed', async () => !(await has('[data-task-changes]')));
    await until('the changed note shown', () => has('[data-note-view="vault:Other.md"]:not([hidden])'));
    await (await browser.$('[data-open-activity]')).click();
    await until('the activity window', () => has('[data-activity-window] [data-follow-agents]'));
    const followBox = await browser.$('[data-activity-window] [data-follow-agents]');
    // The window scales in as it opens; the box takes a click once it has settled.
    await followBox.waitForClickable({ timeout: 5000 });
    await followBox.click();
    assert.equal(await browser.execute(() => localStorage.getItem('tamsel:followAgents')), '1');
    await browser.keys(['Escape']);
    await until('the window closed', async () => !(await has('[data-activity-window]')));
    const tasks = 'Work/Tasks.md';
    assert.ok(!(await has(`[data-note-view="vault:${tasks}"]`)), 'the task note is not open');

    const was = readFileSync(join(vault, 'notes', tasks), 'utf8');
    const wrote = await agent.callTool({ name: 'update_note', arguments: { path: tasks, content: `${was}followed\n` } });
    assert.equal(wrote.isError, false, JSON.stringify(wrote));
    await until('the task note shown by following', () => has(`[data-note-view="vault:${tasks}"]:not([hidden])`), 20000);
    await until('the followed edit on screen', () =>
      browser.execute((key) => document.querySelector(`[data-note-view="${key}"]`)?.textContent?.includes('followed') ?? false, `vault:${tasks}`),
    );
  });
});
