import { describe, expect, test } from 'vitest';

import { dayOfPath, linkClickAction, type LinkAction } from './linkClicks';

const notes = ['Plan.md', 'Projects/Alpha Plan.md', 'journal/2025-03-01.md'];
const vault = { kind: 'vault', rel: 'Plan.md' } as const;
const click = (href: string, aside = false) => linkClickAction(href, { note: vault, notes, aside });
const note = (rel: string, extra: Partial<Extract<LinkAction, { kind: 'note' }>> = {}): LinkAction => ({
  kind: 'note',
  rel,
  create: false,
  aside: false,
  heading: null,
  ...extra,
});

describe('a click on a link in a vault note', () => {
  test.each<[string, LinkAction]>([
    ['Projects/Alpha%20Plan.md', note('Projects/Alpha Plan.md')],
    // The tree's own spelling of the path is opened, whatever case the link used.
    ['projects/alpha%20plan.md', note('Projects/Alpha Plan.md')],
    ['./Plan', note('Plan.md')],
    ['Ideas/New%20Folder/Fresh.md', note('Ideas/New Folder/Fresh.md', { create: true })],
    ['Projects/Alpha%20Plan.md#Next%20Steps', note('Projects/Alpha Plan.md', { heading: 'Next Steps' })],
    // A fragment that does not decode is looked for as written.
    ['Plan.md#100%', note('Plan.md', { heading: '100%' })],
    ['journal/2025-03-01.md', note('journal/2025-03-01.md')],
    ['journal/2025-03-02.md', { kind: 'daily', date: new Date(2025, 2, 2) }],
    ['journal/2024-02-29.md', { kind: 'daily', date: new Date(2024, 1, 29) }],
    // February 30 is no day: an ordinary note of that name is made.
    ['journal/2025-02-30.md', note('journal/2025-02-30.md', { create: true })],
    ['journal/2025-13-01.md', note('journal/2025-13-01.md', { create: true })],
    ['https://example.com/a?b', { kind: 'web', url: 'https://example.com/a?b' }],
    ['HTTP://EXAMPLE.COM', { kind: 'web', url: 'HTTP://EXAMPLE.COM' }],
    ['MailTo:me@example.com', { kind: 'web', url: 'MailTo:me@example.com' }],
    ['javascript:alert(1)', { kind: 'none' }],
    ['file:///etc/passwd', { kind: 'none' }],
    ['#Only%20here', { kind: 'none' }],
    ['', { kind: 'none' }],
  ])('%j', (href, action) => {
    expect(click(href)).toEqual(action);
  });

  test('Ctrl or Cmd opens the note beside, a missing one too; a day note opens as the day note either way', () => {
    expect(click('Plan.md', true)).toEqual(note('Plan.md', { aside: true }));
    expect(click('New.md#Top', true)).toEqual(note('New.md', { aside: true, create: true, heading: 'Top' }));
    expect(click('journal/2026-01-05.md', true)).toEqual({ kind: 'daily', date: new Date(2026, 0, 5) });
  });
});

test('in an outside note the back end resolves every link but web and mail addresses', () => {
  const outside = { kind: 'external', path: '/home/me/doc/readme.md' } as const;
  const at = (href: string) => linkClickAction(href, { note: outside, notes, aside: false });
  expect(at('../other.md')).toEqual({ kind: 'outside', path: '/home/me/doc/readme.md', href: '../other.md' });
  expect(at('Https://example.com')).toEqual({ kind: 'web', url: 'Https://example.com' });
});

test('day paths', () => {
  expect(dayOfPath('Journal/2025-12-31.md')).toEqual(new Date(2025, 11, 31));
  expect([dayOfPath('journal/2023-02-29.md'), dayOfPath('journal/2025-1-1.md'), dayOfPath('notes/2025-01-01.md')]).toEqual([null, null, null]);
});
