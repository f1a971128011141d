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

/**
 * Whether the object the reference names survives full collections for a second once the caller
 * let go. Short timers set while the editor was open hold it for some milliseconds after it is
 * destroyed, longer on a busy machine; a real leak holds it for good.
 */
async function survives(ref: WeakRef<object>): Promise<boolean> {
  for (let tries = 0; tries < 50; tries += 1) {
    // A reference read in this turn keeps its object to the end of it, so each look is a new turn.
    await new Promise((resolve) => setTimeout(resolve, 20));
    collect();
    if (ref.deref() === undefined) return false;
  }
  return true;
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
