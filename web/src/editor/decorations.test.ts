// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { blockPlusKey, changeMarksKey, slashHighlightKey } from './decorations';
import { taskStampsKey, setTaskChecked } from './tasks';
import { freshDecorations, keptDecorations, makeEditor, roundTrip } from './testEditor';

type TestEditor = ReturnType<typeof makeEditor>;

/** The offset of the top-level block at index. */
function blockAt(editor: TestEditor, index: number): number {
  let at = -1;
  editor.state.doc.forEach((_n, offset, i) => { if (i === index) at = offset; });
  return at;
}

const caretAt = (editor: TestEditor, pos: number) => { editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos))); };

describe('block plus', () => {
  it('marks every empty top-level paragraph, the caret one too, and its button types "/" there', () => {
    const editor = makeEditor();
    roundTrip(editor, 'one\n\n&nbsp;\n\n&nbsp;\n\n&nbsp;\n\n- item');
    const dom = editor.view.dom;
    const empties = () => [...dom.querySelectorAll(':scope > p.empty-line')];
    expect(empties().length).toBeGreaterThanOrEqual(2);
    // List item paragraphs are not top-level and get nothing.
    expect(dom.querySelector('li p.empty-line, li .block-plus')).toBeNull();
    const second = blockAt(editor, 2);
    caretAt(editor, second + 1);
    expect(dom.querySelectorAll('p.has-caret')).toHaveLength(1);
    expect(editor.state.doc.nodeAt(second)?.content.size).toBe(0);
    const button = editor.view.nodeDOM(second) instanceof HTMLElement ? (editor.view.nodeDOM(second) as HTMLElement).querySelector<HTMLButtonElement>('.block-plus') : null;
    expect(button?.getAttribute('aria-label')).toBe('Insert');
    expect(button?.textContent).toBe('+');
    button?.click();
    expect(editor.state.doc.nodeAt(second)?.textContent).toBe('/');
    expect(editor.state.selection.from).toBe(second + 2);
    // The line is no longer empty: no mark, no caret mark.
    expect(dom.querySelectorAll('p.has-caret')).toHaveLength(0);
    editor.destroy();
  });

  it('keeps through edits and caret moves the marks a fresh reading gives', () => {
    const editor = makeEditor();
    roundTrip(editor, 'a\n\n&nbsp;\n\n&nbsp;\n\n&nbsp;\n\nb\n\nc');
    const edits: Array<[string, () => void]> = [
      ['caret into an empty line', () => { caretAt(editor, blockAt(editor, 2) + 1); }],
      ['typing in it', () => editor.commands.insertContent('x')],
      ['emptying it again', () => editor.commands.deleteRange({ from: blockAt(editor, 2) + 1, to: blockAt(editor, 2) + 2 })],
      ['Enter at the end of a line', () => editor.chain().setTextSelection(blockAt(editor, 0) + 2).splitBlock().run()],
      ['blocks joined', () => editor.commands.deleteRange({ from: blockAt(editor, 1) - 1, to: blockAt(editor, 1) + 1 })],
      ['caret away', () => { caretAt(editor, editor.state.doc.content.size - 1); }],
      ['a line made a heading', () => editor.chain().setTextSelection(blockAt(editor, 1) + 1).setHeading({ level: 2 }).run()],
    ];
    for (const [name, edit] of edits) {
      edit();
      expect({ name, kept: keptDecorations(editor, blockPlusKey) }).toEqual({ name, kept: freshDecorations(editor, blockPlusKey) });
    }
    editor.destroy();
  });
});

