// @vitest-environment happy-dom
// Figures for long notes in the headless editor (npx vitest bench --run src/editor/longNote.bench.ts):
// reading a 5,000-line note into the editor (whole, and the first stage of a staged read),
// writing it back, and one typed character in it.
import { bench, describe } from 'vitest';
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

describe('a 5,000-line note', () => {
  bench('read into the editor', () => { loadMarkdown(makeEditor(), long, []); }, { iterations: 5, time: 0 });
  bench('first stage of a staged read', () => { loadMarkdownInStages(makeEditor(), long, [], { schedule: () => undefined }); }, { iterations: 5, time: 0 });
  bench('written back', () => { writeMarkdown(editor); }, { iterations: 5, time: 0 });
  bench('one typed character', () => {
    const at = middle();
    editor.view.dispatch(editor.state.tr.insertText('x', at));
  }, { iterations: 50, time: 0 });
});
