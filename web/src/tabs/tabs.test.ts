import { describe, expect, it } from 'vitest';

import {
  closePane,
  closeSplit,
  emptyHistory,
  followFocus,
  noteTitle,
  openAside,
  panesAllowed,
  pushHistory,
  remapPanes,
  remapRels,
  removeUnderFromHistory,
  removeUnderFromPanes,
  resizeSizes,
  stepHistory,
  stepPanes,
  swapPane,
  tabAfterClose,
  tabFolder,
  tabKey,
  type History,
  type NoteTab,
  type PanesState,
  type Tab,
} from './tabs';

const v = (rel: string): NoteTab => ({ kind: 'vault', rel });
const x = (path: string): NoteTab => ({ kind: 'external', path });
const graph: Tab = { kind: 'graph' };
const A = v('a.md');
const B = v('b.md');
const C = v('c.md');
const D = v('d.md');
const E = v('e.md');

/** A history written as its entries' rels (or kinds), the current one in brackets. */
function h(...marked: string[]): History {
  const entries = marked.map((m): Tab => {
    const name = m.replace(/^\[|\]$/g, '');
    if (name === 'graph') return graph;
    if (name.startsWith('/')) return x(name);
    return v(name.includes('.') ? name : `${name}.md`);
  });
  const index = marked.findIndex((m) => m.startsWith('['));
  return { entries, index: entries.length === 0 ? -1 : index < 0 ? entries.length - 1 : index };
}

function split(panes: NoteTab[], histories: History[] = panes.map((p) => ({ entries: [p], index: 0 }))): PanesState {
  return { split: { panes, sizes: panes.map(() => 1 / panes.length), histories }, solo: emptyHistory() };
}

const solo = (history: History): PanesState => ({ split: null, solo: history });
const keys = (state: PanesState) => state.split?.panes.map(tabKey) ?? null;

type Case = [rule: string, actual: () => unknown, expected: unknown];

