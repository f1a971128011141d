import { describe, expect, test } from 'vitest';

import type { AgentWrite, Event } from '../api';
import { translate } from '../text';
import {
  activeAgents,
  activitySegments,
  closedMs,
  durationText,
  eventCategory,
  eventSentence,
  mergeWrites,
  noteName,
  stretchHeadline,
  updatePresence,
  updateTouched,
} from './model';

const t = (key: string, params?: Record<string, string | number>) => translate('en', key, params);
const min = 60_000;

const call = (at: number, tool: string, rel: string | null = null, ok = true, agent = 'Claude Code'): Event => ({ kind: 'call', at, agent, tool, rel, ok });
const write = (at: number, rel: string, agent = 'Claude Code'): Event => ({ kind: 'write', at, agent, rel, before: null });
const status = (at: number, text: string, agent = 'Claude Code'): Event => ({ kind: 'status', at, agent, text });
const claim = (at: number, title: string, agent = 'Claude Code'): Event => ({ kind: 'claim', at, agent, rel: 'Tasks.md', title });

describe('event wording', () => {
  test.each([
    [call(0, 'read_note', 'Work/Plan.md'), 'read', 'Claude Code read Plan'],
    [call(0, 'get_daily_note', 'Daily/2026-12-04.MD'), 'read', 'Claude Code read 2026-12-04'],
    [call(0, 'search_notes'), 'look', 'Claude Code looked through your notes'],
    [call(0, 'vault_info'), 'look', 'Claude Code looked through your notes'],
    [write(0, 'Plan.md'), 'edit', 'Claude Code edited Plan'],
    [call(0, 'create_folder', 'Work'), 'edit', 'Claude Code edited Work'],
    [claim(0, 'Ship it'), 'claim', 'Claude Code claimed “Ship it”'],
    [call(0, 'move_note', 'A.md'), 'move', 'Claude Code moved A'],
    [call(0, 'rename_note', 'A.md'), 'move', 'Claude Code moved A'],
    [call(0, 'delete_note', 'Old.md'), 'delete', 'Claude Code deleted Old'],
    [call(0, 'open_in_app', 'A.md'), 'show', 'Claude Code showed you A'],
    [call(0, 'write_note', 'A.md', false), 'refused', 'Claude Code was refused: write_note'],
    [call(0, 'append_to_note'), 'other', 'Claude Code used append_to_note'],
    [status(0, '  Sorting the inbox  '), 'status', 'Claude Code: Sorting the inbox'],
    [status(0, '   '), 'status', 'Claude Code is done'],
  ] as const)('%#: %j', (event, category, sentence) => {
    expect(eventCategory(event)).toBe(category);
    expect(eventSentence(event, t)).toBe(sentence);
  });

  test('a note name drops the folders and a final .md in any case only', () => {
    expect(noteName('a/b/Plan.md')).toBe('Plan');
    expect(noteName('Plan.Md')).toBe('Plan');
    expect(noteName('a/notes.md.txt')).toBe('notes.md.txt');
  });
});

describe('stretches of work', () => {
  const newestFirst = (events: Event[]) => [...events].reverse();

  test('a pause of more than 15 minutes starts a new stretch; 14 minutes do not', () => {
    const split = activitySegments(newestFirst([write(0, 'A.md'), write(16 * min, 'B.md')]));
    expect(split.map((s) => [s.start, s.end])).toEqual([[16 * min, 16 * min], [0, 0]]);
    const kept = activitySegments(newestFirst([write(0, 'A.md'), write(14 * min, 'B.md')]));
    expect(kept).toHaveLength(1);
    expect(kept[0]?.events.map((e) => e.at)).toEqual([14 * min, 0]);
    expect(kept[0]?.status).toBeNull();
  });

  test('a status closes the stretch and opens one with that status; an empty one opens none', () => {
    const stretches = activitySegments(
      newestFirst([write(0, 'A.md'), status(1 * min, 'Tidying'), call(2 * min, 'read_note', 'B.md'), status(3 * min, ''), call(4 * min, 'search_notes')]),
    );
    expect(stretches.map((s) => [s.status, s.start, s.end, s.events.length])).toEqual([
      [null, 4 * min, 4 * min, 1],
      ['Tidying', 1 * min, 2 * min, 1],
      [null, 0, 0, 1],
    ]);
  });

  test('agents keep stretches of their own, newest end first', () => {
    const stretches = activitySegments(newestFirst([write(0, 'A.md', 'Codex'), write(1 * min, 'B.md'), write(2 * min, 'C.md', 'Codex')]));
    expect(stretches.map((s) => [s.agent, s.start, s.end])).toEqual([
      ['Codex', 0, 2 * min],
      ['Claude Code', 1 * min, 1 * min],
    ]);
  });

  test('the headline is the status, else the earliest edit or claim, else the earliest event', () => {
    const [withEdit] = activitySegments(newestFirst([call(0, 'read_note', 'A.md'), write(min, 'B.md'), write(2 * min, 'C.md')]));
    expect(withEdit && stretchHeadline(withEdit, t)).toEqual({ text: 'Claude Code edited B', italic: true });
    const [reads] = activitySegments(newestFirst([call(0, 'read_note', 'A.md'), call(min, 'search_notes')]));
    expect(reads && stretchHeadline(reads, t)).toEqual({ text: 'Claude Code read A', italic: true });
    const [said] = activitySegments(newestFirst([status(0, 'Filing'), write(min, 'B.md')]));
    expect(said && stretchHeadline(said, t)).toEqual({ text: 'Filing', italic: false });
  });

  test.each([
    [0, 'under a minute'],
    [29_999, 'under a minute'],
    [30_000, '1 min'],
    [59 * min, '59 min'],
    [59.5 * min, '1 h 0 min'],
    [125 * min, '2 h 5 min'],
  ])('a stretch of %i ms lasts "%s"', (ms, text) => {
    expect(durationText(ms, t)).toBe(text);
  });
});

