// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorExtensions } from './extensions';
import { imageExtension, imageReference, type ImageSaving } from './imagePaste';
import { loadMarkdown, writeMarkdown } from './markdown';

let editor: Editor;
afterEach(() => {
  editor.destroy();
});

function editorSaving(saving: ImageSaving): Editor {
  return new Editor({ element: document.createElement('div'), extensions: editorExtensions('/vault', () => [], saving) });
}

/** A paste event as the web view hands it: the image as a clipboard file. */
function pasteFile(file: File): boolean {
  const event = Object.assign(new Event('paste'), { clipboardData: { files: [file], items: [] } }) as unknown as ClipboardEvent;
  const view = editor.view;
  return view.someProp('handlePaste', (f) => f(view, event, view.state.doc.slice(0, 0))) ?? false;
}

describe('a pasted image', () => {
  it('is saved as an asset and the note refers to it from the vault root', async () => {
    const save = vi.fn(() => Promise.resolve('/vault/.tamsel/assets/0a1b.png'));
    editor = editorSaving({ save, failed: vi.fn() });
    loadMarkdown(editor, 'Above\n', []);
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    expect(pasteFile(new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }))).toBe(true);
    await vi.waitFor(() => {
      expect(writeMarkdown(editor)).toContain('![](.tamsel/assets/0a1b.png)');
    });
    expect(save).toHaveBeenCalledWith(expect.stringMatching(/^data:image\/png;base64,/), 'png');
    expect(writeMarkdown(editor)).not.toContain('blob:');
  });

  it('that cannot be saved shows the failure and leaves the note as it was', async () => {
    const failed = vi.fn();
    editor = editorSaving({ save: () => Promise.reject(new Error('image too large')), failed });
    loadMarkdown(editor, 'Text\n', []);
    pasteFile(new File(['<svg/>'], 'a.svg', { type: 'image/svg+xml' }));
    await vi.waitFor(() => {
      expect(failed).toHaveBeenCalledWith('image too large');
    });
    expect(writeMarkdown(editor)).toBe('Text\n');
  });

  it('pasted as HTML with a page-local blob address is dropped', () => {
    editor = editorSaving({ save: vi.fn(), failed: vi.fn() });
    loadMarkdown(editor, 'Text\n', []);
    const doc = editor.schema.nodeFromJSON({
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'before' }] },
        { type: 'image', attrs: { src: 'blob:tamsel-app://localhost/1234-5678' } },
        { type: 'blockquote', content: [{ type: 'image', attrs: { src: 'blob:x' } }, { type: 'paragraph' }] },
      ],
    });
    const view = editor.view;
    const slice = view.someProp('transformPasted', (f) => f(doc.slice(0, doc.content.size), view, false));
    expect(JSON.stringify(slice?.content.toJSON())).not.toContain('blob:');
    expect(JSON.stringify(slice?.content.toJSON())).toContain('before');
  });

  it.each([
    ['image/png', 'png'],
    ['image/svg+xml', 'svg'],
    ['image/', 'png'],
  ])('type %s is stored as %s', (mime, ext) => {
    expect(imageExtension(mime)).toBe(ext);
  });

  it('a path outside the root stays whole; Windows separators become "/"', () => {
    expect(imageReference('C:\\v\\.tamsel\\assets\\a.png', 'C:\\v')).toBe('.tamsel/assets/a.png');
    expect(imageReference('/elsewhere/a.png', '/vault')).toBe('/elsewhere/a.png');
  });
});
