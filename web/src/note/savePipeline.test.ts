import { describe, expect, it } from 'vitest';

import type { SaveOutcome } from '../api/types';
import type { ToastKind, ToastOptions } from '../components/toast';
import { createNoteSaver, retryFirstMs, retryMostMs, saveDelayMs, type SaverView } from './savePipeline';

interface Call {
  rel: string;
  content: string;
  base: string | null | undefined;
  answer: (outcome: SaveOutcome) => Promise<void>;
  fail: (message: string) => Promise<void>;
}

// A saver against a fake back end whose answers the test gives, in any order, and a clock
// the test moves.
function harness() {
  const calls: Call[] = [];
  const toasts: { kind: ToastKind; title: string; options?: ToastOptions }[] = [];
  const dismissed: string[] = [];
  const history: string[] = [];
  let now = 0;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let nextId = 1;
  const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  const saver = createNoteSaver({
    client: {
      saveNote: (rel, content, base) =>
        new Promise<SaveOutcome>((resolve, reject) => {
          calls.push({
            rel,
            content,
            base,
            answer: async (outcome) => {
              resolve(outcome);
              await settle();
            },
            fail: async (message) => {
              reject(new Error(message));
              await settle();
            },
          });
        }),
      writeExternalNote: () => Promise.resolve(null),
    },
    toasts: {
      show: (kind, title, options) => {
        toasts.push({ kind, title, ...(options ? { options } : {}) });
      },
      dismiss: (id) => {
        dismissed.push(id);
      },
    },
    text: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    now: () => now,
    touchNote: () => {},
    setSaveState: () => {},
    showHistory: (rel) => {
      history.push(rel);
    },
    setTimer: (run, ms) => {
      const id = nextId++;
      timers.push({ at: now + ms, run, id });
      return id;
    },
    clearTimer: (id) => {
      timers = timers.filter((timer) => timer.id !== id);
    },
  });
  const advance = (ms: number) => {
    now += ms;
    const due = timers.filter((timer) => timer.at <= now);
    timers = timers.filter((timer) => timer.at > now);
    for (const timer of due) timer.run();
  };
  const last = () => {
    const call = calls.at(-1);
    if (!call) throw new Error('no save was made');
    return call;
  };
  return { saver, calls, toasts, dismissed, history, advance, last, settle };
}

const a = { kind: 'vault', rel: 'a.md' } as const;
const b = { kind: 'vault', rel: 'b.md' } as const;

