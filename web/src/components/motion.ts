// The motion constants every animated piece shares: one easing curve, three durations,
// the springs, and spring makers by visual duration. Components check
// `useReducedMotion()` and skip movement (keeping at most a fade) when it is true.
export { useReducedMotion } from 'motion/react';

export const easeStandard = [0.16, 1, 0.3, 1] as const;
export const easeStandardCss = 'cubic-bezier(0.16, 1, 0.3, 1)';

export const duration = { quick: 0.09, normal: 0.2, panel: 0.28 } as const;

export interface SpringSpec {
  type: 'spring';
  stiffness: number;
  damping: number;
  mass: number;
}

const spring = (stiffness: number, damping: number, mass: number): SpringSpec => ({
  type: 'spring',
  stiffness,
  damping,
  mass,
});

export const springs = {
  press: spring(500, 30, 0.6),
  snappy: spring(460, 30, 0.55),
  settle: spring(420, 40, 0.5),
  /** The sliding fill of the shown tab. */
  tabFill: spring(360, 32, 0.6),
} as const;

/** A spring that settles visually in `seconds`, with a little bounce or none. */
export function springFor(seconds: number, bouncy = false) {
  return { type: 'spring' as const, visualDuration: seconds, bounce: bouncy ? 0.25 : 0 };
}
