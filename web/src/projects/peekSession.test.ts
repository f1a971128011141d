import { describe, expect, test, vi } from 'vitest';

import { CommandError, type IssueContext } from '../api';
import { PeekSession, type PeekApi } from './peekSession';

// A note of one section per target, with a revision that every write moves on.
function backend() {
  let rev = 1;
  const writes: { rel: string; start: number; end: number; rev: string; content: string }[] = [];
  let refuse: CommandError | null = null;
  const api: PeekApi = {
    issueContext: (rel, line) =>
      Promise.resolve<IssueContext>({ start: 2, end: 5, line, heading: rel === 'Top.md' ? null : 'Plan', text: `text of ${rel}`, rev: String(rev) }),
    writeIssueContext: (rel, start, end, expected, content) => {
      if (refuse) return Promise.reject(refuse);
      if (expected !== String(rev)) return Promise.reject(new CommandError('note changed', 'conflict'));
      writes.push({ rel, start, end, rev: expected, content });
      rev += 1;
      return Promise.resolve(String(rev));
    },
  };
  return {
    api,
    writes,
    agentWrites: () => {
      rev += 1;
    },
    refuseWith: (error: CommandError | null) => {
      refuse = error;
    },
  };
}

function session(api: PeekApi) {
  const written = vi.fn();
  const timers: (() => void)[] = [];
  const peek = new PeekSession({ api, written, setTimer: (run) => timers.push(run), clearTimer: () => {} });
  return { peek, written, timers };
}

describe('the task peek', () => {
  test('two saves in a row: the second uses the revision the first returned', async () => {
    const b = backend();
    const { peek, written } = session(b.api);
    await peek.open({ rel: 'A.md', line: 3 });
    peek.edit('one\ntwo');
    await peek.save();
    expect(peek.get().context).toMatchObject({ start: 2, end: 4, rev: '2', text: 'one\ntwo' });
    peek.edit('three');
    await peek.save();
    expect(b.writes.map((w) => [w.rev, w.start, w.end, w.content])).toEqual([
      ['1', 2, 5, 'one\ntwo'],
      ['2', 2, 4, 'three'],
    ]);
    expect(written).toHaveBeenCalledTimes(2);
  });

  test('the 600 ms timer saves what was typed', async () => {
    const b = backend();
    const { peek, timers } = session(b.api);
    await peek.open({ rel: 'A.md', line: 3 });
    peek.edit('typed');
    expect(b.writes).toHaveLength(0);
    timers.at(-1)?.();
    await vi.waitFor(() => {
      expect(b.writes).toHaveLength(1);
    });
  });

  test('after an agent changed the note the text stays, nothing is written, and neither closing nor another task loses it', async () => {
    const b = backend();
    const { peek } = session(b.api);
    await peek.open({ rel: 'A.md', line: 3 });
    b.agentWrites();
    peek.edit('mine');
    expect(await peek.save()).toBe(false);
    expect(peek.get()).toMatchObject({ conflict: true, failed: false, text: 'mine', pending: 'mine' });
    expect(b.writes).toHaveLength(0);

    expect(await peek.close()).toBe(false);
    expect(await peek.open({ rel: 'B.md', line: 0 })).toBe(false);
    expect(peek.get()).toMatchObject({ target: { rel: 'A.md', line: 3 }, text: 'mine', conflict: true });

    // Reload is the user's choice to take the note's text instead.
    await peek.reload();
    expect(peek.get()).toMatchObject({ conflict: false, pending: null, text: 'text of A.md', context: { rev: '2' } });
    expect(await peek.close()).toBe(true);
    expect(peek.get().target).toBeNull();
  });

  test('a failed write other than a conflict shows the failed bar and keeps the text for the next try', async () => {
    const b = backend();
    const { peek } = session(b.api);
    await peek.open({ rel: 'A.md', line: 3 });
    b.refuseWith(new CommandError('disk full', 'io'));
    peek.edit('mine');
    await peek.save();
    expect(peek.get()).toMatchObject({ failed: true, conflict: false, pending: 'mine' });
    b.refuseWith(null);
    expect(await peek.open({ rel: 'B.md', line: 0 })).toBe(true);
    expect(b.writes.map((w) => [w.rel, w.content])).toEqual([['A.md', 'mine']]);
    expect(peek.get()).toMatchObject({ target: { rel: 'B.md', line: 0 }, failed: false, text: 'text of B.md' });
  });

  test('a section that cannot be read gives the failed bar and no context', async () => {
    const b = backend();
    const { peek } = session({ ...b.api, issueContext: () => Promise.reject(new CommandError('gone', 'not_found')) });
    await peek.open({ rel: 'A.md', line: 3 });
    expect(peek.get()).toMatchObject({ context: null, failed: true });
  });
});
