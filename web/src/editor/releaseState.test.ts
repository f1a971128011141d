// @vitest-environment happy-dom
// A closed editor leaves nothing behind: its last state is not kept by the library's caches.
import { Editor } from '@tiptap/core';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { editorExtensions } from './extensions';
import { loadMarkdown } from './markdown';
import { releaseEditorState } from './releaseState';

setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc') as () => void;

/** Whether the object the reference names survives a full collection once the caller let go. */
async function survives(ref: WeakRef<object>): Promise<boolean> {
  // A reference read in this turn keeps its object to the end of it.
  await new Promise((resolve) => setTimeout(resolve, 0));
  collect();
  await new Promise((resolve) => setTimeout(resolve, 0));
  collect();
  return ref.deref() !== undefined;
}

/** An editor used as the case says, destroyed the way the pane destroys it; its weak reference. */
function closedEditor(act: (editor: Editor) => void): WeakRef<object> {
  const editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions('/vault') });
  editor.on('destroy', () => {
    releaseEditorState(editor);
  });
  loadMarkdown(editor, 'First line of the note.\n\nSecond line.\n', []);
  act(editor);
  editor.destroy();
  return new WeakRef(editor);
}

describe('a closed editor', () => {
  it('can be collected at all (the check below means something)', async () => {
    expect(await survives(new WeakRef({ alone: true }))).toBe(false);
  });

  it.each([
    ['after an edit recorded for undo', (editor: Editor) => { editor.commands.insertContentAt(1, 'typed '); }],
    ['after the caret was asked about the end of its block', (editor: Editor) => { editor.view.endOfTextblock('forward'); }],
    ['after both', (editor: Editor) => { editor.commands.insertContentAt(1, 'typed '); editor.view.endOfTextblock('backward'); }],
  ])('is collected %s', async (_case, act) => {
    expect(await survives(closedEditor(act))).toBe(false);
  });
});
