// A call that waits for a pause: the function runs `wait` ms after the last call, with the
// last arguments. `flush` runs it at once (dropping the pending call), `cancel` drops it.

export interface Debounced<A extends unknown[]> {
  (...args: A): void;
  flush(...args: A): void;
  cancel(): void;
}

export function debounce<A extends unknown[]>(fn: (...args: A) => void, wait: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const debounced = (...args: A) => {
    cancel();
    timer = setTimeout(() => {
      timer = undefined;
      fn(...args);
    }, wait);
  };
  debounced.flush = (...args: A) => {
    cancel();
    fn(...args);
  };
  debounced.cancel = cancel;
  return debounced;
}
