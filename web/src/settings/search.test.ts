import { describe, expect, test } from 'vitest';

import { formatBackupSize, groupKeywords, lastSegment, matchesQuery, normaliseQuery, normaliseTypography } from './search';

describe('the settings search', () => {
  test.each([
    ['ICLOUD', ['Backup', undefined, groupKeywords.backup], true],
    ['  Dropbox ', ['Backup', undefined, groupKeywords.backup], true],
    ['语言', ['Language', undefined, groupKeywords.language], true],
    ['zzz', ['Backup', 'A dated zip of your notes', groupKeywords.backup], false],
    ['', ['anything'], true],
    ['zip of', [undefined, 'A dated zip of your notes'], true],
  ] as const)('%j in %j: %s', (text, texts, found) => {
    expect(matchesQuery(normaliseQuery(text), ...texts)).toBe(found);
  });
});

describe('backup sizes', () => {
  test.each([
    [0, '1 KB'],
    [1023, '1 KB'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_500_000, '5.2 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBackupSize(bytes)).toBe(text);
  });
});

test('a typography record takes the default for each missing or unknown member', () => {
  expect(normaliseTypography({ fontSize: 'larger', lineWidth: 'huge' })).toEqual({
    fontSize: 'larger',
    lineWidth: 'wide',
    lineHeight: 'normal',
  });
  expect(normaliseTypography(null)).toEqual({ fontSize: 'normal', lineWidth: 'wide', lineHeight: 'normal' });
});

test('the vault row names the last segment of either separator', () => {
  expect(lastSegment('/home/me/Notes')).toBe('Notes');
  expect(lastSegment('C:\\Users\\me\\My Vault\\')).toBe('My Vault');
});
