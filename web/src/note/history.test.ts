// The restore of a history snapshot: its steps in order, and a failure at any step stopping it
// with the failure passed on to the dialog.
import { describe, expect, it } from 'vitest';
import { entrySize, restoreSnapshot, type RestoreSteps } from './history';

function steps(failAt: string | null) {
  const done: string[] = [];
  const step =
    <T>(name: string, value: T) =>
    (...args: unknown[]) => {
      if (name === failAt) return Promise.reject(new Error(`${name} failed`));
      done.push([name, ...args].join(' '));
      return Promise.resolve(value);
    };
  const run: RestoreSteps = {
    flushCurrent: step('flush', undefined),
    snapshotNote: step('snapshot', null),
    readSnapshot: step('read', 'old text'),
    writeNote: step('write', null),
    restored: step('restored', undefined),
  };
  return { run, done };
}

describe('restoring a snapshot', () => {
  it('saves the edit, keeps the current text, then writes the snapshot', async () => {
    const { run, done } = steps(null);
    await restoreSnapshot(run, 'a.md', 42);
    expect(done).toEqual(['flush', 'snapshot a.md', 'read a.md 42', 'write a.md old text', 'restored']);
  });

  it.each([
    ['flush', []],
    ['snapshot', ['flush']],
    ['read', ['flush', 'snapshot a.md']],
    ['write', ['flush', 'snapshot a.md', 'read a.md 42']],
  ])('a failing %s stops the restore and passes the message on', async (failAt, before) => {
    const { run, done } = steps(failAt);
    await expect(restoreSnapshot(run, 'a.md', 42)).rejects.toThrow(`${failAt} failed`);
    expect(done).toEqual(before);
  });
});

it.each([
  [0, '0.0 KB'],
  [1536, '1.5 KB'],
  [10 * 1024 * 1024, '10240.0 KB'],
])('a size of %i bytes reads %s', (bytes, text) => {
  expect(entrySize(bytes)).toBe(text);
});