describe('change marks', () => {
  const mark = (editor: TestEditor, blocks: number[], by: string | null) => { editor.view.dispatch(editor.state.tr.setMeta(changeMarksKey, { add: { blocks, mark: { by }, label: 'Changed' } })); };

  it.each([
    ['Claude Code', 'img'],
    ['GitHub Copilot', 'span:not([class])'],
    ['zed', '.change-mark-initial'],
    [null, '.change-mark-dot'],
  ])('draws %s as %s', (by, selector) => {
    const editor = makeEditor();
    roundTrip(editor, 'a\n\nb');
    mark(editor, [1], by);
    const button = editor.view.dom.querySelector('.change-mark-agent');
    const face = button?.querySelector(selector);
    expect(face).not.toBeNull();
    if (selector === 'img') expect([face?.getAttribute('width'), face?.getAttribute('height')]).toEqual(['13', '13']);
    if (by === 'zed') expect(face?.textContent).toBe('Z');
    editor.destroy();
  });

  it('puts the button inside the first block of each run, or in a holder before a leaf block, and follows edits', () => {
    const editor = makeEditor();
    roundTrip(editor, 'a\n\nb\n\nc\n\n---\n\nd');
    mark(editor, [1, 2, 3], 'zed');
    const dom = editor.view.dom;
    expect([...dom.querySelectorAll('.change-mark')].map((e) => e.textContent)).toEqual(['Zb', 'c', '']);
    const buttons = [...dom.querySelectorAll('.change-mark-agent')];
    expect(buttons).toHaveLength(1);
    expect(buttons[0]?.parentElement?.tagName).toBe('P');
    // Marks move with typing before them, and a click raises the event with the mark.
    editor.commands.insertContentAt(1, 'zz');
    expect(dom.querySelector('.change-mark')?.textContent).toBe('Zb');
    let shown: unknown = null;
    const listener = (e: Event) => { shown = (e as CustomEvent).detail; };
    window.addEventListener('tamsel:show-change', listener);
    dom.querySelector<HTMLButtonElement>('.change-mark-agent')?.click();
    window.removeEventListener('tamsel:show-change', listener);
    expect(shown).toEqual({ by: 'zed' });
    mark(editor, [3], null);
    expect(dom.querySelector('.change-mark-holder > .change-mark-agent')).not.toBeNull();
    expect(dom.querySelector('.change-mark-holder + hr.change-mark, .change-mark-holder + .change-mark')).not.toBeNull();
    editor.destroy();
  });
});

describe('slash highlight', () => {
  it('draws the range while it is valid and drops it when its text goes', () => {
    const editor = makeEditor();
    roundTrip(editor, 'a /b');
    editor.view.dispatch(editor.state.tr.setMeta(slashHighlightKey, { from: 3, to: 4 }));
    expect(editor.view.dom.querySelector('.slash-trigger')?.textContent).toBe('/');
    editor.commands.insertContentAt(1, 'xx');
    expect(editor.view.dom.querySelector('.slash-trigger')?.textContent).toBe('/');
    editor.commands.deleteRange({ from: 5, to: 6 });
    expect(editor.view.dom.querySelector('.slash-trigger')).toBeNull();
    editor.destroy();
  });
});

describe('task stamps', () => {
  it('marks the stamps of task items only, and keeps them right through edits and ticks', () => {
    const editor = makeEditor();
    roundTrip(editor, '- [ ] plan ◷2025-01-02 and more\n- [x] done ✓2025-01-03T10:00\n\nnot a task ✓2025-01-03');
    const stamps = () => [...editor.view.dom.querySelectorAll('.task-stamp')].map((e) => e.textContent);
    expect(stamps()).toEqual(['◷2025-01-02', '✓2025-01-03T10:00']);
    // Each box has a span of its own to draw, beside the hidden text for screen readers.
    expect(editor.view.dom.querySelectorAll('li > label > span[aria-hidden="true"]:not([style])')).toHaveLength(2);
    const firstItem = 1;
    setTaskChecked(editor, firstItem, true, new Date(2025, 0, 5, 9, 7));
    expect(stamps()).toEqual(['◷2025-01-02', '✓2025-01-05T09:07', '✓2025-01-03T10:00']);
    editor.commands.insertContentAt(4, 'x');
    setTaskChecked(editor, firstItem, false);
    expect(stamps()).toEqual(['◷2025-01-02', '✓2025-01-03T10:00']);
    expect(keptDecorations(editor, taskStampsKey)).toEqual(freshDecorations(editor, taskStampsKey));
    editor.destroy();
  });
});
