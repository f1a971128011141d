// The rich editor the note pane mounts: one editor per view, re-created when the vault root
// changes. The pane loads bodies and takes Markdown through the editor it is handed. It renders
// again only when its own props change, never for the pane's other state.
import type { Editor } from '@tiptap/core';
import { EditorContent, useEditor } from '@tiptap/react';
import { memo, useEffect, useMemo } from 'react';
import { editorExtensions } from './extensions';

export interface RichEditorProps {
  vaultRoot: string;
  editable?: boolean;
  onReady?: (editor: Editor) => void;
  onChange?: (editor: Editor) => void;
}

export const RichEditor = memo(function RichEditor({ vaultRoot, editable = true, onReady, onChange }: RichEditorProps) {
  const extensions = useMemo(() => editorExtensions(vaultRoot), [vaultRoot]);
  const editor = useEditor(
    {
      extensions,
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
});
