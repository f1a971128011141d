import { afterEach, describe, expect, it, vi } from 'vitest';

import { fillPlaceholders, shortcutLabel, translate } from './lookup';

describe('translate', () => {
  it('looks a key up in the language asked for', () => {
    expect(translate('en', 'error.title')).toBe('Something went wrong');
    expect(translate('zh-CN', 'error.title')).toBe('出现了问题');
    expect(translate('zh-CN', 'common.untitled')).toBe('未命名');
  });

  it('fills both placeholder forms', () => {
    expect(translate('en', 'tree.movedMany', { count: 3 })).toBe('Moved 3 items');
    expect(translate('en', 'toast.linksRewritten.other', { count: 4 })).toBe('Updated links in 4 notes');
    expect(translate('en', 'search.summary', { lines: 12, notes: 2 })).toBe('12 lines in 2 notes');
    expect(translate('zh-CN', 'save.kept', { who: 'Claude' })).toBe('Claude 改了同一处');
  });

  it('leaves a placeholder without a parameter as written', () => {
    expect(translate('en', 'session.leftClosedMany')).toBe('{count} notes were left closed');
    expect(translate('en', 'toast.linksRewritten.other', { other: 1 })).toBe('Updated links in {{count}} notes');
    expect(fillPlaceholders('{a} {{b}} {c}', { a: 'x', c: 0 })).toBe('x {{b}} 0');
  });

  it('does not take parameters from the object prototype', () => {
    expect(fillPlaceholders('{toString}', {})).toBe('{toString}');
  });

  it('gives an unknown key as itself', () => {
    expect(translate('en', 'no.such.key')).toBe('no.such.key');
  });
});

describe('shortcutLabel', () => {
  const cases: [string, string, string][] = [
    ['Paragraph focus on · ⌘⇧P to turn off', 'Paragraph focus on · Ctrl+Shift+P to turn off', 'Win32'],
    ['⌘N', 'Ctrl+N', 'Linux x86_64'],
    ['⌥↑', 'Alt+↑', 'Linux x86_64'],
    ['⌃⌥X', 'Ctrl+Alt+X', ''],
    ['Toggle sidebar ⌘\\', 'Toggle sidebar Ctrl+\\', 'Linux x86_64'],
    ['hold ⇧', 'hold Shift', 'Linux x86_64'],
    ['no keys here', 'no keys here', 'Linux x86_64'],
  ];

  it.each(cases)('spells %j as %j on other systems than a Mac', (text, label, platform) => {
    expect(shortcutLabel(text, platform)).toBe(label);
  });

  it('leaves the glyphs on a Mac', () => {
    expect(shortcutLabel('Focus mode on · ⌘⇧F to exit', 'MacIntel')).toBe('Focus mode on · ⌘⇧F to exit');
    expect(shortcutLabel('⌘⇧P', 'macOS')).toBe('⌘⇧P');
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('is applied by translate after the placeholders, by the platform the page reports', () => {
    vi.stubGlobal('navigator', { platform: 'Linux x86_64' });
    expect(translate('en', 'focus.entered')).toBe('Focus mode on · Ctrl+Shift+F to exit');
    expect(translate('zh-CN', 'tree.empty')).toBe('还没有笔记。按 Ctrl+N 新建一篇。');
    vi.stubGlobal('navigator', { platform: 'MacIntel' });
    expect(translate('en', 'zoom.level', { percent: 110 })).toBe('Text size 110%');
    expect(translate('en', 'focus.entered')).toBe('Focus mode on · ⌘⇧F to exit');
  });
});