describe('presence and touch marks', () => {
  test('a status sets the sentence, other events keep it, an empty one clears it', () => {
    let presence = updatePresence({}, [status(0, ' Writing '), write(1000, 'A.md')]);
    expect(presence['Claude Code']).toMatchObject({ status: 'Writing', last: { at: 1000 } });
    presence = updatePresence(presence, [status(2000, '')]);
    expect(presence['Claude Code']?.status).toBeNull();
  });

  test('an agent is present 20 s after its last event, 60 s while it has a status; newest first', () => {
    const presence = updatePresence({}, [write(0, 'A.md', 'Codex'), status(1000, 'Busy'), write(5000, 'B.md', 'Gemini CLI')]);
    expect(activeAgents(presence, 19_999).map((p) => p.agent)).toEqual(['Gemini CLI', 'Claude Code', 'Codex']);
    expect(activeAgents(presence, 20_000).map((p) => p.agent)).toEqual(['Gemini CLI', 'Claude Code']);
    expect(activeAgents(presence, 25_000).map((p) => p.agent)).toEqual(['Claude Code']);
    expect(activeAgents(presence, 61_000)).toEqual([]);
  });

  test('touch marks last 60 s; refused calls and deletes mark nothing; later events win', () => {
    const touched = updateTouched(
      { 'Old.md': { agent: 'Codex', at: 0, edit: true } },
      [
        call(10_000, 'read_note', 'A.md'),
        write(20_000, 'A.md'),
        call(20_000, 'write_note', 'B.md', false),
        call(20_000, 'delete_note', 'C.md'),
        call(21_000, 'move_note', 'D.md'),
        call(22_000, 'search_notes'),
        call(0, 'read_note', 'E.md'),
      ],
      60_000,
    );
    expect(touched).toEqual({
      'A.md': { agent: 'Claude Code', at: 20_000, edit: true },
      'D.md': { agent: 'Claude Code', at: 21_000, edit: true },
    });
    expect(updateTouched(touched, [], 80_000)).toEqual({ 'D.md': { agent: 'Claude Code', at: 21_000, edit: true } });
  });
});

describe('review', () => {
  const w = (rel: string, at: number, agent = 'Claude Code'): AgentWrite => ({ rel, at, agent });

  test('writes at or before the baseline or the last look are not pending; each note keeps its newest', () => {
    const pending = mergeWrites(
      [w('Before.md', 100), w('AtBaseline.md', 100), w('Seen.md', 300), w('SeenEarlier.md', 400), w('New.md', 500), w('New.md', 450, 'Codex')],
      100,
      { 'Seen.md': 300, 'SeenEarlier.md': 350 },
      {},
    );
    expect(pending).toEqual({ 'SeenEarlier.md': { agent: 'Claude Code', at: 400 }, 'New.md': { agent: 'Claude Code', at: 500 } });
    expect(mergeWrites([w('New.md', 600, 'Codex')], 100, {}, pending)['New.md']).toEqual({ agent: 'Codex', at: 600 });
  });
});

describe('closing times', () => {
  test.each([
    ['2026-12-04', new Date(2026, 11, 4, 23, 59, 59, 999).getTime()],
    ['2026-12-04T10:30', new Date(2026, 11, 4, 10, 30, 59, 999).getTime()],
    ['2026-02-30', null],
    ['2026-12-04T24:00', null],
    ['04.12.2026', null],
    ['', null],
    [null, null],
  ])('%j', (closed, ms) => {
    expect(closedMs(closed)).toBe(ms);
  });
});
