// The main window's global shortcuts as a decision: from a key event and the window's
// state to the action to run. null means the key is not ours and keeps its default; any
// other answer suppresses the default, also `none` (a row matched but has nothing to do).

export type ShortcutAction =
  | { kind: 'focusPane'; index: number }
  | { kind: 'nextPane' }
  | { kind: 'focusMode' }
  | { kind: 'paragraphFocus' }
  | { kind: 'zoom'; direction: -1 | 0 | 1 }
  | { kind: 'toggleTheme' }
  | { kind: 'searchPanel' }
  | { kind: 'palette' }
  | { kind: 'newNote' }
  | { kind: 'dailyNote' }
  | { kind: 'openOutside' }
  | { kind: 'paletteAside' }
  | { kind: 'sidebar' }
  | { kind: 'settings' }
  | { kind: 'back' }
  | { kind: 'forward' }
  | { kind: 'closeTab' }
  | { kind: 'none' };

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export interface ShortcutState {
  /** Panes shown side by side; 0 without a split. */
  paneCount: number;
  ready: boolean;
  noteShown: boolean;
  viewShown: boolean;
}

export function decideShortcut(event: ShortcutKey, state: ShortcutState): ShortcutAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const { key, shiftKey: shift, altKey: alt } = event;
  const lower = key.toLowerCase();
  const split = state.paneCount >= 2;

  if (split && !shift && ['1', '2', '3', '4'].includes(key)) {
    const index = Number(key) - 1;
    return index < state.paneCount ? { kind: 'focusPane', index } : { kind: 'none' };
  }
  if (split && !shift && key === '.') return { kind: 'nextPane' };
  if (shift && lower === 'f') return { kind: 'focusMode' };
  if (shift && lower === 'p') return { kind: 'paragraphFocus' };
  if (!alt && (key === '=' || key === '+')) return { kind: 'zoom', direction: 1 };
  if (!alt && (key === '-' || key === '_')) return { kind: 'zoom', direction: -1 };
  if (!alt && key === '0') return { kind: 'zoom', direction: 0 };
  if (shift && lower === 'd') return { kind: 'toggleTheme' };
  if (shift && lower === 'k' && state.ready) return { kind: 'searchPanel' };
  if (key === 'k') return { kind: 'palette' };
  if (key === 'n' && state.ready) return { kind: 'newNote' };
  if (key === 'j' && state.ready) return { kind: 'dailyNote' };
  if (key === 'o' && state.ready) return { kind: 'openOutside' };
  if (shift && (key === '\\' || key === '|')) return state.noteShown ? { kind: 'paletteAside' } : { kind: 'none' };
  if (key === '\\') return { kind: 'sidebar' };
  if (key === ',') return { kind: 'settings' };
  if (key === '[') return { kind: 'back' };
  if (key === ']') return { kind: 'forward' };
  if (key === 'w' && state.viewShown) return { kind: 'closeTab' };
  return null;
}
