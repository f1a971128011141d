import { describe, expect, test } from 'vitest';

import type { AgentWrite, Event, EventsPage } from '../api';
import { storageKeys } from '../stores/storage';
import { stubMemoryStorage } from '../stores/testStorage';
import { createActivityStore } from './activityStore';
import { createReviewStore, seenKeptMs } from './reviewStore';

const storage = stubMemoryStorage();

const write = (at: number, rel: string): Event => ({ kind: 'write', at, agent: 'Claude Code', rel, before: null });
const read = (at: number, rel: string): Event => ({ kind: 'call', at, agent: 'Claude Code', tool: 'read_note', rel, ok: true });

function activity(pages: EventsPage[], current: string | null = null) {
  let now = 1_000_000;
  const offsets: number[] = [];
  const written: Event[][] = [];
  const seen: string[] = [];
  const shown: string[] = [];
  const store = createActivityStore({
    api: {
      agentActivityTail: (offset: number) => {
        offsets.push(offset);
        const page = pages.shift();
        return page ? Promise.resolve(page) : Promise.reject(new Error('gone'));
      },
    },
    now: () => now,
    review: {
      noteWrites: (writes) => written.push(writes),
      markSeen: (rel) => seen.push(rel),
    },
    currentNote: () => current,
    showNote: (rel) => shown.push(rel),
  });
  return { store, offsets, written, seen, shown, setNow: (ms: number) => (now = ms) };
}

describe('the activity feed', () => {
  test('the first poll pictures the last 200 old events and hands their writes to the review only; later polls take in what is new', async () => {
    const old = Array.from({ length: 250 }, (_, i) => (i === 10 ? write(990_010, 'Early.md') : read(990_000 + i, `N${String(i)}.md`)));
    const { store, offsets, written, shown } = activity([
      { events: old, offset: 5000 },
      { events: [read(990_249, 'Again.md'), write(995_000, 'A.md')], offset: 5200 },
    ]);
    store.getState().setFollow(true);
    await store.getState().poll('/v');
    let state = store.getState();
    expect(offsets).toEqual([0]);
    expect([state.offset, state.since, state.seq, state.latest]).toEqual([5000, 990_249, 0, null]);
    expect(Object.keys(state.touched)).toHaveLength(200);
    expect(state.touched['N49.md']).toBeUndefined();
    // The review decides which of them are news to the user; a follower stays put.
    expect(written).toEqual([[write(990_010, 'Early.md')]]);
    expect(shown).toEqual([]);

    await store.getState().poll('/v');
    state = store.getState();
    expect(offsets).toEqual([0, 5000]);
    // An event no newer than the last one taken in is not news.
    expect([state.offset, state.since, state.seq, state.latest]).toEqual([5200, 995_000, 1, write(995_000, 'A.md')]);
    expect(written.at(-1)).toEqual([write(995_000, 'A.md')]);
    expect(state.touched['A.md']).toEqual({ agent: 'Claude Code', at: 995_000, edit: true });
    expect(state.touched['Again.md']).toBeUndefined();
  });

  test('after an empty log everything is new; a failed read changes nothing; another vault starts over', async () => {
    const { store, offsets } = activity([{ events: [], offset: 0 }, { events: [write(999_999, 'A.md')], offset: 90 }]);
    await store.getState().poll('/v');
    // Logged while the first answer was on its way, by a clock a little behind the page's.
    await store.getState().poll('/v');
    expect(store.getState()).toMatchObject({ since: 999_999, seq: 1, offset: 90 });
    await store.getState().poll('/v');
    expect(store.getState().offset).toBe(90);
    store.setState({ touched: { 'A.md': { agent: 'x', at: 1, edit: false } } });
    await store.getState().poll('/w');
    expect(offsets).toEqual([0, 0, 90, 0]);
    expect(store.getState()).toMatchObject({ root: '/w', offset: -1, touched: {} });
  });

  test('following opens only the last of a burst of writes; the note being looked at is seen', async () => {
    const burst = [write(1_000_001, 'A.md'), write(1_000_002, 'B.md'), write(1_000_003, 'Shown.md'), write(1_000_004, 'C.md')];
    const first = activity([{ events: [], offset: 0 }, { events: burst, offset: 400 }], 'Shown.md');
    first.store.getState().setFollow(true);
    await first.store.getState().poll('/v');
    await first.store.getState().poll('/v');
    expect(first.shown).toEqual(['C.md']);
    expect(first.seen).toEqual(['Shown.md']);

    // The last write is to the note shown: nothing moves.
    const second = activity([{ events: [], offset: 0 }, { events: burst.slice(0, 3), offset: 300 }], 'Shown.md');
    second.store.getState().setFollow(true);
    await second.store.getState().poll('/v');
    await second.store.getState().poll('/v');
    expect(second.shown).toEqual([]);
  });

  test('a write made before following was switched on is not followed, though a later poll reports it', async () => {
    const { store, shown, setNow } = activity([
      { events: [], offset: 0 },
      { events: [write(1_000_500, 'Before.md')], offset: 100 },
      { events: [write(1_002_000, 'After.md')], offset: 200 },
    ]);
    await store.getState().poll('/v');
    setNow(1_001_000);
    store.getState().setFollow(true);
    await store.getState().poll('/v');
    expect(shown).toEqual([]);
    await store.getState().poll('/v');
    expect(shown).toEqual(['After.md']);
  });

  test('the follow switch is kept in local storage; touch marks a minute old are pruned', () => {
    storage().setItem(storageKeys.followAgents, '1');
    const { store, setNow } = activity([]);
    expect(store.getState().follow).toBe(true);
    store.getState().setFollow(false);
    expect(storage().getItem(storageKeys.followAgents)).toBe('0');
    store.setState({ touched: { 'A.md': { agent: 'x', at: 0, edit: false }, 'B.md': { agent: 'x', at: 1, edit: false } } });
    setNow(60_000);
    store.getState().prune();
    expect(Object.keys(store.getState().touched)).toEqual(['B.md']);
  });
});

