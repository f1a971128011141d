// The link targets the editor takes and those it refuses, wherever a link comes from.
import { describe, expect, it } from 'vitest';
import { isAllowedLink, linkFieldValue } from './linkSchemes';

describe('allowed links', () => {
  it.each([
    ['Projects/Plan.md', true],
    ['../up.md#Goals', true],
    ['#heading', true],
    ['https://example.com', true],
    ['HTTP://example.com', true],
    ['mailto:a@b.c', true],
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['data:image/png;base64,AAAA', false],
    ['file:///etc/passwd', false],
    ['//evil.example/x', false],
  ])('%j → %s', (url, allowed) => {
    expect(isAllowedLink(url)).toBe(allowed);
  });
});

describe('the toolbar field', () => {
  it.each([
    ['', { kind: 'unset' }],
    ['example.com/a', { kind: 'set', href: 'https://example.com/a' }],
    ['mailto:me@x.y', { kind: 'set', href: 'mailto:me@x.y' }],
    ['javascript:alert(1)', { kind: 'refused', scheme: 'javascript:' }],
    ['data:text/html,hi', { kind: 'refused', scheme: 'data:' }],
    ['file:///tmp/a', { kind: 'refused', scheme: 'file:' }],
  ])('%j', (value, expected) => {
    expect(linkFieldValue(value)).toEqual(expected);
  });
});
