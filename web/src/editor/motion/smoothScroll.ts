// Spring-driven scrolling for every scroll the note page makes by itself. A scroll already
// running on an element only takes the new target; a hand on the scroll bar (the offset moved
// away from what was placed) ends it at once.
import { followStep, maxStep, prefersReducedMotion } from './springs';

interface ScrollAnimation {
  value: number;
  velocity: number;
  target: number;
  period: number;
  last: number;
  placed: number;
}

const running = new WeakMap<Element, ScrollAnimation>();

export function smoothScrollTo(element: HTMLElement, target: number, period = 0.65): void {
  const max = Math.max(0, element.scrollHeight - element.clientHeight);
  const goal = Math.max(0, Math.min(max, target));
  if (prefersReducedMotion()) {
    element.scrollTop = goal;
    return;
  }
  const active = running.get(element);
  if (active) {
    active.target = goal;
    active.period = period;
    return;
  }
  if (Math.abs(goal - element.scrollTop) < 1) return;
  const anim: ScrollAnimation = { value: element.scrollTop, velocity: 0, target: goal, period, last: performance.now(), placed: element.scrollTop };
  running.set(element, anim);
  const frame = (now: number) => {
    if (Math.abs(element.scrollTop - anim.placed) > 2) {
      running.delete(element);
      return;
    }
    const dt = Math.min(maxStep, Math.max(0, (now - anim.last) / 1000));
    anim.last = now;
    const next = followStep(anim, anim.target, anim.period, dt);
    anim.value = next.value;
    anim.velocity = next.velocity;
    element.scrollTop = next.value;
    anim.placed = element.scrollTop;
    if (next.settled) running.delete(element);
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

function scroller(element: HTMLElement): HTMLElement | null {
  for (let el = element.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && el.scrollHeight > el.clientHeight) return el;
  }
  return null;
}

export function scrollIntoViewSmooth(element: HTMLElement, placement: 'start' | 'center' | 'nearest', margin = 0): void {
  const box = scroller(element);
  if (!box) {
    element.scrollIntoView({ block: placement });
    return;
  }
  const outer = box.getBoundingClientRect();
  const inner = element.getBoundingClientRect();
  const top = inner.top - outer.top + box.scrollTop;
  let target: number;
  if (placement === 'start') target = top - margin;
  else if (placement === 'center') target = top + inner.height / 2 - box.clientHeight / 2;
  else {
    const viewTop = box.scrollTop + margin;
    const viewBottom = box.scrollTop + box.clientHeight - margin;
    if (top >= viewTop && top + inner.height <= viewBottom) return;
    target = top < viewTop ? top - margin : top + inner.height - box.clientHeight + margin;
  }
  smoothScrollTo(box, target);
}
