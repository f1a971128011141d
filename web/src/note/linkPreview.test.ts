import { expect, test } from 'vitest';

import { previewPlacement, previewTarget } from './linkPreview';

const view = { width: 1200, height: 800 };

test.each([
  ['under the link, from its left edge', { left: 300, top: 100, bottom: 120 }, { left: 300, top: 128 }],
  ['kept 8 px inside the right edge', { left: 1100, top: 100, bottom: 120 }, { left: 852, top: 128 }],
  ['kept 8 px inside the left edge', { left: 2, top: 100, bottom: 120 }, { left: 8, top: 128 }],
  ['above a link near the bottom', { left: 300, top: 600, bottom: 620 }, { left: 300, top: 362 }],
  ['never above 8 px', { left: 300, top: 100, bottom: 700 }, { left: 300, top: 8 }],
])('%s', (_name, link, place) => {
  expect(previewPlacement(link, view)).toEqual(place);
});

test('only links to other notes of the vault are previewed', () => {
  const notes = ['Plan.md', 'Projects/Alpha Plan.md'];
  expect(previewTarget('projects/alpha%20plan.md#Goals', notes, 'Plan.md')).toBe('Projects/Alpha Plan.md');
  expect(['https://example.com', '#Goals', 'Missing.md', 'plan.md', 'mailto:a@b.c'].map((href) => previewTarget(href, notes, 'Plan.md'))).toEqual([null, null, null, null, null]);
});
