// The elements that can take the focus inside a container, in document order.
const focusableSelector = [
  'button:not([disabled])',
  'a[href]',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

export function focusables(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusableSelector)];
}

/** Where Tab (or Shift+Tab) moves the focus inside `list`, cycling; null lets the default
 *  happen (the focus stays between two of the list's elements). */
export function cycleTarget(list: readonly HTMLElement[], active: Element | null, back: boolean): HTMLElement | null {
  const first = list[0];
  const last = list[list.length - 1];
  if (first === undefined || last === undefined) return null;
  const index = active instanceof HTMLElement ? list.indexOf(active) : -1;
  if (index < 0) return back ? last : first;
  if (back && index === 0) return last;
  if (!back && index === list.length - 1) return first;
  return null;
}
