import { describe, expect, it } from 'vitest';

import { stubMemoryStorage } from '../stores/testStorage';
import { compareVersions, formatChangeText, notesOfVersion, notesSince, releaseNotes, takeWhatsNew } from './releaseNotes';

const versions = (list: { version: string }[]) => list.map((n) => n.version);

describe('release notes', () => {
  it('are the 36 versions, newest first, with Chinese texts from 0.5.0 on', () => {
    expect(releaseNotes).toHaveLength(36);
    releaseNotes.slice(1).forEach((note, i) => {
      expect(compareVersions(releaseNotes[i]?.version ?? '', note.version)).toBeGreaterThan(0);
    });
    for (const note of releaseNotes) {
      expect(note.zh !== undefined).toBe(compareVersions(note.version, '0.5.0') >= 0);
      if (note.zh) expect(note.zh.changes).toHaveLength(note.changes.length);
    }
    expect(releaseNotes[0]?.changes).toHaveLength(13);
  });

  it('compare versions by their first three numbers', () => {
    expect(compareVersions('0.9', '0.9.0')).toBe(0);
    expect(compareVersions('0.10.0', '0.9.9')).toBeGreaterThan(0);
    expect(compareVersions('0.1.12', '0.1.2')).toBeGreaterThan(0);
    expect(compareVersions('1.x.0', '1.4.0')).toBe(0);
  });

  it('pick the versions since the last one and the newest not above a version', () => {
    expect(versions(notesSince('0.14.0', '0.17.0'))).toEqual(['0.17.0', '0.16.0', '0.15.0']);
    expect(versions(notesOfVersion('0.17.0'))).toEqual(['0.17.0']);
    expect(versions(notesOfVersion('0.13.5'))).toEqual(['0.13.1']);
    expect(notesOfVersion('0.0.9')).toEqual([]);
  });
});

describe('takeWhatsNew', () => {
  const storage = stubMemoryStorage();

  it.each([
    { previous: null, firstRun: true, shown: [] },
    { previous: null, firstRun: false, shown: ['0.17.0'] },
    { previous: '0.14.0', firstRun: false, shown: ['0.17.0', '0.16.0', '0.15.0'] },
    { previous: '0.17.0', firstRun: false, shown: [] },
    { previous: '0.18.0', firstRun: false, shown: [] },
  ])('after $previous (first run $firstRun) shows $shown and records 0.17.0', ({ previous, firstRun, shown }) => {
    if (previous !== null) storage().setItem('tamsel:lastSeenVersion', previous);
    expect(versions(takeWhatsNew('0.17.0', firstRun))).toEqual(shown);
    expect(storage().getItem('tamsel:lastSeenVersion')).toBe('0.17.0');
    expect(takeWhatsNew('0.17.0', false)).toEqual([]);
  });
});

describe('formatChangeText', () => {
  it('splits out code spans and web addresses, leaving closing punctuation outside', () => {
    expect(formatChangeText('Run `tamsel mcp` (see https://tamsel.app/docs). Done')).toEqual([
      { kind: 'text', text: 'Run ' },
      { kind: 'code', text: 'tamsel mcp' },
      { kind: 'text', text: ' (see ' },
      { kind: 'link', url: 'https://tamsel.app/docs' },
      { kind: 'text', text: '). Done' },
    ]);
    expect(formatChangeText('见 https://tamsel.app/zh。')).toEqual([
      { kind: 'text', text: '见 ' },
      { kind: 'link', url: 'https://tamsel.app/zh' },
      { kind: 'text', text: '。' },
    ]);
    expect(formatChangeText('two `` backticks and http://plain.example')).toEqual([
      { kind: 'text', text: 'two `` backticks and http://plain.example' },
    ]);
  });
});
