import { describe, expect, it } from 'vitest';

import { canStep } from './paneActions';
import { dragSeparator, paneSlots, pathLine } from './paneLayout';
import { clampSidebarWidth, dragSidebarWidth, keySidebarWidth, sidebarMaxWidth } from './sidebarWidth';
import type { NoteTab, Split, Tab } from '../tabs/tabs';

describe('sidebar width', () => {
  it.each([
    // width, window width, expected
    [100, undefined, 200],
    [600, undefined, 480],
    [333.6, undefined, 334],
    [Number.NaN, undefined, 240],
    [Number.POSITIVE_INFINITY, 2000, 240],
    [470, 1000, 450], // 45 % of the window
    [300, 1001, 300],
    [300, 300, 200], // a narrow window never pushes the bound under the minimum
  ])('clamps %s in a window of %s to %s', (width, windowWidth, expected) => {
    expect(clampSidebarWidth(width, windowWidth)).toBe(expected);
  });

  it('rounds the window share down', () => {
    expect(sidebarMaxWidth(999)).toBe(449);
  });

  it('drags from the clamped start width and stays in bounds', () => {
    // A stored width wider than this window allows starts the drag from the bound.
    expect(dragSidebarWidth(480, -20, 1000)).toBe(430);
    expect(dragSidebarWidth(240, -500, 1600)).toBe(200);
    expect(dragSidebarWidth(240, 35.4, 1600)).toBe(275);
  });

  it('steps by 16 px on the keys, within the bounds', () => {
    expect(keySidebarWidth(240, 1, 1600)).toBe(256);
    expect(keySidebarWidth(210, -1, 1600)).toBe(200);
    expect(keySidebarWidth(440, 1, 1000)).toBe(450);
  });
});

const a: NoteTab = { kind: 'vault', rel: 'a.md' };
const b: NoteTab = { kind: 'vault', rel: 'b.md' };
const c: NoteTab = { kind: 'vault', rel: 'c.md' };
const graph: Tab = { kind: 'graph' };

describe('pane slots', () => {
  it('without a split shows only the shown tab and keeps the others mounted', () => {
    const slots = paneSlots([a, b, graph], null, { type: 'note', note: b });
    expect(slots.map((s) => [s.key, s.visible, s.active])).toEqual([
      ['vault:a.md', false, false],
      ['vault:b.md', true, true],
      ['graph', false, false],
    ]);
  });

  it('with nothing shown shows no tab (the empty state takes the area)', () => {
    expect(paneSlots([a, b], null, null).some((s) => s.visible)).toBe(false);
  });

  it('places the panes of a split side by side and hides the other tabs', () => {
    const split: Split = {
      panes: [a, c],
      sizes: [0.25, 0.75],
      histories: [
        { entries: [a], index: 0 },
        { entries: [c], index: 0 },
      ],
    };
    const slots = paneSlots([a, b, c], split, { type: 'note', note: c });
    expect(slots.map((s) => [s.key, s.visible, s.active, s.pane])).toEqual([
      ['vault:a.md', true, false, { index: 0, left: 0, width: 0.25 }],
      ['vault:b.md', false, false, null],
      ['vault:c.md', true, true, { index: 1, left: 0.25, width: 0.75 }],
    ]);
  });

  it('adds the shown tab when the strip does not hold it yet', () => {
    expect(paneSlots([], null, { type: 'library' }).map((s) => [s.key, s.visible])).toEqual([['library', true]]);
  });
});

describe('path line', () => {
  it.each<[NoteTab, string[], boolean, string]>([
    [{ kind: 'vault', rel: 'Plans.md' }, [], false, 'Plans'],
    [{ kind: 'vault', rel: 'a/b/Plans.MARKDOWN' }, ['a', 'b'], false, 'Plans'],
    [{ kind: 'vault', rel: 'a/b/c/Plans.md' }, ['b', 'c'], true, 'Plans'],
    [{ kind: 'external', path: 'C:\\Users\\me\\Docs\\todo.md' }, ['External', 'Docs'], false, 'todo'],
    [{ kind: 'external', path: '/home/me/notes/x.markdown' }, ['External', 'notes'], false, 'x'],
  ])('of %j', (tab, folders, clipped, title) => {
    expect(pathLine(tab, 'External')).toEqual({ folders, clipped, title });
  });
});

describe('pane separator', () => {
  it('keeps the pair sum and each side at least the minimum', () => {
    expect(dragSeparator([0.5, 0.5], 0, 0.1, 0.2)).toEqual([0.6, 0.4]);
    const [left, right] = dragSeparator([0.5, 0.5], 0, 0.45, 0.2);
    expect(left).toBeCloseTo(0.8);
    expect(right).toBeCloseTo(0.2);
    const three = dragSeparator([0.2, 0.3, 0.5], 1, -0.5, 0.1);
    expect(three[0]).toBe(0.2);
    expect(three[1]).toBeCloseTo(0.1);
    expect(three[2]).toBeCloseTo(0.7);
    // A pair narrower than twice the minimum splits at most evenly.
    expect(dragSeparator([0.8, 0.1, 0.1], 1, -0.1, 0.2)).toEqual([0.8, 0.1, 0.1]);
  });
});

describe('stepping a pane', () => {
  const history = (entries: Tab[], index: number) => ({ entries, index });

  it('without a split follows the solo history', () => {
    const solo = history([a, b], 1);
    expect(canStep(null, solo, b, 'back')).toBe(true);
    expect(canStep(null, solo, b, 'forward')).toBe(false);
    expect(canStep(null, history([], -1), null, 'back')).toBe(false);
  });

  it('skips entries another pane shows', () => {
    const split: Split = { panes: [a, c], sizes: [0.5, 0.5], histories: [history([a], 0), history([a, c], 1)] };
    // The only earlier entry of the second pane is shown by the first one.
    expect(canStep(split, history([], -1), c, 'back')).toBe(false);
    const wider: Split = { ...split, histories: [history([a], 0), history([b, a, c], 2)] };
    expect(canStep(wider, history([], -1), c, 'back')).toBe(true);
  });
});
