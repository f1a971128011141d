import { describe, expect, test } from 'vitest';

import type { Backlink, Issue } from '../api';
import { agentBrief, pageTitle, promotedLine, promotion } from './brief';

const tail =
  'With the Tamsel MCP tools: read the notes above with read_note, call claim_issue (path, line, text from list_issues) before you start, add_decision for what you decide, and set_issue_status to done when finished.';

function issue(patch: Partial<Issue> = {}): Issue {
  return {
    rel: 'Home/Shopping.md',
    line: 0,
    text: 'buy milk',
    title: 'buy milk',
    status: 'todo',
    priority: null,
    due: null,
    tags: [],
    agent: null,
    doneBy: null,
    created: null,
    closed: null,
    notes: [],
    depth: 0,
    ...patch,
  };
}

describe('the brief for an agent', () => {
  test('a bare task at line 0 names line 1 and has no line between the status and the place', () => {
    expect(agentBrief({ issue: issue(), projectName: 'Home', page: null, backlinks: [] })).toBe(
      ['Work on this issue from the Tamsel project "Home":', '', '> buy milk', '', '- Status: todo', '- Where it is written: Home/Shopping.md, line 1', '', tail].join('\n'),
    );
  });

  test('facts, page, notes and the linking notes, cut to five notes, two snippets and 200 characters', () => {
    const long = `${'word '.repeat(50)}end`;
    const backlinks: Backlink[] = [
      { rel: 'Home/Shopping.md', title: 'Shopping', snippets: ['its own note'], count: 1 },
      ...Array.from({ length: 7 }, (_, i) => ({ rel: `N${String(i)}.md`, title: `N${String(i)}`, snippets: [`  first\n  of ${String(i)} `, long, 'third'], count: 3 })),
    ];
    const text = agentBrief({
      issue: issue({ status: 'doing', priority: 'high', due: '2026-11-10', tags: ['home', 'food'], title: 'milk [Plan](Home/Plan.md)', line: 4, notes: ['use oat milk'] }),
      projectName: 'Home',
      page: 'Home/Plan.md',
      backlinks,
    });
    const lines = text.split('\n');
    expect(lines.slice(2, 12)).toEqual([
      '> milk [Plan](Home/Plan.md)',
      '',
      '- Status: in progress',
      '- priority: high · due: 2026-11-10 · tags: #home #food',
      '- Where it is written: Home/Shopping.md, line 5',
      '- Its page: Home/Plan.md (read it first)',
      '',
      'Decisions and notes already recorded under it:',
      '- use oat milk',
      '',
    ]);
    expect(lines[12]).toBe('Other notes that link to its page:');
    expect(lines[13]).toBe('- N0 (N0.md)');
    expect(lines[14]).toBe('  > first of 0');
    expect(lines[15]).toBe(`  > ${long.slice(0, 200)}…`);
    expect(lines[16]).toBe('- N1 (N1.md)');
    expect(text).not.toContain('its own note');
    expect(text).not.toContain('third');
    expect(lines.filter((l) => l.startsWith('- N'))).toHaveLength(5);
    expect(lines.at(-3)).toBe('- …and 2 more');
  });
});

describe('its own page', () => {
  test('70 characters → a 60-character title + …, and the body begins with the full text', () => {
    const plain = `${'a'.repeat(59)} ${'b'.repeat(10)}`;
    expect(plain).toHaveLength(70);
    const page = promotion(issue({ title: plain }), 'Source');
    expect(page.title).toBe(`${'a'.repeat(59)}…`);
    expect(page.body).toBe(plain);
    expect(pageTitle('x'.repeat(70))).toBe(`${'x'.repeat(60)}…`);
    expect(pageTitle('x'.repeat(60))).toBe('x'.repeat(60));
  });

  test('a trailing link becomes the source and the notes follow', () => {
    const page = promotion(issue({ title: 'buy **milk** [Shop **list**](Home/Shopping.md)', notes: ['oat', 'two litres'] }), 'Quelle');
    expect(page).toEqual({ title: 'buy milk', plain: 'buy milk', body: 'Quelle: [Shop list](Home/Shopping.md)\n\n- oat\n- two litres' });
  });

  test('the rewritten line keeps tags, priority, due, claim and stamps after the link, in that order', () => {
    const task = issue({ tags: ['home'], priority: 'high', due: '2026-11-10', agent: 'claude', created: '2026-01-02', closed: '2026-01-05T10:00', status: 'done', doneBy: 'codex' });
    expect(promotedLine(task, 'buy milk', 'Home/Buy milk.md')).toBe(
      '[buy milk](Home/Buy%20milk.md) #home !high @2026-11-10 +claude ✓by:codex ◷2026-01-02 ✓2026-01-05T10:00',
    );
    expect(promotedLine({ ...task, status: 'canceled', doneBy: null }, 'x', 'x.md')).toContain('✗2026-01-05T10:00');
  });
});
