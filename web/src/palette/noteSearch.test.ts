import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import type { SearchHit } from '../api/types';
import { createNoteSearch } from './noteSearch';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const hit = (title: string): SearchHit => ({ rel: `${title}.md`, title, snippet: '', titleMatch: true, term: '' });

test('quick typing searches once, 120 ms after the last key, with the trimmed query', () => {
  const search = vi.fn(() => Promise.resolve([]));
  const notes = createNoteSearch(search, () => {});
  notes.change('p');
  vi.advanceTimersByTime(100);
  notes.change('pl ');
  vi.advanceTimersByTime(119);
  expect(search).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(search).toHaveBeenCalledTimes(1);
  expect(search).toHaveBeenCalledWith('pl', 12);
});

test('an older answer arriving after a newer one is dropped; a failure gives no hits', async () => {
  const answers: ((hits: SearchHit[]) => void)[] = [];
  const fails: ((e: unknown) => void)[] = [];
  const search = vi.fn(
    () =>
      new Promise<SearchHit[]>((resolve, reject) => {
        answers.push(resolve);
        fails.push(reject);
      }),
  );
  const shown: string[][] = [];
  const notes = createNoteSearch(search, (hits) => shown.push(hits.map((h) => h.title)));
  notes.change('old');
  vi.advanceTimersByTime(120);
  notes.change('new');
  vi.advanceTimersByTime(120);
  answers[1]?.([hit('New')]);
  await vi.runAllTimersAsync();
  answers[0]?.([hit('Old')]);
  await vi.runAllTimersAsync();
  expect(shown).toEqual([['New']]);

  notes.change('again');
  vi.advanceTimersByTime(120);
  fails[2]?.(new Error('no'));
  await vi.runAllTimersAsync();
  expect(shown.at(-1)).toEqual([]);

  notes.change('');
  expect(shown.at(-1)).toEqual([]);
  notes.change('late');
  vi.advanceTimersByTime(120);
  notes.stop();
  answers[3]?.([hit('Late')]);
  await vi.runAllTimersAsync();
  expect(shown.flat()).not.toContain('Late');
});
