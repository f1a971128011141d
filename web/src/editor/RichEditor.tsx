// The rich editor the note pane mounts: one editor per view, re-created when the vault root
// changes. The pane loads bodies and takes Markdown through the editor it is handed. It renders
// again only when its own props change, never for the pane's other state. A destroyed editor
// leaves nothing of itself in the editing library's caches.
import type { Editor } from '@tiptap/core';
import { EditorContent, useEditor } from '@tiptap/react';
import { memo, useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { editorExtensions } from './extensions';
import type { ImageSaving } from './imagePaste';
import { ImageTools } from './ImageTools';
import { releaseEditorState } from './releaseState';

export interface RichEditorProps {
  vaultRoot: string;
  /** The vault's note rels, against which typed and pasted wiki links resolve. */
  notes?: readonly string[];
  editable?: boolean;
  onReady?: (editor: Editor) => void;
  onChange?: (editor: Editor) => void;
  /** Where pasted and dropped images are stored. */
  imageSaving?: ImageSaving;
  /** The shown note's folder in the vault, where its relative images are looked for first. */
  noteFolder?: string;
}

const noNotes: readonly string[] = [];

export const RichEditor = memo(function RichEditor({ vaultRoot, notes = noNotes, editable = true, onReady, onChange, imageSaving, noteFolder = '' }: RichEditorProps) {
  // The extensions outlive a change of the tree or the note; they read both through these.
  const notesRef = useRef(notes);
  const savingRef = useRef(imageSaving);
  const folderRef = useRef(noteFolder);
  useLayoutEffect(() => {
    notesRef.current = notes;
    savingRef.current = imageSaving;
    folderRef.current = noteFolder;
  }, [notes, imageSaving, noteFolder]);
  const extensions = useMemo(
    () =>
      editorExtensions(vaultRoot, () => notesRef.current, {
        save: (data, extension) => savingRef.current?.save(data, extension) ?? Promise.reject(new Error('')),
        failed: (message) => savingRef.current?.failed(message),
      }, () => folderRef.current),
    [vaultRoot],
  );
  const editor = useEditor(
    {
      extensions,
      editable,
      // The core's delete extension reports every deletion in a task after each change (a walk
      // of the changed ranges per keystroke, before the frame); nothing here listens to it.
      enableCoreExtensions: { delete: false },
      editorProps: {
        attributes: {
          class: 'prose-note',
          autocapitalize: 'off',
          autocorrect: 'off',
          spellcheck: 'false',
          'data-gramm': 'false',
        },
      },
      onUpdate: ({ editor: e }) => onChange?.(e),
    },
    [vaultRoot],
  );
  useEffect(() => {
    onReady?.(editor);
  }, [editor, onReady]);
  useEffect(() => {
    editor.setEditable(editable);
  }, [editor, editable]);
  // The editor is destroyed a moment after this component goes (or when another vault root
  // makes a new one), so the listener is never taken off here: the editor drops it itself.
  useEffect(() => {
    editor.on('destroy', () => {
      releaseEditorState(editor);
    });
  }, [editor]);
  return (
    <>
      <EditorContent editor={editor} />
      {editable ? <ImageTools editor={editor} root={vaultRoot} /> : null}
    </>
  );
});
