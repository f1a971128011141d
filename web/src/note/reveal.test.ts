import { expect, test } from 'vitest';

import { headingIndex, revealCandidates, revealIndex } from './reveal';

test('a line is found by its whole text, else by its start or end, without case or extra spaces', () => {
  const blocks = ['Intro', 'The   Quick brown fox', 'A long line whose end was cut off by the search', 'tail'];
  expect(revealIndex(blocks, 'the quick BROWN fox')).toBe(1);
  expect(revealIndex(blocks, 'A long line whose end was cut off …')).toBe(2);
  expect(revealIndex(blocks, 'nothing of the sort')).toBe(-1);
  expect(revealIndex(blocks, '')).toBe(-1);
});

test('short starts and ends are not looked for on their own', () => {
  expect(revealCandidates('ab')).toEqual(['ab']);
  expect(revealCandidates('x'.repeat(30))).toEqual(['x'.repeat(30), 'x'.repeat(24)]);
});

test('a heading is the first H1 to H3 of that text, spaces and case aside', () => {
  const headings = [
    { level: 4, text: 'Goals' },
    { level: 2, text: 'Next   steps' },
    { level: 3, text: 'goals' },
    { level: 1, text: 'Goals' },
  ];
  expect(headingIndex(headings, ' GOALS ')).toBe(2);
  expect(headingIndex(headings, 'next steps')).toBe(1);
  expect(headingIndex(headings, 'Missing')).toBe(-1);
});