const cases: Case[] = [
  // Tabs
  ['key of a vault tab', () => tabKey(v('f/a.md')), 'vault:f/a.md'],
  ['key of an outside tab', () => tabKey(x('/home/u/n.md')), 'external:/home/u/n.md'],
  ['key of a view tab is its kind', () => tabKey({ kind: 'projects' }), 'projects'],
  ['vault title drops .md in any case', () => noteTitle(v('f/Plan.MD')), 'Plan'],
  ['vault title drops .markdown', () => noteTitle(v('Plan.markdown')), 'Plan'],
  ['outside title after a backslash, without extension', () => noteTitle(x('C:\\docs\\Read me.txt')), 'Read me'],
  ['outside folder', () => tabFolder(x('C:\\docs\\a.md'), '/v'), 'C:\\docs'],
  ['outside folder of a path at the top is empty', () => tabFolder(x('/a.md'), '/v'), ''],
  ['vault folder is the root', () => tabFolder(v('f/a.md'), '/v'), '/v'],
  ['remapped rels keep the first of duplicates', () => remapRels(['f/a.md', 'g/a.md', 'fa.md'], 'f', 'g'), ['g/a.md', 'fa.md']],

  // Histories
  ['push of the current entry changes nothing', () => pushHistory(h('a', '[b]', 'c'), B), h('a', '[b]', 'c')],
  ['push drops the entries after the current one', () => pushHistory(h('a', '[b]', 'c'), D), h('a', 'b', 'd')],
  [
    'push keeps the last 50 entries',
    () => {
      let history = emptyHistory();
      for (let i = 0; i < 55; i++) history = pushHistory(history, v(`${String(i)}.md`));
      return [history.entries.length, history.index, tabKey(history.entries[0] ?? A)];
    },
    [50, 49, 'vault:5.md'],
  ],
  ['back with nothing earlier changes nothing', () => stepHistory(h('[a]', 'b'), 'back'), h('[a]', 'b')],
  ['forward goes to the next entry', () => stepHistory(h('[a]', 'b'), 'forward'), h('a', '[b]')],
  [
    'back skips a note another pane shows',
    () => stepPanes(split([C, B], [h('a', 'b', '[c]'), h('[b]')]), 'back', C)?.tab,
    A,
  ],
  ['back in a pane whose earlier entries are all shown elsewhere gives nothing', () => stepPanes(split([C, B], [h('b', '[c]'), h('[b]')]), 'back', C), null],
  ['back without a split steps the solo history', () => stepPanes(solo(h('a', '[b]')), 'back', B)?.tab, A],
  [
    'removing under a folder drops its notes and the repeat left behind',
    () => removeUnderFromHistory(h('a', 'f/x', 'a', '[b]'), 'f'),
    h('a', '[b]'),
  ],
  ['removing the current entry moves to the one kept before it', () => removeUnderFromHistory(h('a', 'b', '[f/x]', 'c'), 'f'), h('a', '[b]', 'c')],
  ['removing everything before the current gives the first kept', () => removeUnderFromHistory(h('[f/x]', 'c'), 'f'), h('[c]')],

  // Panes allowed by the window width
  ['700 px allows two panes', () => panesAllowed(700), 2],
  ['1100 px allows three panes', () => panesAllowed(1100), 3],
  ['1500 px allows four panes', () => panesAllowed(1500), 4],
  ['a narrow window still allows two', () => panesAllowed(300), 2],
  ['a wide window allows at most four', () => panesAllowed(3000), 4],

  // Opening aside
  [
    'the first aside makes two halves from the solo history',
    () => openAside(solo(h('z', '[a]')), A, B, 1500),
    {
      state: { split: { panes: [A, B], sizes: [0.5, 0.5], histories: [h('z', '[a]'), h('[b]')] }, solo: emptyHistory() },
      changed: true,
      splitOpened: true,
    },
  ],
  ['aside of the shown note itself does nothing', () => openAside(solo(h('[a]')), A, A, 1500).changed, false],
  ['aside from a view does nothing', () => openAside(solo(h('[graph]')), graph, A, 1500).changed, false],
  ['aside of a note that has a pane does nothing', () => openAside(split([A, B]), A, B, 1500).changed, false],
  ['a new pane comes right after the current one, sizes equal', () => {
    const next = openAside(split([A, B]), A, C, 1500).state;
    return [keys(next), next.split?.sizes];
  }, [['vault:a.md', 'vault:c.md', 'vault:b.md'], [1 / 3, 1 / 3, 1 / 3]]],
  ['a fifth note at 1500 px replaces the pane after the current one', () => keys(openAside(split([A, B, C, D]), B, E, 1500).state), ['vault:a.md', 'vault:b.md', 'vault:e.md', 'vault:d.md']],
  ['from the last pane at the limit the pane before it is replaced', () => keys(openAside(split([A, B, C, D]), D, E, 1500).state), ['vault:a.md', 'vault:b.md', 'vault:e.md', 'vault:d.md']],
  ['at 700 px a third note replaces the other pane', () => keys(openAside(split([A, B]), A, C, 700).state), ['vault:a.md', 'vault:c.md']],
  ['a replaced pane starts a new history', () => openAside(split([A, B], [h('[a]'), h('x', '[b]')]), A, C, 700).state.split?.histories[1], h('[c]')],

  // Following the focus
  ['without a split a recorded view is pushed on the solo history', () => followFocus(solo(h('[a]')), A, B, true), solo(h('a', '[b]'))],
  ['without a split an unrecorded view leaves the history', () => followFocus(solo(h('[a]')), A, B, false), solo(h('[a]'))],
  ['a view ends the split with the old pane\u2019s history', () => followFocus(split([A, B], [h('z', '[a]'), h('[b]')]), A, graph, true), solo(h('z', 'a', '[graph]'))],
  ['a note shown in another pane changes nothing', () => followFocus(split([A, B]), A, B, true), split([A, B])],
  ['from a tab without a pane the split ends with the new note alone', () => followFocus(split([A, B]), graph, C, true), solo(h('[c]'))],
  ['a new note replaces the old one in its pane', () => followFocus(split([A, B]), A, C, true), split([C, B], [h('a', '[c]'), h('[b]')])],

  // Closing and swapping
  ['closing one of two panes ends the split with the other\u2019s history', () => closePane(split([A, B], [h('[a]'), h('z', '[b]')]), A), solo(h('z', '[b]'))],
  ['closing one of three panes makes the sizes equal', () => closePane({ split: { panes: [A, B, C], sizes: [0.5, 0.25, 0.25], histories: [h('[a]'), h('[b]'), h('[c]')] }, solo: emptyHistory() }, B).split?.sizes, [0.5, 0.5]],
  ['closing the split keeps the history of the shown pane', () => closeSplit(split([A, B], [h('[a]'), h('z', '[b]')]), B), solo(h('z', '[b]'))],
  ['closing the split from a tab without a pane keeps the first pane\u2019s', () => closeSplit(split([A, B], [h('y', '[a]'), h('[b]')]), graph), solo(h('y', '[a]'))],
  ['the last pane swaps with the one before it', () => keys(swapPane(split([A, B, C]), C)), ['vault:a.md', 'vault:c.md', 'vault:b.md']],
  ['closing a shown pane shows the pane before it', () => tabAfterClose([A, B, C], (split([A, B, C]).split), B), A],
  ['closing the first pane shows the second', () => tabAfterClose([C, A, B], (split([A, B]).split), A), B],
  ['closing the shown tab shows the next tab', () => tabAfterClose([A, B, C], null, B), C],
  ['closing the last tab shows the previous one', () => tabAfterClose([A, B, C], null, C), B],
  ['closing the only tab shows nothing', () => tabAfterClose([A], null, A), null],

  // Resizing
  ['a divider drag moves the fraction between the two panes', () => resizeSizes([0.5, 0.5], 0, 0.1, 0.2), [0.6, 0.4]],
  ['a divider drag stops at the minimum', () => resizeSizes([0.25, 0.25, 0.5], 0, 0.2, 0.2), [0.3, 0.2, 0.5]],
  ['a minimum above half the pair is half the pair', () => resizeSizes([0.2, 0.2, 0.6], 0, -0.1, 0.3), [0.2, 0.2, 0.6]],

  // Renames and deletes
  [
    'deleting a folder ends the split when one pane is left and clears the histories',
    () => removeUnderFromPanes(split([v('f/x.md'), B], [h('[f/x]'), h('f/y', 'a', '[b]')]), 'f'),
    solo(h('a', '[b]')),
  ],
  [
    'renaming a folder remaps panes and histories',
    () => remapPanes(split([v('f/x.md'), B], [h('[f/x]'), h('f/y', '[b]')]), 'f', 'g'),
    split([v('g/x.md'), B], [h('[g/x]'), h('g/y', '[b]')]),
  ],
];

describe('the tab, pane and history rules', () => {
  it.each(cases)('%s', (_rule, actual, expected) => {
    const got = actual();
    if (Array.isArray(expected) && expected.every((n) => typeof n === 'number')) {
      expect((got as number[]).map((n) => Number(n.toFixed(9)))).toEqual(expected.map((n) => Number(n.toFixed(9))));
    } else {
      expect(got).toEqual(expected);
    }
  });
});
