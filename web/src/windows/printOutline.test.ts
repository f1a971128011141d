import { expect, test } from 'vitest';

import { buildOutline } from './printOutline';

test('each heading points at the nearest heading above it of a higher level', () => {
  const items = [
    { level: 1, text: 'A' },
    { level: 2, text: 'B' },
    { level: 3, text: '   ' },
    { level: 3, text: 'C' },
    { level: 2, text: '  D   and\n E ' },
    { level: 1, text: 'F' },
  ];
  expect(buildOutline(items)).toEqual([
    { text: 'A', parent: -1 },
    { text: 'B', parent: 0 },
    { text: 'C', parent: 1 },
    { text: 'D and E', parent: 0 },
    { text: 'F', parent: -1 },
  ]);
});
