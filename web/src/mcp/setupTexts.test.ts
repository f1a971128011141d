// The setup lines are run through a real POSIX shell: parsed with `sh -n`, then run with
// printf standing in for the agent client, so each argument must come out byte for byte and
// nothing in a hostile path may run.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';

import { chosenEntry, claudeStdioCommand, maskToken, setupTexts, shellQuote, stdioCommand, type SetupId } from './setupTexts';

const sandbox = mkdtempSync(join(tmpdir(), 'setup-texts-'));
afterAll(() => {
  rmSync(sandbox, { recursive: true, force: true });
});

const hostilePaths = [
  '/opt/My Apps/tamsel',
  '/tmp/$(touch pwned-dollar)/tamsel',
  '/tmp/`touch pwned-tick`/tamsel',
  '/tmp/a"b/tamsel',
  "/tmp/it's/tamsel",
  "/tmp/'; touch pwned-semi; '/tamsel",
  '/tmp/x;touch pwned-plain/tamsel',
  '/tmp/new\nline/tamsel',
  '/tmp/$HOME/*/tamsel',
  '~/bin/tamsel',
  'C:\\Program Files\\Tamsel\\tamsel.exe',
  '/home/李雷/tamsel',
  'X=1',
  '-rf',
];

/** Runs `line` with its first word replaced by printf, from inside the sandbox. */
function argsOf(line: string): string {
  const space = line.indexOf(' ');
  const program = `printf '%s\\n'${line.slice(space)}`;
  execFileSync('sh', ['-n', '-c', line]);
  return execFileSync('sh', ['-c', program], { cwd: sandbox, encoding: 'utf8', env: { PATH: process.env.PATH ?? '' } });
}

const lines = (...args: string[]) => args.map((a) => `${a}\n`).join('');
const text = (id: SetupId, ...rest: Parameters<typeof setupTexts>) => chosenEntry(setupTexts(...rest), id)?.text ?? '';

describe('shell setup lines', () => {
  test.each(hostilePaths)('the path %j arrives as one argument and runs nothing', (path) => {
    const token = 'a1b2-c3d4';
    expect(argsOf(text('codex', path, false, 7345, token))).toBe(lines('mcp', 'add', 'tamsel', '--', path, 'mcp'));
    expect(argsOf(claudeStdioCommand(path, false))).toBe(lines('mcp', 'add', 'tamsel', '--', path, 'mcp'));
    // The stdio command starts with the program itself: printf stands in front of it.
    expect(argsOf(`x ${stdioCommand(path, false)}`)).toBe(lines(path, 'mcp'));
    expect(readdirSync(sandbox)).toEqual([]);
  });

  test.each(['0f3e-91aa', '', "it's $(touch pwned) `id`"])('the header with token %j arrives intact', (token) => {
    const header = `Authorization: Bearer ${token === '' ? '<connect first to create a token>' : token}`;
    const address = 'http://127.0.0.1:7345/mcp';
    expect(argsOf(text('claude', '/usr/bin/tamsel', false, 7345, token))).toBe(
      lines('mcp', 'add', 'tamsel', '--transport', 'http', address, '--header', header),
    );
    expect(argsOf(text('gemini', '/usr/bin/tamsel', false, 7345, token))).toBe(
      lines('mcp', 'add', '--transport', 'http', '--header', header, 'tamsel', address),
    );
    expect(readdirSync(sandbox)).toEqual([]);
  });

  test('plain values stay as they are; the installed launcher is the word tamsel', () => {
    expect(text('claude', '/usr/bin/tamsel', false, 7345, 'tok')).toBe(
      "claude mcp add tamsel --transport http http://127.0.0.1:7345/mcp --header 'Authorization: Bearer tok'",
    );
    expect(text('codex', '/usr/lib/tamsel/tamsel', false, 1, '')).toBe('codex mcp add tamsel -- /usr/lib/tamsel/tamsel mcp');
    expect(text('codex', '/opt/My Apps/tamsel', true, 1, '')).toBe('codex mcp add tamsel -- tamsel mcp');
    expect(claudeStdioCommand('/opt/My Apps/tamsel', true)).toBe('claude mcp add tamsel -- tamsel mcp');
    expect(shellQuote('')).toBe("''");
    expect(existsSync(sandbox)).toBe(true);
  });
});

describe('JSON setup texts', () => {
  test.each(hostilePaths)('the path %j survives in the Claude Desktop JSON', (path) => {
    const desktop = text('desktop', path, false, 7345, 't');
    expect(JSON.parse(desktop)).toEqual({ mcpServers: { tamsel: { command: path, args: ['mcp'] } } });
    expect(desktop).toBe(JSON.stringify({ mcpServers: { tamsel: { command: path, args: ['mcp'] } } }, null, 2));
  });

  test('the HTTP clients get the address and header, members in order; installed gives "command": "tamsel"', () => {
    const header = { Authorization: 'Bearer t"k\\' };
    const url = 'http://127.0.0.1:9000/mcp';
    const cursor = text('json', '/x', false, 9000, 't"k\\');
    expect(cursor).toBe(JSON.stringify({ mcpServers: { tamsel: { url, headers: header } } }, null, 2));
    expect(JSON.parse(text('vscode', '/x', false, 9000, 't"k\\'))).toEqual({ servers: { tamsel: { type: 'http', url, headers: header } } });
    expect(JSON.parse(text('desktop', '/opt/My Apps/tamsel', true, 9000, ''))).toEqual({
      mcpServers: { tamsel: { command: 'tamsel', args: ['mcp'] } },
    });
    expect(text('json', '/x', false, 9000, '')).toContain('"Authorization": "Bearer <connect first to create a token>"');
    expect(text('other', '/x', false, 9000, 'tok')).toBe('http://127.0.0.1:9000/mcp\nAuthorization: Bearer tok');
  });
});

test('the tabs come in their order, an unknown choice falls back to the first, the mask hides every character', () => {
  const entries = setupTexts('/x', false, 1, 'abc');
  expect(entries.map((e) => e.id)).toEqual(['claude', 'codex', 'gemini', 'json', 'vscode', 'desktop', 'other']);
  expect(chosenEntry(entries, 'nope')?.id).toBe('claude');
  expect(maskToken('ab-12')).toBe('•••••');
  const shown = setupTexts('/x', false, 1, maskToken('secret-token'));
  expect(shown.some((e) => e.text.includes('secret'))).toBe(false);
});
