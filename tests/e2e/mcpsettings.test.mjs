// Agent connection settings in the real program: the status bar's plug button opens "MCP
// Settings"; Connect starts the local server; the Claude Code setup text, copied from the
// dialog, carries the real token (the screen shows it masked) and lets the official MCP SDK
// client list the tools; the access level chosen in the dialog decides at once whether that
// client may write; the launcher installs and goes again; the palette opens the dialog and
// the settings window shows the same panel as its Agents section.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, sleep, startProgram, until } from './harness.mjs';

// The SDK is installed once, for the MCP tests beside these.
const sdk = resolve(dirname(fileURLToPath(import.meta.url)), '../mcp/node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(join(sdk, 'client/index.js'));
const { StreamableHTTPClientTransport } = await import(join(sdk, 'client/streamableHttp.js'));

describe('agent connection settings', () => {
  let program;
  let browser;
  let main;
  let agent;

  const exists = (selector) => browser.execute((s) => !!document.querySelector(s), selector);
  const textOf = (selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
  const attr = (selector, name) => browser.execute((s, n) => document.querySelector(s)?.getAttribute(n) ?? null, selector, name);
  const toasts = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent),
    );
  const status = async () => (await call(browser, 'mcp_status', {})).value;
  const chooseAccess = async (level) => {
    await browser.$('[data-mcp-dialog] [data-mcp-access]').selectByAttribute('value', level);
    await until(`access ${level}`, async () => (await status()).access === level);
  };
  // What the copy button put on the clipboard: the page may not read it by itself, so it is
  // pasted, as a user would, into a text area made for it.
  const pasteClipboard = async () => {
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
    return pasted;
  };

  before(async () => {
    program = await startProgram('mcpsettings', { vaultName: 'Notes', notes: { 'Hello.md': '# Hello\n\nworld\n' }, waitForRel: 'Hello.md' });
    ({ browser } = program);
    main = await browser.getWindowHandle();
  });

  after(async () => {
    await agent?.close().catch(() => {});
    await program?.stop();
  });

  test('the plug button opens the dialog; the texts wait for a token until the server has run', async () => {
    const plug = '[data-status-bar] [data-mcp-indicator]';
    await until('the plug button', () => exists(plug));
    assert.equal(await attr(plug, 'aria-label'), 'MCP server is off');
    await browser.$(plug).click();
    await until('the dialog', () => exists('[role="dialog"][aria-label="MCP Settings"] [data-agents-panel]'));
    await until('the status line', async () => (await textOf('[data-mcp-status]')) === 'MCP server is off');
    assert.equal(await textOf('[data-mcp-server]'), 'Connect');
    assert.equal(await attr('[data-setup-tab="claude"]', 'aria-selected'), 'true');
    const claude = await textOf('[data-setup-text="claude"]');
    assert.ok(claude.startsWith('claude mcp add tamsel --transport http http://127.0.0.1:'), claude);
    assert.ok(claude.endsWith("--header 'Authorization: Bearer <connect first to create a token>'"), claude);
    assert.equal(await browser.$('[data-mcp-rotate]').isEnabled(), false);
  });

  test('Connect starts the server; the copied text carries the token the screen hides, and lists the tools', async () => {
    await browser.$('[data-mcp-server]').click();
    const server = await until('the running server', async () => {
      const s = await status();
      return s.server.running && s.server.token !== '' ? s.server : null;
    });
    await until('the status line', async () => (await textOf('[data-mcp-status]')) === `MCP server active on port ${server.port}`);
    assert.equal(await textOf('[data-mcp-server]'), 'Disconnect');
    await until('the plug in the success colour', async () => (await attr('[data-mcp-indicator]', 'data-mcp-indicator')) === 'server');

    // On screen the token is bullets, in every tab.
    for (const id of ['claude', 'gemini', 'json', 'vscode', 'other']) {
      await browser.$(`[data-setup-tab="${id}"]`).click();
      await until(`the ${id} text`, () => exists(`[data-setup-text="${id}"]`));
      const shown = await textOf(`[data-setup-text="${id}"]`);
      assert.ok(!shown.includes(server.token), `${id} shows the token`);
      assert.ok(shown.includes('•'.repeat(server.token.length)), shown);
    }
    const page = await browser.execute(() => document.body.innerText);
    assert.ok(!page.includes(server.token));
    await browser.$('[data-setup-tab="claude"]').click();
    await until('the claude text', () => exists('[data-setup-text="claude"]'));
    await screenshot(browser, 'mcp-dialog');

    await browser.$('[data-setup-copy] button').click();
    const copied = await pasteClipboard();
    assert.equal(
      copied,
      `claude mcp add tamsel --transport http http://127.0.0.1:${server.port}/mcp --header 'Authorization: Bearer ${server.token}'`,
    );

    // The client is set up from the copied text alone.
    const [, address, header] = /^claude mcp add tamsel --transport http (\S+) --header '(Authorization: [^']+)'$/.exec(copied);
    const [name, value] = header.split(': ');
    agent = new Client({ name: 'e2e-agent', version: '1.0.0' });
    await agent.connect(new StreamableHTTPClientTransport(new URL(address), { requestInit: { headers: { [name]: value } } }));
    const { tools } = await agent.listTools();
    assert.ok(tools.some((t) => t.name === 'read_note'));
    const read = await agent.callTool({ name: 'read_note', arguments: { path: 'Hello.md' } });
    assert.notEqual(read.isError, true);
    assert.match(read.content[0].text, /world/);
  });

  test('the access level chosen in the dialog decides whether the client may write', async () => {
    await chooseAccess('readWrite');
    await until('the level hint', async () =>
      (await browser.execute(() => document.querySelector('[data-mcp-dialog]').textContent)).includes('Every edit keeps the previous version'),
    );
    const written = await agent.callTool({ name: 'append_to_note', arguments: { path: 'Hello.md', content: 'from the agent' } });
    assert.notEqual(written.isError, true, JSON.stringify(written));

    await chooseAccess('readOnly');
    const refused = await agent
      .callTool({ name: 'append_to_note', arguments: { path: 'Hello.md', content: 'not allowed' } })
      .then((answer) => answer.isError === true, () => true);
    assert.equal(refused, true, 'a read-only vault refuses the write');
    const read = await agent.callTool({ name: 'read_note', arguments: { path: 'Hello.md' } });
    assert.ok(read.content[0].text.includes('from the agent') && !read.content[0].text.includes('not allowed'));
  });

  test('Regenerate replaces the token: the old one is refused, the screen still shows bullets', async () => {
    const before = (await status()).server;
    await browser.$('[data-mcp-rotate]').click();
    await until('the notice', async () =>
      (await toasts()).some((t) => t.includes('New token. Copy the setup command again for each agent that uses the server.')),
    );
    const after = (await status()).server;
    assert.notEqual(after.token, before.token);
    await assert.rejects(
      new Client({ name: 'stale', version: '1.0.0' }).connect(
        new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${before.port}/mcp`), {
          requestInit: { headers: { Authorization: `Bearer ${before.token}` } },
        }),
      ),
    );
    const page = await browser.execute(() => document.body.innerText);
    assert.ok(!page.includes(after.token) && !page.includes(before.token));
  });

  test('the launcher installs into a folder off the PATH, the texts then use tamsel, and it goes again', async () => {
    await browser.$('[data-mcp-cli="install"]').click();
    const bin = join(program.home.home, '.local', 'bin');
    await until('the PATH notice', async () => (await toasts()).some((t) => t.includes(`Installed. Add ${bin} to your PATH to run it by name.`)));
    await until('the Remove button', () => exists('[data-mcp-cli="remove"]'));
    const installedAt = (await status()).installedAt;
    assert.ok(installedAt !== null && existsSync(installedAt));
    assert.ok((await browser.execute(() => document.querySelector('[data-mcp-dialog]').textContent)).includes(`Installed at ${installedAt}`));
    await browser.$('[data-setup-tab="codex"]').click();
    await until('the codex text', async () => (await textOf('[data-setup-text="codex"]')) === 'codex mcp add tamsel -- tamsel mcp');

    await browser.$('[data-mcp-cli="remove"]').click();
    await until('the Install button', () => exists('[data-mcp-cli="install"]'));
    assert.equal(existsSync(installedAt), false);
    const exe = (await status()).executable;
    assert.equal(await textOf('[data-setup-text="codex"]'), `codex mcp add tamsel -- ${exe} mcp`);
  });

  test('Done closes the dialog and the palette command opens it again', async () => {
    assert.equal(await textOf('[data-mcp-done]'), 'Done');
    await browser.$('[data-mcp-done]').click();
    await until('the dialog closed', async () => !(await exists('[data-mcp-dialog]')));
    await browser.keys(['Control', 'k']);
    await until('the palette with the focus', () => browser.execute(() => document.activeElement?.matches('[data-palette-field]')));
    await browser.keys([...'MCP']);
    await until('the command row', () => exists('[data-palette-row="open-mcp"]'));
    await browser.$('[data-palette-row="open-mcp"]').click();
    await until('the dialog again, with the focus', () =>
      browser.execute(() => document.querySelector('[data-mcp-dialog]')?.contains(document.activeElement)),
    );
    await browser.keys(['Escape']);
    await until('the dialog closed by Escape', async () => !(await exists('[data-mcp-dialog]')));
  });

  test('the settings window shows the same panel as its Agents section', async () => {
    assert.deepEqual(await call(browser, 'open_settings_window', {}), { ok: true, value: null });
    const settings = await until('the settings window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(settings);
    try {
      await until('the settings page', () => exists('[data-section="agents"]'));
      await browser.$('[data-section="agents"]').click();
      await until('the agents panel', () => exists('[data-agents-panel] [data-mcp-status]'));
      const { server } = await status();
      await until('the status line', async () => (await textOf('[data-mcp-status]'))?.startsWith(`MCP server active on port ${server.port}`));
      const groups = await browser.execute(() => [...document.querySelectorAll('.settings-group')].map((g) => g.dataset.group));
      assert.deepEqual(groups, ['Server', 'Agent access', 'Connect an agent', 'Advanced']);
      assert.equal(await textOf('[data-vault-folder]'), 'Notes');
      assert.equal(await browser.$('[data-mcp-access]').getValue(), 'readOnly');
      assert.ok(!(await browser.execute(() => document.body.innerText)).includes(server.token));
      // The section fades in as it is chosen: the picture is taken once it has.
      await sleep(400);
      await screenshot(browser, 'settings-agents-panel');
    } finally {
      await browser.switchToWindow(main);
    }
  });
});
