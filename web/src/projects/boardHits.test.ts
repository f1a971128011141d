import { describe, expect, it } from 'vitest';

import { dropTargets, hitOf, nearEdge, overlapRatio, type Box, type Placed } from './boardHits';

// Two columns 100 px wide with a 20 px gap; cards 80 × 40 inside them, 8 px in from the
// column's left edge, at 40 and 90 px from its top.
const column = (key: string, left: number): Placed => ({ key, box: { left, top: 100, width: 100, height: 300 } });
const columns = [column('todo', 0), column('done', 120)];
const card = (key: string, top: number): Placed => ({ key, box: { left: 8, top, width: 80, height: 40 } });
const cards: Record<string, Placed[]> = { todo: [card('a', 40), card('b', 90)], done: [card('c', 40)] };
const cardsIn = (key: string) => cards[key] ?? [];
const dragged = (left: number, top: number): Box => ({ left, top, width: 80, height: 40 });

describe('dropTargets', () => {
  it.each([
    ['a card under the pointer comes before its column', { x: 20, y: 150 }, ['a', 'todo']],
    ['the same in the second column, measured from its own corner', { x: 140, y: 160 }, ['c', 'done']],
    ['between two cards only the column', { x: 20, y: 185 }, ['todo']],
    ['below the cards only the column', { x: 50, y: 390 }, ['todo']],
  ])('%s', (_what, pointer, expected) => {
    expect(dropTargets(columns, cardsIn, pointer, dragged(pointer.x - 10, pointer.y - 10))).toEqual(expected);
  });

  it('over no column takes what the dragged card overlaps, cards first, most overlapped first', () => {
    // The pointer in the gap; the dragged card over the right part of a and the left of c.
    const box = dragged(72, 140);
    expect(dropTargets(columns, cardsIn, { x: 110, y: 150 }, box)).toEqual(['c', 'a', 'done', 'todo']);
    // Without a pointer (not known yet) the same rule holds.
    expect(dropTargets(columns, cardsIn, null, dragged(10, 135))).toEqual(['a', 'todo']);
  });

  it('finds nothing away from the board', () => {
    expect(dropTargets(columns, cardsIn, { x: 600, y: 20 }, dragged(590, 10))).toEqual([]);
  });
});

describe('hitOf', () => {
  // The drag is told of a column whichever target is best, with the card beside it.
  const isColumn = (key: string) => key === 'todo' || key === 'done';
  const columnOf = (key: string) => ({ a: 'todo', b: 'todo', c: 'done' })[key];
  it.each([
    ['a card: its own column, with the card', ['a', 'todo'], { column: 'todo', card: 'a' }],
    ['a card overlapped in another column than the next target', ['c', 'a', 'done', 'todo'], { column: 'done', card: 'c' }],
    ['a column alone', ['todo'], { column: 'todo', card: null }],
    ['nothing', [], null],
    ['a card of no measured column', ['x', 'todo'], null],
  ])('%s', (_what, targets, expected) => {
    expect(hitOf(targets, isColumn, columnOf)).toEqual(expected);
  });
});

describe('overlapRatio', () => {
  it('is the shared area over the covered area, 0 for boxes that only touch', () => {
    expect(overlapRatio({ left: 0, top: 0, width: 10, height: 10 }, { left: 5, top: 0, width: 10, height: 10 })).toBeCloseTo(50 / 150);
    expect(overlapRatio({ left: 0, top: 0, width: 10, height: 10 }, { left: 10, top: 0, width: 10, height: 10 })).toBe(0);
  });
});

describe('nearEdge', () => {
  const box = { left: 100, top: 0, width: 200, height: 1000 };
  it.each([
    ['the middle', { x: 200, y: 500 }, false],
    ['by the top', { x: 200, y: 150 }, true],
    ['by the bottom', { x: 200, y: 900 }, true],
    ['by the left edge', { x: 130, y: 500 }, true],
    ['by the right edge', { x: 290, y: 500 }, true],
    ['just inside the bottom band', { x: 200, y: 799 }, false],
  ])('%s', (_where, at, expected) => {
    expect(nearEdge(box, at, 0.2)).toBe(expected);
  });
  it.each([
    ['by the left edge of a box that scrolls only up and down', { x: 130, y: 500 }, { x: false, y: true }, false],
    ['by its bottom', { x: 130, y: 900 }, { x: false, y: true }, true],
    ['by the top of a box that scrolls only sideways', { x: 200, y: 150 }, { x: true, y: false }, false],
    ['by its right edge', { x: 290, y: 150 }, { x: true, y: false }, true],
  ])('%s', (_where, at, axes, expected) => {
    expect(nearEdge(box, at, 0.2, axes)).toBe(expected);
  });
});
