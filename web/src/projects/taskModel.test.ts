import { describe, expect, test } from 'vitest';

import type { Issue, IssueStatus } from '../api';
import {
  boardColumns,
  captureLine,
  dropAction,
  isStale,
  listGroups,
  moveHorizontal,
  moveVertical,
  nextStatus,
  onlyNoteLink,
  plainTitle,
  subtaskProgress,
  titleParts,
  type DropTarget,
} from './taskModel';

let nextLine = 0;
function issue(patch: Partial<Issue> = {}): Issue {
  const line = patch.line ?? nextLine++;
  return {
    rel: 'P/Tasks.md',
    line,
    text: `task ${String(line)}`,
    title: `task ${String(line)}`,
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

describe('statuses and the board', () => {
  test.each<[IssueStatus, IssueStatus]>([
    ['todo', 'doing'],
    ['doing', 'done'],
    ['done', 'todo'],
    ['canceled', 'todo'],
  ])('X on %s gives %s', (from, to) => {
    expect(nextStatus(from)).toBe(to);
  });

  test('the doing column is ordered by priority, ties keeping the received order; the others as received', () => {
    const list = [
      issue({ line: 1, status: 'doing', priority: 'low' }),
      issue({ line: 2, status: 'todo', priority: 'urgent' }),
      issue({ line: 3, status: 'doing' }),
      issue({ line: 4, status: 'doing', priority: 'urgent' }),
      issue({ line: 5, status: 'todo', priority: 'low' }),
      issue({ line: 6, status: 'doing', priority: 'low' }),
    ];
    const columns = boardColumns(list);
    expect(columns.doing.map((i) => i.line)).toEqual([4, 1, 6, 3]);
    expect(columns.todo.map((i) => i.line)).toEqual([2, 5]);
  });

  const doingHigh = issue({ line: 10, status: 'doing', priority: 'high' });
  const doingLow = issue({ line: 11, status: 'doing', priority: 'low' });
  const doingHigh2 = issue({ line: 12, status: 'doing', priority: 'high' });
  const done = issue({ line: 13, status: 'done' });
  const parent = issue({ line: 20 });
  const child = issue({ line: 21, depth: 1 });
  const elsewhere = issue({ line: 22, rel: 'P/Other.md' });
  const board = boardColumns([doingHigh, doingLow, doingHigh2, done, parent, child, elsewhere]);
  const card = (onto: Issue): DropTarget => ({ kind: 'card', issue: onto });
  test.each<[string, Issue, DropTarget, ReturnType<typeof dropAction>]>([
    ['a doing card onto a doing card of another priority does nothing', doingHigh, card(doingLow), { kind: 'none' }],
    ['a doing card onto a done card marks it done', doingHigh, card(done), { kind: 'status', status: 'done' }],
    ['a doing card onto one of equal priority below it moves it after', doingHigh, card(doingHigh2), { kind: 'move', targetLine: 12, targetText: 'task 12', after: true }],
    ['a card onto one above it moves it before', doingHigh2, card(doingHigh), { kind: 'move', targetLine: 10, targetText: 'task 10', after: false }],
    ['a nested card onto its parent does nothing (other depth)', child, card(parent), { kind: 'none' }],
    ['a card onto one in another note does nothing', elsewhere, card(parent), { kind: 'none' }],
    ['a card onto itself does nothing', parent, card(parent), { kind: 'none' }],
    ['a card onto its own column does nothing', parent, { kind: 'column', status: 'todo' }, { kind: 'none' }],
    ['a card onto another column takes its status', parent, { kind: 'column', status: 'canceled' }, { kind: 'status', status: 'canceled' }],
  ])('%s', (_, dragged, target, expected) => {
    expect(dropAction(dragged, target, board)).toEqual(expected);
  });
});

describe('titles', () => {
  test.each<[string, { kind: string; text: string }[]]>([
    ['buy milk [Shopping](Home/Shopping.md)', [{ kind: 'text', text: 'buy milk ' }, { kind: 'link', text: 'Shopping' }]],
    ['see [[Notes/Plan|the plan]] and [[Notes/Other]]', [{ kind: 'text', text: 'see ' }, { kind: 'link', text: 'the plan' }, { kind: 'text', text: ' and ' }, { kind: 'link', text: 'Other' }]],
    ['[](Home/My%20Page.md)', [{ kind: 'link', text: 'My Page' }]],
    ['**bold**  `code` ![a cat](cat.png) ~~gone~~', [{ kind: 'text', text: 'bold code a cat gone' }]],
  ])('%s', (title, parts) => {
    expect(titleParts(title)).toEqual(parts);
  });

  test('the plain title joins the parts and turns brackets into spaces', () => {
    expect(plainTitle('fix [the] thing [Page](P/Page.md)')).toBe('fix the thing Page');
  });

  test.each<[string, string | null]>([
    ['[Page](Home/My%20Page.md)', 'Home/My Page.md'],
    ['  [Page](Home/Page)  ', 'Home/Page.md'],
    ['read [Page](Home/Page.md)', null],
    ['[Site](https://example.com)', null],
  ])('%s is exactly one note link: %s', (title, rel) => {
    expect(onlyNoteLink(title)).toBe(rel);
  });
});

describe('capture', () => {
  test.each<[string, string, string | null]>([
    ['- [ ] buy milk', 'Home/Shopping.md', 'buy milk [Shopping](Home/Shopping.md)'],
    ['  1. call\n   the   bank ', 'Home/Money & Tax.md', 'call the bank [Money & Tax](Home/Money%20%26%20Tax.md)'],
    ['* idea', 'A [b]/C [d].md', 'idea [C  d ](A%20%5Bb%5D/C%20%5Bd%5D.md)'],
    ['  - [x]  ', 'Home/Shopping.md', null],
  ])('%j in %s', (text, rel, line) => {
    expect(captureLine(text, rel)).toBe(line);
  });
});

describe('claims, progress, groups and keys', () => {
  const hour = 3_600_000;
  const claimed = issue({ status: 'doing', agent: 'claude' });
  test.each<[string, Issue, string[], number | undefined, boolean]>([
    ['59 minutes after the last change', claimed, [], 59 * 60_000, false],
    ['60 minutes after the last change', claimed, [], hour, true],
    ['its agent online again', claimed, ['Claude'], 2 * hour, false],
    ['the note unknown to the tree', claimed, [], undefined, false],
    ['a todo task', { ...claimed, status: 'todo' }, [], 2 * hour, false],
  ])('a claim is stale %s: %s', (_, task, agents, age, stale) => {
    const at = 10 * hour;
    expect(isStale(task, { agents, at }, age === undefined ? undefined : at - age)).toBe(stale);
  });

  test('sub-tasks count the nested tasks below, canceled ones left out, until one at the same depth', () => {
    const list = [
      issue({ line: 0 }),
      issue({ line: 1, depth: 1, status: 'done' }),
      issue({ line: 2, depth: 2, status: 'canceled' }),
      issue({ line: 3, depth: 2 }),
      issue({ line: 4 }),
      issue({ line: 5, depth: 1, rel: 'P/Other.md' }),
    ];
    const progress = subtaskProgress(list);
    expect(progress.get('P/Tasks.md:0')).toEqual({ done: 1, total: 2 });
    expect(progress.get('P/Tasks.md:1')).toEqual({ done: 0, total: 1 });
    expect(progress.has('P/Tasks.md:4')).toBe(false);
  });

  test('the filter "open" drops done and canceled tasks and the groups left empty', () => {
    const list = [issue({ rel: 'A.md', status: 'done' }), issue({ rel: 'B.md' }), issue({ rel: 'B.md', status: 'canceled' }), issue({ rel: 'A.md', status: 'doing' })];
    expect(listGroups(list, 'open').map((g) => [g.rel, g.issues.length])).toEqual([
      ['B.md', 1],
      ['A.md', 1],
    ]);
    expect(listGroups(list, 'all').map((g) => g.rel)).toEqual(['A.md', 'B.md', 'A.md']);
  });

  const columns = [['a', 'b', 'c'], [], ['d'], ['e', 'f']];
  test.each<[string, string | null, 'v' | 'h', 1 | -1, string | null]>([
    ['nothing selected: the first issue', null, 'v', 1, 'a'],
    ['down within the column', 'a', 'v', 1, 'b'],
    ['down stops at the end', 'c', 'v', 1, 'c'],
    ['up stops at the top', 'a', 'v', -1, 'a'],
    ['right skips the empty column, to its last issue', 'c', 'h', 1, 'd'],
    ['right keeps the position when it can', 'd', 'h', 1, 'e'],
    ['right from the last column stays', 'f', 'h', 1, 'f'],
    ['left from the first column stays', 'b', 'h', -1, 'b'],
  ])('%s', (_, selected, axis, delta, expected) => {
    expect((axis === 'v' ? moveVertical : moveHorizontal)(columns, selected, delta)).toBe(expected);
  });
});
