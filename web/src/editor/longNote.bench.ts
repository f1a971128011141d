// @vitest-environment happy-dom
// Figures for long notes in the headless editor (npx vitest bench --run src/editor/longNote.bench.ts):
// reading a 5,000-line note into the editor (whole, and the first stage of a staged read),
// writing it back, and one typed character in it; and typing and caret moves in a note full of
// decorated blocks.
import { bench, describe } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import { loadMarkdown, writeMarkdown } from './markdown';
import { loadMarkdownInStages } from './stagedLoad';
import { makeEditor } from './testEditor';

const note = (lines: number): string =>
  `${Array.from({ length: lines }, (_, i) => `Line ${String(i + 1)} of the long note, with some words in it.`).join('\n\n')}\n`;

const long = note(5000);
const editor = makeEditor();
loadMarkdown(editor, long, []);

/** The end of the middle block, where the typing goes. */
function middle(): number {
  const doc = editor.state.doc;
  let at = 0;
  doc.forEach((node, offset, index) => {
    if (index === Math.floor(doc.childCount / 2)) at = offset + node.nodeSize - 1;
  });
  return at;
}

/** A long note with the blocks that carry decorations: headings, footnotes, callouts, task stamps, empty lines. */
const mixedNote = (lines: number): string =>
  `${Array.from({ length: lines }, (_, i) => {
    const n = String(i + 1);
    if (i % 50 === 0) return `## Part ${n}`;
    if (i % 100 === 7) return `> [!tip] Tip ${n}\n> body`;
    if (i % 40 === 3) return `- [x] task ${n} ✓2025-01-03T10:00`;
    if (i % 25 === 11) return '&nbsp;';
    if (i % 20 === 5) return `Line ${n} with a footnote[^f${n}].`;
    return `Line ${n} of the long note, with some words in it.`;
  }).join('\n\n')}\n\n${Array.from({ length: lines / 20 }, (_, k) => `[^f${String(k * 20 + 6)}]: note ${String(k)}`).join('\n\n')}\n`;

const mixed = makeEditor();
loadMarkdown(mixed, mixedNote(5000), []);

describe('a 5,000-line note', () => {
  bench('read into the editor', () => { loadMarkdown(makeEditor(), long, []); }, { iterations: 5, time: 0 });
  bench('first stage of a staged read', () => { loadMarkdownInStages(makeEditor(), long, [], { schedule: () => undefined }); }, { iterations: 5, time: 0 });
  bench('written back', () => { writeMarkdown(editor); }, { iterations: 5, time: 0 });
  bench('one typed character', () => {
    const at = middle();
    editor.view.dispatch(editor.state.tr.insertText('x', at));
  }, { iterations: 50, time: 0 });
});

describe('a 5,000-line note of headings, footnotes, callouts and tasks', () => {
  const middleOf = () => {
    const doc = mixed.state.doc;
    let at = 0;
    doc.forEach((node, offset, index) => {
      if (index === Math.floor(doc.childCount / 2) + 1) at = offset + node.nodeSize - 1;
    });
    return at;
  };
  bench('one typed character', () => {
    mixed.view.dispatch(mixed.state.tr.insertText('x', middleOf()));
  }, { iterations: 50, time: 0 });
  bench('a caret move', () => {
    const at = middleOf();
    mixed.view.dispatch(mixed.state.tr.setSelection(TextSelection.create(mixed.state.doc, at - 1 - (mixed.state.selection.from % 2))));
  }, { iterations: 50, time: 0 });
});
