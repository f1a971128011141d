// What the unreferenced-images dialog does, without its looks: each opening (and "Reload")
// scans again, dropping an answer that comes after the dialog closed or after a newer scan;
// the cleanup button needs a second click, and leaving it in between takes the first back;
// one move runs at a time, with every listed name.

import type { UnusedAsset } from '../api';

export interface CleanupState {
  /** null while loading, else the images no note refers to, largest first. */
  assets: UnusedAsset[] | null;
  /** The last scan failed. */
  failed: boolean;
  /** The button waits for its second click. */
  confirming: boolean;
  trashing: boolean;
}

export interface CleanupDeps {
  list(): Promise<UnusedAsset[]>;
  trash(names: string[]): Promise<number>;
  /** The move went through: `moved` files are in the Trash. */
  trashed(moved: number): void;
  failed(error: unknown): void;
  changed(state: CleanupState): void;
}

export interface CleanupFlow {
  state(): CleanupState;
  load(): void;
  close(): void;
  /** A click on the cleanup button. */
  press(): void;
  /** The focus left the cleanup button. */
  leave(): void;
}

export function createCleanupFlow(deps: CleanupDeps): CleanupFlow {
  let state: CleanupState = { assets: null, failed: false, confirming: false, trashing: false };
  // Which scan is current; 0 once the dialog has closed.
  let scan = 0;
  let scans = 0;

  const set = (next: Partial<CleanupState>) => {
    state = { ...state, ...next };
    deps.changed(state);
  };

  const move = () => {
    const names = (state.assets ?? []).map((a) => a.name);
    if (state.trashing || names.length === 0) return;
    set({ trashing: true });
    deps.trash(names).then(
      (moved) => {
        set({ trashing: false, assets: [], confirming: false });
        deps.trashed(moved);
      },
      (error: unknown) => {
        set({ trashing: false });
        deps.failed(error);
      },
    );
  };

  return {
    state: () => state,
    load: () => {
      scans += 1;
      const current = scans;
      scan = current;
      set({ confirming: false, failed: false, assets: null });
      deps.list().then(
        (list) => {
          if (scan === current) set({ assets: list });
        },
        () => {
          if (scan === current) set({ assets: [], failed: true });
        },
      );
    },
    close: () => {
      scan = 0;
      set({ confirming: false });
    },
    press: () => {
      if (state.trashing) return;
      if (!state.confirming) {
        set({ confirming: true });
        return;
      }
      move();
    },
    leave: () => {
      if (state.confirming) set({ confirming: false });
    },
  };
}

/** A size as the dialog writes it: kilobytes with one decimal. */
export function kilobytes(bytes: number): string {
  return `${(bytes / 1024).toFixed(1)} KB`;
}

/** The header's count and total size, or null without images. */
export function cleanupSummary(assets: readonly UnusedAsset[] | null): string | null {
  if (assets === null || assets.length === 0) return null;
  const total = assets.reduce((sum, a) => sum + a.size, 0);
  return `${String(assets.length)} · ${kilobytes(total)}`;
}
