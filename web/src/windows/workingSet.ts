// What the main window opens once a vault is ready: the saved session, the pinned notes,
// the outside notes handed over at start and the pending deep links. Until that sequence
// has finished, outside notes announced by "open-markdown" are only collected; afterwards
// each announcement takes the back end's list and opens it.
//
// A step whose screen does not exist yet is absent: the back end keeps what it holds
// (outside notes, deep links) until a page that can show them takes it.
import type { Api, ExternalNote, OpenLink } from '../api';

export interface WorkingSetSteps {
  restoreSession?: (root: string) => Promise<void>;
  loadPinned: () => Promise<void>;
  openExternalNotes?: (notes: readonly ExternalNote[]) => void;
  handleLinks?: (links: readonly OpenLink[]) => void;
}

export interface WorkingSet {
  /** An "open-markdown" payload. */
  onOpenMarkdown: (payload: unknown) => void;
  /** A "tamsel-open-link" announcement. */
  onOpenLink: () => void;
  /** Runs the opening sequence once; resolves when it has finished. */
  open: () => Promise<void>;
  /** The vault changed or left the ready state: nothing more is opened. */
  stop: () => void;
}

function externalNotes(payload: unknown): ExternalNote[] {
  if (!Array.isArray(payload)) return [];
  return payload.filter(
    (n): n is ExternalNote =>
      typeof n === 'object' && n !== null && typeof (n as ExternalNote).path === 'string',
  );
}

export function workingSet(root: string, api: Api, steps: WorkingSetSteps): WorkingSet {
  let opened = false;
  let stopped = false;
  // Read through a function: the sequence's awaits may see it change.
  const isStopped = () => stopped;
  const early: ExternalNote[] = [];

  const takeNotes = () => api.takeOpenedExternalNotes().catch(() => [] as ExternalNote[]);
  const takeLinks = async () => {
    const handle = steps.handleLinks;
    if (!handle) return;
    const links = await api.takeOpenLinks().catch(() => [] as OpenLink[]);
    if (!isStopped()) handle(links);
  };

  return {
    onOpenMarkdown: (payload) => {
      const open = steps.openExternalNotes;
      if (!open || stopped) return;
      if (!opened) {
        early.push(...externalNotes(payload));
        return;
      }
      api.takeOpenedExternalNotes().then(
        (notes) => {
          if (!stopped) open(notes);
        },
        () => {
          if (!stopped) open(externalNotes(payload));
        },
      );
    },
    onOpenLink: () => {
      if (opened && !stopped) void takeLinks();
    },
    open: async () => {
      await steps.restoreSession?.(root);
      if (isStopped()) return;
      await steps.loadPinned();
      if (isStopped()) return;
      const open = steps.openExternalNotes;
      if (open) {
        const taken = await takeNotes();
        if (isStopped()) return;
        open([...early, ...taken]);
      }
      early.length = 0;
      opened = true;
      await takeLinks();
    },
    stop: () => {
      stopped = true;
    },
  };
}
