// Keys typed while a new note is being made, before its title can take the focus.
//
// Making a note asks the back end first, and the title field only exists once the note's
// tab shows; keys pressed meanwhile would go to whatever had the focus (the note open
// before). From the command until the new title takes the focus, printable keys are kept
// here and go into the title, and Backspace takes the last one back. Other keys that would
// act on the old focus (Enter, Tab, Delete, Escape) are held back. Shortcuts made with
// Ctrl, Meta or Alt pass, and a pointer press ends the capture: the user has moved on.

export interface KeyTarget {
  addEventListener(type: 'keydown' | 'pointerdown', listener: (event: KeyboardEvent) => void, capture: boolean): void;
  removeEventListener(type: 'keydown' | 'pointerdown', listener: (event: KeyboardEvent) => void, capture: boolean): void;
}

export interface TypeAhead {
  /** Ends the capture and gives what was typed ("" for nothing). */
  take(): string;
}

const heldBack = new Set(['Enter', 'Tab', 'Delete', 'Escape']);

export function captureTypeAhead(target: KeyTarget): TypeAhead {
  let typed: string[] = [];
  let live = true;
  const onKey = (event: KeyboardEvent) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
    if (/^.$/u.test(event.key)) typed.push(event.key);
    else if (event.key === 'Backspace') typed = typed.slice(0, -1);
    else if (!heldBack.has(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
  };
  const stop = () => {
    if (!live) return;
    live = false;
    target.removeEventListener('keydown', onKey, true);
    target.removeEventListener('pointerdown', stop, true);
  };
  target.addEventListener('keydown', onKey, true);
  target.addEventListener('pointerdown', stop, true);
  return {
    take: () => {
      stop();
      return typed.join('');
    },
  };
}

// The one capture of the page: from a new-note command to the title that takes the focus.
let pending: TypeAhead | null = null;

/** Starts keeping keys for the title of the note being made (a capture under way goes on). */
export function holdKeysForNewTitle(): void {
  if (pending === null && typeof window !== 'undefined') pending = captureTypeAhead(window);
}

/** The keys kept for a new title, ending the capture; null when none was under way. */
export function takeKeysForNewTitle(): string | null {
  const held = pending;
  pending = null;
  return held === null ? null : held.take();
}
