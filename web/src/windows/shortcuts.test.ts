import { describe, expect, test } from 'vitest';

import { decideShortcut, type ShortcutKey, type ShortcutState } from './shortcuts';

const idle: ShortcutState = { paneCount: 0, ready: true, noteShown: true, viewShown: true };

function key(combo: string): ShortcutKey {
  // "ctrl+shift+f" style: the last part is the key as the event reports it.
  const parts = combo.split('+');
  const last = combo.endsWith('++') ? '+' : (parts[parts.length - 1] ?? '');
  return {
    key: last,
    ctrlKey: parts.includes('ctrl'),
    metaKey: parts.includes('meta'),
    shiftKey: parts.includes('shift'),
    altKey: parts.includes('alt'),
  };
}

describe('the main window shortcuts', () => {
  test.each<[string, Partial<ShortcutState>, unknown]>([
    // Panes only when split; a missing pane still swallows the key.
    ['ctrl+1', {}, null],
    ['ctrl+2', { paneCount: 2 }, { kind: 'focusPane', index: 1 }],
    ['ctrl+3', { paneCount: 2 }, { kind: 'none' }],
    ['ctrl+.', { paneCount: 3 }, { kind: 'nextPane' }],
    ['ctrl+.', {}, null],
    ['meta+shift+F', {}, { kind: 'focusMode' }],
    ['ctrl+shift+P', {}, { kind: 'paragraphFocus' }],
    ['ctrl+=', {}, { kind: 'zoom', direction: 1 }],
    ['ctrl+shift++', {}, { kind: 'zoom', direction: 1 }],
    ['ctrl+shift+_', {}, { kind: 'zoom', direction: -1 }],
    ['ctrl+0', {}, { kind: 'zoom', direction: 0 }],
    ['ctrl+alt+0', {}, null],
    ['ctrl+shift+D', {}, { kind: 'toggleTheme' }],
    ['ctrl+shift+K', {}, { kind: 'searchPanel' }],
    // Not ready: Shift+K matches no row (the K row compares the lower-case letter).
    ['ctrl+shift+K', { ready: false }, null],
    ['ctrl+k', { ready: false }, { kind: 'palette' }],
    ['ctrl+n', {}, { kind: 'newNote' }],
    ['ctrl+n', { ready: false }, null],
    ['ctrl+j', {}, { kind: 'dailyNote' }],
    ['ctrl+o', {}, { kind: 'openOutside' }],
    ['ctrl+shift+|', {}, { kind: 'paletteAside' }],
    ['ctrl+shift+\\', { noteShown: false }, { kind: 'none' }],
    ['ctrl+\\', {}, { kind: 'sidebar' }],
    ['ctrl+,', {}, { kind: 'settings' }],
    ['ctrl+[', {}, { kind: 'back' }],
    ['ctrl+]', {}, { kind: 'forward' }],
    ['ctrl+w', {}, { kind: 'closeTab' }],
    ['ctrl+w', { viewShown: false }, null],
    ['shift+K', {}, null],
    ['k', {}, null],
  ])('%s with %j', (combo, state, action) => {
    expect(decideShortcut(key(combo), { ...idle, ...state })).toEqual(action);
  });
});
