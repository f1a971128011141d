// Events inside one window's page: dispatched on its window object, never leaving it.
// They tie the parts of the main window together (the note pane, the tasks view, the
// change marks of the editor, the note actions menu).

export type NoteAction = 'export' | 'print-pdf' | 'export-html' | 'copy-rich' | 'copy' | 'delete';

/** Each in-page event with the detail it carries. */
export interface PageEvents {
  /** Notes may have changed outside the page: open note views and the tasks view re-read. */
  'tamsel-agent-notes-changed': undefined;
  /** Open the history of the note with this `rel`. */
  'tamsel:show-history': string;
  /** Show the change whose mark was clicked. */
  'tamsel:show-change': unknown;
  /** Run a note action in the shown note pane. */
  'tamsel:note-action': { action: NoteAction };
}

export type PageEventName = keyof PageEvents;

export function dispatchPageEvent<K extends PageEventName>(
  name: K,
  detail: PageEvents[K],
  target: EventTarget = window,
): void {
  target.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Listens to an in-page event; gives the function that stops listening. */
export function onPageEvent<K extends PageEventName>(
  name: K,
  handler: (detail: PageEvents[K]) => void,
  target: EventTarget = window,
): () => void {
  const listener = (event: Event) => {
    handler((event as CustomEvent<PageEvents[K]>).detail);
  };
  target.addEventListener(name, listener);
  return () => {
    target.removeEventListener(name, listener);
  };
}
