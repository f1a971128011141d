// Letting a closed editor go. The editing library keeps two one-entry caches at module level:
// the undo history remembers the plugin list of the last state it recorded a change for, and the
// view remembers the last state it answered "is the caret at the end of its text block?" for.
// Either keeps the closed editor's last state alive until some other editor replaces it, and with
// it the whole document, every plugin and the editor they belong to. A note opened and closed
// leaves nothing behind once both caches hold a state of this module's own instead.
import type { Editor } from '@tiptap/core';
import { history } from '@tiptap/pm/history';
import { Schema } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';

// The smallest document the two caches can be pointed at: no text block, so the view's answer
// never reads the page.
const schema = new Schema({
  nodes: {
    doc: { content: 'block*' },
    block: { group: 'block' },
    text: {},
  },
});

let stand: EditorState | null = null;
function standIn(): EditorState {
  stand ??= EditorState.create({ schema, plugins: [history()] });
  return stand;
}

/**
 * Points the library's one-entry caches away from the editor's states. Called as the editor is
 * destroyed; the stand-in state is made once and shared.
 */
export function releaseEditorState(editor: Editor): void {
  const state = standIn();
  // A change recorded for undo makes the history cache the stand-in's plugin list.
  state.apply(state.tr.insert(0, schema.nodes.block.create()));
  const view = editor.view;
  // The stand-in has no text block, so the view answers without reading the page.
  if (view instanceof EditorView) view.endOfTextblock('forward', state);
}
