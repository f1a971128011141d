import { readFileSync } from 'node:fs';

import { describe, expect, it } from 'vitest';

import { generatedPath, readManifest, renderApi } from '../../scripts/gen-api.mjs';
import { createClient } from './client';
import { FakeTransport } from './fakeTransport';

const manifest = readManifest();

/** A value of the argument's type that is distinct for each key, so a swapped pair shows. */
function sample(type: string, key: string): unknown {
  if (type === 'string') return `${key}-value`;
  if (type === 'bool') return true;
  if (type === 'usize' || type === 'u64' || type === 'i64') return key.length * 7 + 1;
  if (type.endsWith('[]')) return [`${key}-1`, `${key}-2`];
  return { record: type, key };
}

function fakeClient() {
  const transport = new FakeTransport();
  for (const c of manifest.commands) transport.on(c.command, () => null);
  return { transport, client: createClient(transport) };
}

type AnyWrapper = (...args: unknown[]) => Promise<unknown>;

describe('command manifest', () => {
  it('lists 115 commands under distinct names and wrappers', () => {
    const commands = manifest.commands.map((c) => c.command);
    const wrappers = manifest.commands.map((c) => c.wrapper);
    expect(commands).toHaveLength(115);
    expect(new Set(commands).size).toBe(115);
    expect(new Set(wrappers).size).toBe(115);
    for (const c of manifest.commands) {
      expect(c.command).toMatch(/^[a-z]+(_[a-z]+)*$/);
      expect(c.wrapper).toMatch(/^[a-z][A-Za-z]*$/);
      const keys = c.args.map((a) => a.key);
      expect(new Set(keys).size, c.command).toBe(keys.length);
    }
  });

  it('matches the generated wrappers (run `npm run gen:api` after changing it)', () => {
    expect(readFileSync(generatedPath, 'utf8')).toBe(renderApi(manifest));
  });
});

describe('api wrappers', () => {
  it('has exactly one wrapper per command of the manifest', () => {
    const { client } = fakeClient();
    expect(Object.keys(client.api).sort()).toEqual(manifest.commands.map((c) => c.wrapper).sort());
  });

  it('sends each command under its name with exactly its keys, in order', async () => {
    const { transport, client } = fakeClient();
    const wrappers = client.api as unknown as Record<string, AnyWrapper>;
    for (const c of manifest.commands) {
      const values = c.args.map((a) => sample(a.type, a.key));
      const expected = Object.fromEntries(c.args.map((a, i) => [a.key, values[i]]));
      const wrapper = wrappers[c.wrapper];
      if (!wrapper) throw new Error(`no wrapper ${c.wrapper}`);
      await (c.record ? wrapper(expected) : wrapper(...values));
      const call = transport.calls.at(-1);
      expect(call?.command).toBe(c.command);
      if (c.args.length === 0) {
        expect(call?.args, c.command).toBeUndefined();
      } else {
        expect(call?.args, c.command).toEqual(expected);
        expect(Object.keys(call?.args ?? {}), c.command).toEqual(c.args.map((a) => a.key));
      }
    }
    expect(transport.calls).toHaveLength(115);
  });

  it('leaves out optional arguments that are not given and sends null as null', async () => {
    const { transport, client } = fakeClient();
    await client.api.saveNote('a.md', 'text');
    await client.api.saveNote('a.md', 'text', null);
    await client.api.searchVault('q', undefined, 'tag');
    // An optional argument between required ones.
    await client.api.agentWriteChange('a.md', undefined, 5);
    await client.api.setBackupFolder();
    expect(transport.calls.map((c) => c.args)).toEqual([
      { rel: 'a.md', content: 'text' },
      { rel: 'a.md', content: 'text', base: null },
      { query: 'q', tag: 'tag' },
      { rel: 'a.md', at: 5 },
      {},
    ]);
  });

  it('passes the record of printViewReady unchanged', async () => {
    const { transport, client } = fakeClient();
    const record = { id: 3, bodyHtml: '<p>x</p>', pageCss: 'p{}', headings: [{ text: 'A', parent: -1 }] };
    await client.api.printViewReady(record);
    expect(transport.calls[0]?.args).toEqual(record);
  });

  it('resolves with the command result', async () => {
    const transport = new FakeTransport().on('read_note', (args) => `text of ${String(args?.rel)}`);
    const { api } = createClient(transport);
    await expect(api.readNote('a.md')).resolves.toBe('text of a.md');
  });
});
