// A listener tied to the life of a view: the stop function it gives may run before the
// shell has confirmed the registration (a view removed while it was being shown); the
// registration is then removed as soon as it completes.

export function subscribe(listen: () => Promise<() => void>): () => void {
  let stopped = false;
  let remove: (() => void) | undefined;
  let pending: Promise<() => void>;
  try {
    pending = listen();
  } catch {
    return () => {};
  }
  // A registration that fails leaves nothing to remove; the view goes on without it.
  pending.then(
    (removeListener) => {
      if (stopped) removeListener();
      else remove = removeListener;
    },
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    remove?.();
    remove = undefined;
  };
}
