import { describe, expect, test } from 'vitest';

import { fitInside } from './ContextMenu';
import { hostOf, relName, relParent } from './names';

describe('small helpers', () => {
  test('a menu opened 20 px from the right edge moves left to stay 8 px inside; one near the bottom moves up', () => {
    const view = { width: 1000, height: 800 };
    expect(fitInside({ x: 980, y: 100 }, { width: 168, height: 200 }, view)).toEqual({ x: 824, y: 100 });
    expect(fitInside({ x: 10, y: 790 }, { width: 168, height: 200 }, view)).toEqual({ x: 10, y: 592 });
    expect(fitInside({ x: 2, y: 2 }, { width: 168, height: 900 }, view)).toEqual({ x: 8, y: 8 });
  });

  test.each([
    ['https://www.example.com/a?b', 'example.com'],
    ['http://docs.example.org', 'docs.example.org'],
    ['not an address', 'not an address'],
    ['mailto:me@example.com', 'mailto:me@example.com'],
  ])('the host of %j is %j', (text, host) => {
    expect(hostOf(text)).toBe(host);
  });

  test('names and parents of rels', () => {
    expect([relName('a/b/Note.md'), relName('Top.md'), relName('a/folder')]).toEqual(['Note', 'Top', 'folder']);
    expect([relParent('a/b/Note.md'), relParent('Top.md')]).toEqual(['a/b', '']);
  });
});
