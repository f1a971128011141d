// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import { editorExtensions } from './extensions';
import { TaskTokens, taskTokenHint } from './taskTokens';
import { makeEditor, roundTrip } from './testEditor';

// A Wednesday.
const today = new Date(2025, 0, 1, 10, 0);

describe('taskTokenHint', () => {
  it.each([
    ['@tom', 'orrow → 2025-01-02', '@2025-01-02'],
    ['buy milk @+2', ' → 2025-01-03', '@2025-01-03'],
    ['@3d', ' → 2025-01-04', '@2025-01-04'],
    ['@2w', ' → 2025-01-15', '@2025-01-15'],
    ['@2周', ' → 2025-01-15', '@2025-01-15'],
    ['@12-25', ' → 2025-12-25', '@2025-12-25'],
    ['@1/1', ' → 2025-01-01', '@2025-01-01'],
    ['@next w', 'eek → 2025-01-06', '@2025-01-06'],
    ['@fri', 'day → 2025-01-03', '@2025-01-03'],
    ['@wed', 'nesday → 2025-01-08', '@2025-01-08'],
    ['@next fri', 'day → 2025-01-10', '@2025-01-10'],
    ['@明', '天 → 2025-01-02', '@2025-01-02'],
    ['@周一', ' → 2025-01-06', '@2025-01-06'],
    ['@下周日', ' → 2025-01-12', '@2025-01-12'],
    ['!hi', 'gh', '!high'],
    ['!U', 'rgent', '!urgent'],
    ['!紧', '急 → !urgent', '!urgent'],
    ['!高', ' → !high', '!high'],
  ])('%s', (before, ghost, completion) => {
    expect(taskTokenHint(before, today)).toMatchObject({ ghost, completion });
  });

  it.each([
    ['a bare number', '@2'],
    ['a past date that does not exist next year either', '@2-30'],
    ['a single letter', '@t'],
    ['an empty token', 'x @'],
    ['a date already', '@2025-01-02'],
    ['a finished priority', '!high'],
    ['an empty priority', '!'],
    ['no space before it', 'mail@tom'],
    ['an unknown word', '@zzz'],
  ])('nothing for %s', (_n, before) => {
    expect(taskTokenHint(before, today)).toBeNull();
  });

  it('a date before today goes to next year', () => {
    expect(taskTokenHint('@1-1', new Date(2025, 5, 1))?.completion).toBe('@2026-01-01');
  });
});

describe('task tokens in the editor', () => {
  it('shows the ghost in a task item and Tab completes it', () => {
    const extensions = editorExtensions('/vault').map((e) => (e.name === 'taskTokens' ? TaskTokens.configure({ now: () => today }) : e));
    const editor = new Editor({ element: document.createElement('div'), extensions });
    roundTrip(editor, '- [ ] call @tom');
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize - 3);
    expect(editor.view.dom.querySelector('.task-token-ghost')?.textContent).toBe('orrow → 2025-01-02');
    editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    expect(editor.getMarkdown().trim()).toBe('- [ ] call @2025-01-02');
    editor.destroy();
  });

  it('shows nothing outside task items', () => {
    const editor = makeEditor();
    roundTrip(editor, 'call @tom');
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize - 1);
    expect(editor.view.dom.querySelector('.task-token-ghost')).toBeNull();
    editor.destroy();
  });
});