function review(writes: AgentWrite[] | Error) {
  let now = 10_000;
  const asked: number[] = [];
  const store = createReviewStore({
    api: {
      agentWritesSince: (since: number) => {
        asked.push(since);
        return writes instanceof Error ? Promise.reject(writes) : Promise.resolve(writes);
      },
    },
    now: () => now,
  });
  return { store, asked, setNow: (ms: number) => (now = ms) };
}

const stored = (root: string) => JSON.parse(storage().getItem(storageKeys.review(root)) ?? 'null') as unknown;

describe('review', () => {
  test('the first load fixes the baseline at once, so earlier writes never count', async () => {
    const { store, asked } = review([{ rel: 'A.md', agent: 'Codex', at: 10_000 }, { rel: 'B.md', agent: 'Codex', at: 10_001 }]);
    await store.getState().load('/v');
    expect(stored('/v')).toEqual({ baseline: 10_000, seen: {} });
    expect(asked).toEqual([10_000]);
    expect(Object.keys(store.getState().pending)).toEqual(['B.md']);
  });

  test.each([['not json'], [JSON.stringify({ seen: {} })], [JSON.stringify({ baseline: 'x' })], [JSON.stringify([1])]])(
    'a malformed record %j counts as none',
    async (text) => {
      storage().setItem(storageKeys.review('/v'), text);
      const { store } = review([]);
      await store.getState().load('/v');
      expect(stored('/v')).toEqual({ baseline: 10_000, seen: {} });
    },
  );

  test('a stored record keeps its baseline and seen times; a note written after it was seen is pending', async () => {
    storage().setItem(storageKeys.review('/v'), JSON.stringify({ baseline: 100, seen: { 'A.md': 500, 'B.md': 500 } }));
    const { store } = review([
      { rel: 'A.md', agent: 'Codex', at: 400 },
      { rel: 'B.md', agent: 'Codex', at: 600 },
    ]);
    await store.getState().load('/v');
    expect(store.getState().baseline).toBe(100);
    expect(store.getState().pending).toEqual({ 'B.md': { agent: 'Codex', at: 600 } });
  });

  test('seeing a pending note records it; seen times older than 30 days are dropped on writing', async () => {
    const { store, setNow } = review([]);
    storage().setItem(storageKeys.review('/v'), JSON.stringify({ baseline: 100, seen: { 'Old.md': 200 } }));
    await store.getState().load('/v');
    store.getState().noteWrites([
      { rel: 'A.md', agent: 'Codex', at: 9000 },
      { rel: 'B.md', agent: 'Codex', at: 9500 },
    ]);
    setNow(200 + seenKeptMs + 1);
    store.getState().markSeen('Unknown.md');
    expect(stored('/v')).toEqual({ baseline: 100, seen: { 'Old.md': 200 } });
    store.getState().markSeen('A.md');
    expect(stored('/v')).toEqual({ baseline: 100, seen: { 'A.md': 200 + seenKeptMs + 1 } });
    store.getState().markAllSeen();
    expect(store.getState().pending).toEqual({});
    expect(Object.keys(stored('/v') as { seen: object }).length).toBe(2);
    expect((stored('/v') as { seen: Record<string, number> }).seen['B.md']).toBe(200 + seenKeptMs + 1);
  });

  test('a failed read leaves nothing pending; an answer for a vault no longer open is dropped', async () => {
    const failed = review(new Error('no log'));
    await failed.store.getState().load('/v');
    expect(failed.store.getState().pending).toEqual({});

    const late = review([{ rel: 'A.md', agent: 'Codex', at: 20_000 }]);
    const first = late.store.getState().load('/v');
    late.store.setState({ root: '/w' });
    await first;
    expect(late.store.getState().pending).toEqual({});
  });
});
