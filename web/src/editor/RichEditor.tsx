// The rich editor the note pane mounts: one editor per view, re-created when the vault root
// changes. The pane loads bodies and takes Markdown through the editor it is handed.
import type { Editor } from '@tiptap/core';
import { EditorContent, useEditor } from '@tiptap/react';
import { useEffect } from 'react';
import { editorExtensions } from './extensions';

export interface RichEditorProps {
  vaultRoot: string;
  editable?: boolean;
  onReady?: (editor: Editor) => void;
  onChange?: (editor: Editor) => void;
}

export function RichEditor({ vaultRoot, editable = true, onReady, onChange }: RichEditorProps) {
  const editor = useEditor(
    {
      extensions: editorExtensions(vaultRoot),
      editable,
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
  return <EditorContent editor={editor} />;
}
