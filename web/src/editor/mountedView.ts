// The rich editor's view once it is in the page. An editor is made before its view is mounted
// and can be unmounted and mounted again (a view kept for a tab that moves); until then its
// `view` is a stand-in that throws on most reads, so code that works on the page's elements
// waits for the real view.
import type { Editor } from '@tiptap/core';
import { EditorView } from '@tiptap/pm/view';
import { useEffect, useReducer } from 'react';

/** The editor's mounted view, or null before it is mounted, once unmounted or destroyed. */
export function mountedView(editor: Editor | null): EditorView | null {
  if (!editor || editor.isDestroyed) return null;
  const view = editor.view;
  return view instanceof EditorView ? view : null;
}

/** `mountedView`, rendered again whenever the editor is mounted, unmounted or destroyed. */
export function useMountedView(editor: Editor | null): EditorView | null {
  const [, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!editor) return;
    const bump = () => {
      changed();
    };
    editor.on('mount', bump);
    editor.on('unmount', bump);
    editor.on('destroy', bump);
    return () => {
      editor.off('mount', bump);
      editor.off('unmount', bump);
      editor.off('destroy', bump);
    };
  }, [editor]);
  return mountedView(editor);
}
