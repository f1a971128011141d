// What the import dialog does, without its looks: each opening scans the computer for other
// applications' libraries again (an answer of an earlier opening, or one that comes after
// the dialog closed, is dropped), one import runs at a time, and the dialog cannot be closed
// while it runs. The dialog draws the state and forwards the clicks.

import type { ImportReport, ImportSource, SourceKind } from '../api';

export interface ImportState {
  /** null while looking, else the libraries found, in the back end's order. */
  sources: ImportSource[] | null;
  /** The path being imported, or null. */
  running: string | null;
}

export interface ImportDeps {
  sources(): Promise<ImportSource[]>;
  chooseFolder(): Promise<string | null>;
  importLibrary(path: string, kind: SourceKind): Promise<ImportReport>;
  /** A finished import: the dialog closes and the report is shown. */
  imported(report: ImportReport): void;
  failed(error: unknown): void;
  changed(state: ImportState): void;
}

export interface ImportFlow {
  state(): ImportState;
  open(): void;
  /** Asks to close; false (and nothing changes) while an import runs. */
  close(): boolean;
  importSource(path: string, kind: SourceKind): void;
  chooseFolder(): void;
}

export function createImportFlow(deps: ImportDeps): ImportFlow {
  let state: ImportState = { sources: null, running: null };
  // Which opening is current; 0 while closed.
  let opening = 0;
  let openings = 0;

  const set = (next: Partial<ImportState>) => {
    state = { ...state, ...next };
    deps.changed(state);
  };

  const run = (path: string, kind: SourceKind) => {
    if (state.running !== null) return;
    set({ running: path });
    deps.importLibrary(path, kind).then(
      (report) => {
        set({ running: null });
        deps.imported(report);
      },
      (error: unknown) => {
        set({ running: null });
        deps.failed(error);
      },
    );
  };

  return {
    state: () => state,
    open: () => {
      openings += 1;
      const current = openings;
      opening = current;
      set({ sources: null, running: null });
      deps.sources().then(
        (list) => {
          if (opening === current) set({ sources: list });
        },
        () => {
          if (opening === current) set({ sources: [] });
        },
      );
    },
    close: () => {
      if (state.running !== null) return false;
      opening = 0;
      return true;
    },
    importSource: run,
    chooseFolder: () => {
      if (state.running !== null) return;
      const current = opening;
      deps.chooseFolder().then(
        (path) => {
          // A folder chosen after the dialog was closed is not imported behind the user's back.
          if (path !== null && path !== '' && current !== 0 && opening === current) run(path, 'markdown');
        },
        () => {
          // A picker that fails counts as cancelled.
        },
      );
    },
  };
}

/** What each button reads: the row whose path is being imported says so; the folder button
 *  says so only for a path that is not one of the listed libraries. */
export function runningLabels(state: ImportState): { rowPath: string | null; folder: boolean } {
  const { running, sources } = state;
  if (running === null) return { rowPath: null, folder: false };
  const listed = (sources ?? []).some((s) => s.path === running);
  return listed ? { rowPath: running, folder: false } : { rowPath: null, folder: true };
}

/** The report toast's title and, only when some links found no note, its description. */
export function reportTexts(
  report: ImportReport,
  text: (key: string, params: Record<string, string | number>) => string,
): { title: string; description?: string } {
  const title = text('import.done', { count: report.notes, folder: report.folder });
  if (report.unresolved <= 0) return { title };
  return { title, description: text('import.unresolved', { count: report.unresolved }) };
}

/** The text key of a library's kind. */
export function kindLabelKey(kind: SourceKind): string {
  return `import.app.${kind}`;
}
