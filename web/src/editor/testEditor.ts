// A headless editor with the full extension list, for the editor's tests.
import { Editor } from '@tiptap/core';
import { EditorState, type PluginKey } from '@tiptap/pm/state';
import type { DecorationSet } from '@tiptap/pm/view';
import { afterAll } from 'vitest';
import { editorExtensions } from './extensions';
import { loadMarkdown, writeMarkdown } from './markdown';

// The editors a test file made and left open go with the file: a live editor's DOM observer
// keeps timers that would otherwise fire after the file's DOM environment is gone.
const made = new Set<Editor>();
afterAll(() => {
  for (const editor of made) if (!editor.isDestroyed) editor.destroy();
  made.clear();
});

export function makeEditor(notes?: () => readonly string[]): Editor {
  const editor = new Editor({ element: document.createElement('div'), extensions: editorExtensions('/vault', notes) });
  made.add(editor);
  return editor;
}

/** The note read and written in the editor's own form, as if every block had been edited. */
export function roundTrip(editor: Editor, markdown: string, notes: readonly string[] = []): string {
  loadMarkdown(editor, markdown, notes);
  editor.storage.markdownText.sources = null;
  return writeMarkdown(editor);
}

/** The note read and written back with nothing edited. */
export function keptRoundTrip(editor: Editor, markdown: string, notes: readonly string[] = []): string {
  loadMarkdown(editor, markdown, notes);
  return writeMarkdown(editor);
}

/** A decoration set as sorted text, for comparing a set kept through edits with a fresh one. */
export function describeDecorations(set: DecorationSet | null | undefined): string[] {
  return (set?.find() ?? [])
    .map((d) => {
      const attrs = (d as unknown as { type: { attrs?: unknown } }).type.attrs;
      return `${String(d.from)}-${String(d.to)} ${JSON.stringify(attrs ?? (d.spec as { key?: unknown }).key ?? null)}`;
    })
    .sort();
}

/** The decorations a plugin would draw for the editor's document and selection, read afresh. */
export function freshDecorations(editor: Editor, key: PluginKey): string[] {
  const state = EditorState.create({ doc: editor.state.doc, selection: editor.state.selection, plugins: editor.state.plugins });
  const plugin = key.get(state);
  return describeDecorations(plugin?.props.decorations?.call(plugin, state) as DecorationSet | null);
}

/** The decorations the editor draws now for the plugin. */
export function keptDecorations(editor: Editor, key: PluginKey): string[] {
  const plugin = key.get(editor.state);
  return describeDecorations(plugin?.props.decorations?.call(plugin, editor.state) as DecorationSet | null);
}
