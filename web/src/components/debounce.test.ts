import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { debounce } from './debounce';

describe('debounce', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test('calls once after the pause with the last arguments; flush and cancel', () => {
    const calls: string[] = [];
    const run = debounce((a: string) => calls.push(a), 180);
    run('a');
    vi.advanceTimersByTime(100);
    run('ab');
    vi.advanceTimersByTime(179);
    expect(calls).toEqual([]);
    run('abc');
    vi.advanceTimersByTime(180);
    expect(calls).toEqual(['abc']);

    run('late');
    run.flush('now');
    vi.advanceTimersByTime(500);
    expect(calls).toEqual(['abc', 'now']);

    run('dropped');
    run.cancel();
    vi.advanceTimersByTime(500);
    expect(calls).toEqual(['abc', 'now']);
  });
});
