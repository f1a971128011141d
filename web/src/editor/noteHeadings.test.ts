// Which headings the note link picker offers, and how they read.
import { describe, expect, it } from 'vitest';
import { noteHeadings, plainHeadingText } from './noteHeadings';

describe('headings for note links', () => {
  it('takes levels one to three outside fences', () => {
    expect(noteHeadings('# One\n```\n# not\n```\n#### four\n## Two ##\n###\n~~~\n# no\n~~~\n### Three')).toEqual(['One', 'Two', 'Three']);
  });

  it.each([
    ['**Bold** and `code`', 'Bold and code'],
    ['See [the plan](Plan.md) ![i](a.png)', 'See the plan'],
    ['[[Plan|alias]] and [[Other]]', 'alias and Other'],
    ['__under__ _it_ snake_case_name', 'under it snake_case_name'],
    ['  spaced   out  ', 'spaced out'],
  ])('%j reads %j', (text, plain) => {
    expect(plainHeadingText(text)).toBe(plain);
  });
});
