import { describe, expect, test } from 'vitest';

import { windowKind } from './windowKind';

describe('windowKind', () => {
  test.each([
    ['settings', 'settings'],
    ['print', 'print'],
    ['main', 'main'],
    ['Settings', 'main'],
    ['other', 'main'],
    ['', 'main'],
  ])('the label %j mounts the %s root', (label, kind) => {
    expect(windowKind(() => label)).toBe(kind);
  });

  test('a label that cannot be read is the main window', () => {
    expect(
      windowKind(() => {
        throw new Error('no window');
      }),
    ).toBe('main');
  });
});
