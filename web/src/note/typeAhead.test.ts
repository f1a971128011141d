import { describe, expect, it } from 'vitest';

import { captureTypeAhead, type KeyTarget } from './typeAhead';

type Listener = (event: KeyboardEvent) => void;

// A key target that delivers events the way the page does, recording what it let through.
function target() {
  const listeners = new Map<string, Listener[]>();
  const passed: string[] = [];
  const port: KeyTarget = {
    addEventListener: (type, listener) => {
      listeners.set(type, [...(listeners.get(type) ?? []), listener]);
    },
    removeEventListener: (type, listener) => {
      listeners.set(type, (listeners.get(type) ?? []).filter((l) => l !== listener));
    },
  };
  const fire = (type: string, key = '', mods: Partial<KeyboardEvent> = {}) => {
    const outcome = { prevented: false };
    const event = {
      key,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      isComposing: false,
      ...mods,
      preventDefault: () => {
        outcome.prevented = true;
      },
      stopPropagation: () => {},
    } as unknown as KeyboardEvent;
    for (const listener of listeners.get(type) ?? []) listener(event);
    if (!outcome.prevented && type === 'keydown') passed.push(key);
  };
  const keys = (...list: string[]) => {
    for (const key of list) fire('keydown', key);
  };
  return { port, fire, keys, passed, count: () => [...listeners.values()].flat().length };
}

describe('keys typed before a new title has the focus', () => {
  it('keeps printable keys, Backspace takes one back, and nothing reaches the old focus', () => {
    const t = target();
    const held = captureTypeAhead(t.port);
    t.keys('I', 'd', 'x', 'Backspace', 'e', 'a', ' ', 'é', '🙂', 'Enter', 'Tab', 'Escape');
    expect(t.passed).toEqual([]);
    expect(held.take()).toBe('Idea é🙂');
    expect(t.count()).toBe(0);
    // After the title has the focus, keys go where they are typed.
    t.keys('z');
    expect(t.passed).toEqual(['z']);
  });

  it('lets shortcuts and keys that move nothing through', () => {
    const t = target();
    const held = captureTypeAhead(t.port);
    t.fire('keydown', 'n', { ctrlKey: true });
    t.fire('keydown', 'k', { metaKey: true });
    t.fire('keydown', 'x', { altKey: true });
    t.fire('keydown', 'a', { isComposing: true });
    t.keys('Shift', 'ArrowLeft');
    expect(t.passed).toEqual(['n', 'k', 'x', 'a', 'Shift', 'ArrowLeft']);
    expect(held.take()).toBe('');
  });

  it('ends at a pointer press: the user has moved on', () => {
    const t = target();
    const held = captureTypeAhead(t.port);
    t.keys('a');
    t.fire('pointerdown');
    t.keys('b');
    expect(t.passed).toEqual(['b']);
    expect(held.take()).toBe('a');
    expect(t.count()).toBe(0);
  });
});
