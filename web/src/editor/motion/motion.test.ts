// The caret's and the strips' springs, which corners lead a caret move, and how selection
// rectangles become line strips.
import { describe, expect, it } from 'vitest';
import { caretPath, settleTimes } from './CursorMotion';
import { lineBoxes } from './SelectionMotion';
import { caretSpringStep, followStep } from './springs';

describe('springs', () => {
  it.each([
    ['a small offset rests', { offset: 0.005, velocity: 3 }, 0.1, 0.016, { offset: 0, velocity: 0 }],
    ['a step past the settle time rests', { offset: 10, velocity: 0 }, 0.03, 1 / 30, { offset: 0, velocity: 0 }],
    ['a negative step rests', { offset: 10, velocity: 0 }, 0.1, -1, { offset: 0, velocity: 0 }],
    ['a step of zero changes nothing', { offset: 10, velocity: 2 }, 0.1, 0, { offset: 10, velocity: 2 }],
    ['not a number rests', { offset: Number.NaN, velocity: 0 }, 0.1, 0.016, { offset: 0, velocity: 0 }],
  ])('%s', (_name, spring, settle, dt, expected) => {
    expect(caretSpringStep(spring, settle, dt)).toEqual(expected);
  });

  it('the caret spring closes in without overshooting', () => {
    let s = { offset: 20, velocity: 0 };
    for (let i = 0; i < 6; i += 1) {
      const next = caretSpringStep(s, 0.1, 1 / 60);
      expect(next.offset).toBeLessThan(s.offset);
      expect(next.offset).toBeGreaterThanOrEqual(0);
      s = next;
    }
  });

  it('the strip spring lands exactly on its target', () => {
    let s = { value: 0, velocity: 0 };
    let settled = false;
    for (let i = 0; i < 200 && !settled; i += 1) ({ settled, ...s } = followStep(s, 100, 0.16, 1 / 60));
    expect(settled).toBe(true);
    expect(s.value).toBe(100);
  });
});

describe('caret corners', () => {
  it('a move by one character settles every corner in 0.04 s', () => {
    expect(settleTimes(8, 0)).toEqual([0.04, 0.04, 0.04, 0.04]);
  });

  it('a move to the next line leads with the corners facing it', () => {
    // Back to the start of the next line: bottom-left lies furthest along, then top-left.
    expect(settleTimes(-200, 27)).toEqual([0.065, 0.03, 0.03, 0.1]);
    expect(settleTimes(0, 27)).toEqual([0.03, 0.03, 0.1, 0.065]);
  });

  it('a box with radius 0 is drawn through its corners', () => {
    expect(caretPath([[0, 0], [2, 0], [2, 10], [0, 10]], 0)).toBe('M0.00 0.00Q0.00 0.00 0.00 0.00L2.00 0.00Q2.00 0.00 2.00 0.00L2.00 10.00Q2.00 10.00 2.00 10.00L0.00 10.00Q0.00 10.00 0.00 10.00Z');
  });
});

describe('selection lines', () => {
  it('merges rectangles of one line, grows a line to its line height and splits overlaps', () => {
    const boxes = lineBoxes([
      { top: 0, bottom: 18, left: 10, right: 50, lineHeight: 27 },
      { top: 2, bottom: 16, left: 50, right: 80, lineHeight: 27 },
      { top: 27, bottom: 45, left: 0, right: 30, lineHeight: 27 },
    ]);
    expect(boxes).toEqual([
      { top: -4.5, bottom: 22.5, left: 10, right: 80 },
      { top: 22.5, bottom: 49.5, left: 0, right: 30 },
    ]);
  });
});
