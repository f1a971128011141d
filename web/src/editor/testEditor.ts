// A headless editor with the full extension list, for the editor's tests.
import { Editor } from '@tiptap/core';
import { editorExtensions } from './extensions';
import { loadMarkdown, writeMarkdown } from './markdown';

export function makeEditor(notes?: () => readonly string[]): Editor {
  return new Editor({ element: document.createElement('div'), extensions: editorExtensions('/vault', notes) });
}

export function roundTrip(editor: Editor, markdown: string, notes: readonly string[] = []): string {
  loadMarkdown(editor, markdown, notes);
  return writeMarkdown(editor);
}
