import { describe, expect, test } from 'vitest';

import type { UnusedAsset } from '../api';
import { cleanupSummary, createCleanupFlow, kilobytes } from './cleanupFlow';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

const big: UnusedAsset = { name: 'big.png', size: 4096 };
const small: UnusedAsset = { name: 'small.png', size: 100 };

function harness() {
  const lists: ReturnType<typeof deferred<UnusedAsset[]>>[] = [];
  const trashes: { names: string[]; answer: ReturnType<typeof deferred<number>> }[] = [];
  const trashed: number[] = [];
  const failed: unknown[] = [];
  const flow = createCleanupFlow({
    list: () => {
      const d = deferred<UnusedAsset[]>();
      lists.push(d);
      return d.promise;
    },
    trash: (names) => {
      const answer = deferred<number>();
      trashes.push({ names, answer });
      return answer.promise;
    },
    trashed: (n) => trashed.push(n),
    failed: (e) => failed.push(e),
    changed: () => {},
  });
  return { flow, lists, trashes, trashed, failed };
}

async function loaded(assets: UnusedAsset[]) {
  const h = harness();
  h.flow.load();
  h.lists[0]?.resolve(assets);
  await flush();
  return h;
}

describe('the cleanup flow', () => {
  test('one click never moves anything; leaving the button takes the first click back', async () => {
    const h = await loaded([big, small]);
    h.flow.press();
    expect(h.flow.state().confirming).toBe(true);
    h.flow.leave();
    expect(h.flow.state().confirming).toBe(false);
    h.flow.press();
    expect(h.trashes).toHaveLength(0);
  });

  test('the second click moves every listed name once; the answer counts what moved', async () => {
    const h = await loaded([big, small]);
    h.flow.press();
    h.flow.press();
    h.flow.press();
    expect(h.trashes.map((t) => t.names)).toEqual([['big.png', 'small.png']]);
    expect(h.flow.state().trashing).toBe(true);
    h.trashes[0]?.answer.resolve(1);
    await flush();
    expect(h.trashed).toEqual([1]);
    expect(h.flow.state()).toEqual({ assets: [], failed: false, confirming: false, trashing: false });
  });

  test('a failed move keeps the list', async () => {
    const h = await loaded([big]);
    h.flow.press();
    h.flow.press();
    h.trashes[0]?.answer.reject(new Error('trash: refused'));
    await flush();
    expect(h.failed).toHaveLength(1);
    expect(h.flow.state().assets).toEqual([big]);
    expect(h.flow.state().trashing).toBe(false);
  });

  test('a failed scan says so, and reloading scans again', async () => {
    const h = harness();
    h.flow.load();
    h.lists[0]?.reject(new Error('io'));
    await flush();
    expect(h.flow.state()).toMatchObject({ assets: [], failed: true });
    h.flow.load();
    expect(h.flow.state()).toMatchObject({ assets: null, failed: false });
    h.lists[1]?.resolve([small]);
    await flush();
    expect(h.flow.state().assets).toEqual([small]);
  });

  test('an answer after closing, or of an older scan, is dropped', async () => {
    const h = harness();
    h.flow.load();
    h.flow.load();
    h.lists[1]?.resolve([small]);
    h.lists[0]?.resolve([big]);
    await flush();
    expect(h.flow.state().assets).toEqual([small]);
    h.flow.close();
    h.flow.load();
    h.flow.close();
    h.lists[2]?.resolve([big]);
    await flush();
    expect(h.flow.state().assets).toBeNull();
  });
});

describe('sizes', () => {
  test.each([
    [0, '0.0 KB'],
    [100, '0.1 KB'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024 * 1024, '10240.0 KB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(kilobytes(bytes)).toBe(text);
  });

  test('the summary counts the images and adds their sizes', () => {
    expect(cleanupSummary(null)).toBeNull();
    expect(cleanupSummary([])).toBeNull();
    expect(cleanupSummary([big, small])).toBe('2 · 4.1 KB');
  });
});
