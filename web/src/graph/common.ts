// What both graph views use: opening a note from a node, and the size of the canvas's host.
import { useLayoutEffect, useState } from 'react';

import { useVaultStore } from '../stores/vaultStore';
import { useTabsStore } from '../tabs/tabsStore';

/** Opens a note from a graph: the tree opened down to it, the note shown from its top. */
export function openNoteFromGraph(rel: string): void {
  const store = useVaultStore.getState();
  store.expandTo(rel);
  store.setView({ type: 'note', note: { kind: 'vault', rel } });
  useTabsStore.getState().requestScrollTop({ kind: 'vault', rel });
}

/** The size of an element, following resizes. */
export function useSize(element: HTMLElement | null): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    if (!element) return;
    const measure = () => {
      setSize((old) => (old.width === element.clientWidth && old.height === element.clientHeight ? old : { width: element.clientWidth, height: element.clientHeight }));
    };
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(element);
    return () => {
      watch.disconnect();
    };
  }, [element]);
  return size;
}

