import { describe, expect, test } from 'vitest';

import type { SearchHit, TreeNode } from '../api/types';
import { translate } from '../text/lookup';
import { moveSelection, paletteCommands, paletteRows, recentNotes, samePaletteRow, type CommandState, type PaletteRow, type RowInput } from './paletteRows';

const plain: CommandState = { split: false, templates: [] };

function commands(state: CommandState = plain) {
  return paletteCommands(state).map((command) => ({ command, label: translate('en', command.label, command.params) }));
}

function hit(rel: string, titleMatch: boolean, term = 'word'): SearchHit {
  return { rel, title: rel.replace(/.*\//, '').replace(/\.md$/, ''), snippet: `…${term}…`, titleMatch, term };
}

const base: RowInput = { query: '', hits: [], commands: commands(), recent: [], aside: false };
const ids = (input: Partial<RowInput>) => paletteRows({ ...base, ...input }).rows.map((r) => r.id);

describe('the commands', () => {
  test('every label is a text of the tables and the order is fixed', () => {
    const commands = paletteCommands({ split: true, templates: ['Meeting'], note: true });
    for (const command of commands) expect(translate('en', command.label, command.params), command.label).not.toBe(command.label);
    expect(commands.map((s) => s.id)).toEqual([
      'new-note',
      'save-template',
      'reveal-templates',
      'link-graph',
      'library',
      'projects',
      'agent-activity',
      'follow-agents',
      'whats-new',
      'import',
      'cleanup-assets',
      'daily-note',
      'template-Meeting',
      'open-markdown',
      'reveal-vault',
      'close-split',
      'open-mcp',
      'toggle-focus-mode',
      'toggle-paragraph-focus',
      'toggle-shortcut-bar',
      'settings',
    ]);
  });

  test('templates follow the daily note; the split row only while split', () => {
    const list = paletteCommands({ ...plain, templates: ['A', 'B', 'C'] }).map((s) => s.id);
    expect(list.slice(list.indexOf('daily-note') + 1, list.indexOf('daily-note') + 4)).toEqual(['template-A', 'template-B', 'template-C']);
    expect(list).not.toContain('close-split');
    expect(list).not.toContain('save-template');
  });
});

describe('the rows', () => {
  const recent = [
    { rel: 'Work/Plans/Q3.md', name: 'Q3' },
    ...Array.from({ length: 7 }, (_, i) => ({ rel: `R${String(i)}.md`, name: `R${String(i)}` })),
  ];

  test('without a query: the commands, then six recent notes under the heading', () => {
    const { rows, recentAt } = paletteRows({ ...base, recent });
    const commandCount = commands().length;
    expect(rows.slice(0, commandCount).every((r) => r.kind === 'command')).toBe(true);
    expect(recentAt).toBe(commandCount);
    expect(rows.slice(commandCount).map((r) => r.id)).toEqual(['note-Work/Plans/Q3.md', 'note-R0.md', 'note-R1.md', 'note-R2.md', 'note-R3.md', 'note-R4.md']);
    expect(rows[commandCount]).toMatchObject({ label: 'Q3', path: 'Work / Plans' });
    expect(paletteRows(base).recentAt).toBe(-1);
  });

  test('with a query: hits, then search-all, then commands containing it in any case', () => {
    const rows = paletteRows({ ...base, query: ' NoTe ', hits: [hit('a/Plan.md', false), hit('Note.md', true)] }).rows;
    expect(rows.map((r) => r.id)).toEqual(['note-a/Plan.md', 'note-Note.md', 'search-all', 'new-note', 'daily-note']);
    expect(rows[0]).toMatchObject({ hint: '…word…', reveal: 'word', path: 'a' });
    expect(rows[1]).not.toHaveProperty('hint');
    expect(rows[1]).not.toHaveProperty('reveal');
    expect(rows[2]).toMatchObject({ query: 'NoTe', shortcut: '⌘⇧K' });
  });

  test('a query matching nothing leaves only the search-all row', () => {
    expect(ids({ query: 'zzqx' })).toEqual(['search-all']);
  });

  test('the aside mode lists only notes', () => {
    expect(ids({ aside: true, recent: recent.slice(0, 2) })).toEqual(['note-Work/Plans/Q3.md', 'note-R0.md']);
    expect(ids({ aside: true, query: 'x', hits: [hit('X.md', true)] })).toEqual(['note-X.md']);
    expect(paletteRows({ ...base, aside: true, recent: recent.slice(0, 1) }).recentAt).toBe(0);
  });
});

test('rows made anew for the same input are the same rows; a new snippet, query or label is not', () => {
  const input = { ...base, query: 'note', hits: [hit('a/Plan.md', false), hit('Note.md', true)] };
  const [plan, note, searchAll, command] = paletteRows(input).rows as [PaletteRow, PaletteRow, PaletteRow, PaletteRow];
  const again = paletteRows({ ...input, hits: input.hits.map((h) => ({ ...h })) }).rows;
  expect(again.map((row, i) => samePaletteRow(paletteRows(input).rows[i] as PaletteRow, row))).toEqual(again.map(() => true));
  const first = (changed: Partial<RowInput>, at: number) => paletteRows({ ...input, ...changed }).rows[at] as PaletteRow;
  expect(samePaletteRow(plan, first({ hits: [hit('a/Plan.md', false, 'other'), hit('Note.md', true)] }, 0))).toBe(false);
  expect(samePaletteRow(searchAll, first({ query: 'not' }, 2))).toBe(false);
  expect(samePaletteRow(command, first({ commands: commands().map((c) => ({ ...c, label: `${c.label}!` })) }, 3))).toBe(false);
  expect(samePaletteRow(plan, note)).toBe(false);
});

test('the selection stops at the first and the last row', () => {
  expect(moveSelection(0, -1, 3)).toBe(0);
  expect(moveSelection(2, 1, 3)).toBe(2);
  expect(moveSelection(1, 1, 3)).toBe(2);
  expect(moveSelection(0, 1, 0)).toBe(0);
});

describe('the recent notes', () => {
  const note = (rel: string): TreeNode => ({ name: rel.replace(/.*\//, '').replace(/\.md$/, ''), rel, kind: 'note', children: null, modifiedMs: 0 });
  const folder = (rel: string, children: TreeNode[]): TreeNode => ({ name: rel.replace(/.*\//, ''), rel, kind: 'folder', children, modifiedMs: 0 });
  const tree = [folder('A', [folder('A/B', [note('A/B/Deep.md')]), note('A/Mid.md')]), note('Top.md'), note('A.md')];

  test.each([
    ['notes at every depth, in the order given', ['A/B/Deep.md', 'Top.md', 'A/Mid.md'], ['Deep', 'Top', 'Mid']],
    ['a note beside a folder of the same name', ['A.md'], ['A']],
    ['gone notes and folders are left out', ['A/Gone.md', 'B/Deep.md', 'A/B', 'Top.md'], ['Top']],
  ])('%s', (_, rels, names) => {
    expect(recentNotes(tree, rels).map((n) => n.name)).toEqual(names);
  });
});