describe('note saver', () => {
  it('writes once, 500 ms after the last change, with the text of that moment', () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'v1');
    h.advance(300);
    h.saver.edit('vault:a.md', () => 'v2');
    h.advance(saveDelayMs - 1);
    expect(h.calls).toHaveLength(0);
    h.advance(1);
    expect(h.calls.map((c) => [c.content, c.base])).toEqual([['v2', 'v0']]);
  });

  it('keeps a failed save as pending, refuses the disk text while failing, and retries on the next flush', async () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'mine');
    const flushed = h.saver.flush('vault:a.md');
    await h.last().fail('read-only file');
    await flushed;
    expect(h.saver.hasPending('vault:a.md')).toBe(true);
    expect(h.saver.canTakeOver('vault:a.md')).toBe(false);
    const failure = h.toasts.at(-1);
    expect(failure?.kind).toBe('error');
    expect(failure?.options?.id).toBe('save-vault:a.md');
    expect(failure?.options?.duration).toBe(Number.POSITIVE_INFINITY);
    expect(h.dismissed).not.toContain('save-vault:a.md');

    const retry = h.saver.flush('vault:a.md');
    expect(h.calls.map((c) => [c.content, c.base])).toEqual([
      ['mine', 'v0'],
      ['mine', 'v0'],
    ]);
    await h.last().answer({ kind: 'saved' });
    await retry;
    expect(h.saver.hasPending('vault:a.md')).toBe(false);
    expect(h.saver.canTakeOver('vault:a.md')).toBe(true);
    expect(h.dismissed).toContain('save-vault:a.md');
    expect(h.saver.base('vault:a.md')).toBe('mine');
  });

  it('tries a failed save again by itself, waiting longer each time', async () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'mine');
    void h.saver.flush('vault:a.md');
    await h.last().fail('io');
    h.advance(retryFirstMs);
    expect(h.calls).toHaveLength(2);
    await h.last().fail('io');
    h.advance(retryFirstMs);
    expect(h.calls).toHaveLength(2);
    h.advance(retryFirstMs);
    expect(h.calls).toHaveLength(3);
    await h.last().answer({ kind: 'saved' });
    h.advance(retryMostMs);
    expect(h.calls).toHaveLength(3);
  });

  it('a failed save does not replace newer text typed while it was in flight', async () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'one');
    void h.saver.flush('vault:a.md');
    h.saver.edit('vault:a.md', () => 'one two');
    await h.calls[0]?.fail('io');
    void h.saver.flush('vault:a.md');
    expect(h.last().content).toBe('one two');
  });

  it('runs one save per note: later changes wait and carry the base the finished save left', async () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'v1');
    h.advance(saveDelayMs);
    h.saver.edit('vault:a.md', () => 'v2');
    h.advance(saveDelayMs);
    expect(h.calls).toHaveLength(1);
    await h.calls[0]?.answer({ kind: 'saved' });
    expect(h.calls.map((c) => [c.content, c.base])).toEqual([
      ['v1', 'v0'],
      ['v2', 'v1'],
    ]);
  });

  it.each([
    { typedMeanwhile: false, applied: true, base: 'merged' },
    { typedMeanwhile: true, applied: false, base: 'v1' },
  ])('a merged answer (typed meanwhile: $typedMeanwhile) is applied only to an untouched editor', async ({ typedMeanwhile, applied, base }) => {
    const h = harness();
    const taken: string[] = [];
    const view: SaverView = {
      applyMerged: (text) => {
        taken.push(text);
        return true;
      },
    };
    h.saver.open(a, 'v0');
    h.saver.attach('vault:a.md', view);
    h.saver.edit('vault:a.md', () => 'v1');
    void h.saver.flush('vault:a.md');
    if (typedMeanwhile) h.saver.edit('vault:a.md', () => 'v1 more');
    await h.last().answer({ kind: 'merged', text: 'merged', by: 'Claude Code' });
    expect(taken.length > 0).toBe(applied);
    expect(h.saver.base('vault:a.md')).toBe(base);
    expect(h.toasts.at(-1)).toMatchObject({ kind: 'success', options: { id: 'merge-vault:a.md' } });
    expect(h.toasts.at(-1)?.title).toContain('Claude Code');
  });

  it('a view attached before its note was read, or before the note moved, still takes the merged text', async () => {
    const h = harness();
    const taken: string[] = [];
    const view: SaverView = {
      applyMerged: (text) => {
        taken.push(text);
        return true;
      },
    };
    // The view's effect runs while the first read is still under way.
    h.saver.attach('vault:a.md', view);
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'v1');
    void h.saver.flush('vault:a.md');
    await h.last().answer({ kind: 'merged', text: 'merged', by: null });
    h.saver.move('vault:a.md', { kind: 'vault', rel: 'dir/a.md' });
    h.saver.edit('vault:dir/a.md', () => 'merged more');
    void h.saver.flush('vault:dir/a.md');
    await h.last().answer({ kind: 'merged', text: 'merged again', by: null });
    expect(taken).toEqual(['merged', 'merged again']);
    expect(h.saver.base('vault:dir/a.md')).toBe('merged again');
  });

  it('a kept answer warns with "Show history" leading to the note', async () => {
    const h = harness();
    h.saver.open(a, 'v0');
    h.saver.edit('vault:a.md', () => 'v1');
    void h.saver.flush('vault:a.md');
    await h.last().answer({ kind: 'kept', by: null });
    const kept = h.toasts.at(-1);
    expect(kept?.kind).toBe('warning');
    expect(kept?.title).toContain('save.someone');
    kept?.options?.action?.onClick();
    expect(h.history).toEqual(['a.md']);
  });

  it('saves a note left for another with its own base', async () => {
    const h = harness();
    h.saver.open(a, 'a0');
    h.saver.edit('vault:a.md', () => 'a1');
    const closing = h.saver.close('vault:a.md');
    h.saver.open(b, 'b0');
    expect(h.calls.map((c) => [c.rel, c.content, c.base])).toEqual([['a.md', 'a1', 'a0']]);
    await h.last().answer({ kind: 'saved' });
    await closing;
  });

  it('a note shown again while its closing save runs keeps its session: the newest text is shown and later edits are written', async () => {
    const h = harness();
    const view: SaverView = { applyMerged: () => true };
    h.saver.open(a, 'a0');
    h.saver.attach('vault:a.md', view);
    h.saver.edit('vault:a.md', () => 'a1');
    h.advance(saveDelayMs);
    // The view moves on while that save is in flight, with one more change unsaved…
    h.saver.edit('vault:a.md', () => 'a2');
    h.saver.capture('vault:a.md');
    h.saver.detach('vault:a.md', view);
    const closing = h.saver.close('vault:a.md');
    await h.calls[0]?.answer({ kind: 'saved' });
    // …and comes back before the second save is answered, reading a disk without it.
    h.saver.attach('vault:a.md', view);
    expect(h.saver.open(a, 'a1')).toBe('a2');
    await h.calls[1]?.answer({ kind: 'saved' });
    await closing;
    h.saver.edit('vault:a.md', () => 'a3');
    h.advance(saveDelayMs);
    expect(h.calls.map((c) => [c.content, c.base])).toEqual([
      ['a1', 'a0'],
      ['a2', 'a1'],
      ['a3', 'a2'],
    ]);
  });

  it('a second view of the same note keeps it open when the first one closes', () => {
    const h = harness();
    const first: SaverView = { applyMerged: () => true };
    const second: SaverView = { applyMerged: () => true };
    h.saver.open(a, 'a0');
    h.saver.attach('vault:a.md', first);
    h.saver.open(a, 'a0');
    h.saver.attach('vault:a.md', second);
    h.saver.detach('vault:a.md', first);
    void h.saver.close('vault:a.md');
    return h.settle().then(() => {
      h.saver.edit('vault:a.md', () => 'a1');
      h.advance(saveDelayMs);
      expect(h.calls.map((c) => c.content)).toEqual(['a1']);
    });
  });

  it('carries unsaved text and base over a rename', () => {
    const h = harness();
    h.saver.open(a, 'a0');
    h.saver.edit('vault:a.md', () => 'a1');
    h.saver.move('vault:a.md', { kind: 'vault', rel: 'dir/renamed.md' });
    void h.saver.flush('vault:dir/renamed.md');
    expect(h.calls.map((c) => [c.rel, c.content, c.base])).toEqual([['dir/renamed.md', 'a1', 'a0']]);
    expect(h.saver.hasPending('vault:a.md')).toBe(false);
  });

  it('a hold writes first, keeps timed saves back during the move, and writes under the new path after', async () => {
    const h = harness();
    h.saver.open(a, 'a0');
    h.saver.edit('vault:a.md', () => 'a1');
    const holding = h.saver.hold(['vault:a.md']);
    await h.last().answer({ kind: 'saved' });
    const release = await holding;
    h.saver.edit('vault:a.md', () => 'a2');
    h.advance(saveDelayMs * 4);
    expect(h.calls.map((c) => [c.rel, c.content, c.base])).toEqual([['a.md', 'a1', 'a0']]);
    h.saver.move('vault:a.md', { kind: 'vault', rel: 'dir/a.md' });
    release();
    h.advance(saveDelayMs);
    expect(h.calls.map((c) => [c.rel, c.content, c.base])).toEqual([
      ['a.md', 'a1', 'a0'],
      ['dir/a.md', 'a2', 'a1'],
    ]);
  });

  it('a dropped note writes nothing more, not even the retry of a save that failed', async () => {
    const h = harness();
    h.saver.open(a, 'a0');
    h.saver.open(b, 'b0');
    h.saver.edit('vault:b.md', () => 'b1');
    h.saver.drop('vault:b.md');
    h.saver.edit('vault:a.md', () => 'a1');
    void h.saver.flushAll();
    h.saver.drop('vault:a.md');
    await h.last().fail('gone');
    h.advance(retryMostMs);
    void h.saver.flushAll();
    expect(h.calls.map((c) => c.rel)).toEqual(['a.md']);
    expect(h.toasts.filter((t) => t.kind === 'error')).toEqual([]);
    expect(h.saver.openNotes()).toEqual([]);
  });

  it('never writes a note that was not read', () => {
    const h = harness();
    h.saver.edit('vault:broken.md', () => 'replacement');
    h.advance(saveDelayMs);
    void h.saver.flushAll();
    expect(h.calls).toHaveLength(0);
  });

  it('flushes every note with unsaved text at once', () => {
    const h = harness();
    h.saver.open(a, 'a0');
    h.saver.open(b, 'b0');
    h.saver.edit('vault:a.md', () => 'a1');
    h.saver.edit('vault:b.md', () => 'b1');
    void h.saver.flushAll();
    expect(h.calls.map((c) => c.content).sort()).toEqual(['a1', 'b1']);
  });
});
