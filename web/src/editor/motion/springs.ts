// The two critically damped springs of the editor's motion: the caret's, which settles an offset
// in a given time, and the one of selection strips and scrolling, which follows a target at an
// angular rate. Every animation steps once a frame, at most 1/30 s at a time.

export interface Spring {
  offset: number;
  velocity: number;
}

export const maxStep = 1 / 30;

const rest: Spring = { offset: 0, velocity: 0 };

/** One step of the caret's spring that settles in `settle` seconds. */
export function caretSpringStep(spring: Spring, settle: number, dt: number): Spring {
  const { offset: x, velocity: v } = spring;
  if (!Number.isFinite(x) || !Number.isFinite(v) || dt < 0 || settle <= dt || Math.abs(x) < 0.01) return rest;
  if (dt === 0) return spring;
  const s = 4 / settle;
  const r = x * s + v;
  const e = Math.exp(-s * dt);
  const offset = (x + r * dt) * e;
  const velocity = e * (-x * s - r * dt * s + r);
  if (!Number.isFinite(offset) || !Number.isFinite(velocity) || Math.abs(offset) < 0.01) return rest;
  return { offset, velocity };
}

export interface Follow {
  value: number;
  velocity: number;
}

/** One step of the strip and scroll spring towards `target`; settled values sit on the target. */
export function followStep(state: Follow, target: number, period: number, dt: number): Follow & { settled: boolean } {
  const omega = (2 * Math.PI) / period;
  const d = state.value - target;
  const e = Math.exp(-omega * dt);
  const o = state.velocity + omega * d;
  const value = target + (d + o * dt) * e;
  const velocity = (state.velocity - omega * o * dt) * e;
  if (Math.abs(value - target) < 0.5 && Math.abs(velocity) < 12) return { value: target, velocity: 0, settled: true };
  return { value, velocity, settled: false };
}

let reducedMotion: MediaQueryList | null = null;

/** The user's reduced-motion wish; the query is made once and read live (it runs on every change). */
export const prefersReducedMotion = (): boolean => {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false;
  reducedMotion ??= window.matchMedia('(prefers-reduced-motion: reduce)');
  return reducedMotion.matches;
};
