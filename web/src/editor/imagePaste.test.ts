// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import { pageToaster } from '../components/toast';
import { useVaultStore } from '../stores/vaultStore';
import { editorExtensions } from './extensions';
import { imageExtension, imageReference, type ImageSaving } from './imagePaste';
import { loadMarkdown, writeMarkdown } from './markdown';

let editor: Editor;
afterEach(() => {
  editor.destroy();
  localStorage.clear();
  vi.restoreAllMocks();
  useVaultStore.setState({ imageUpload: { mode: 'local', command: '' } });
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

describe('with an upload command set up', () => {
  const png = () => new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' });
  const saving = (): ImageSaving => ({ save: () => Promise.resolve('/vault/.tamsel/assets/9f.png'), failed: vi.fn() });

  it('a pasted image shows as uploading, then refers to the hosted address', async () => {
    useVaultStore.setState({ imageUpload: { mode: 'custom', command: 'up' } });
    let answer: (url: string) => void = () => {};
    const upload = vi.spyOn(api, 'uploadImage').mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const toasts = vi.spyOn(pageToaster, 'show').mockImplementation(() => {});
    editor = editorSaving(saving());
    loadMarkdown(editor, 'Text\n', []);
    pasteFile(png());
    await vi.waitFor(() => {
      expect(editor.view.dom.querySelector('img[data-uploading="true"]')).not.toBeNull();
    });
    // The editor names no command: the back end runs the saved one.
    expect(upload).toHaveBeenCalledWith(expect.stringMatching(/^data:image\/png;base64,/), 'png');
    answer('https://img.example/9f.png');
    await vi.waitFor(() => {
      expect(writeMarkdown(editor)).toContain('![](https://img.example/9f.png)');
    });
    expect(editor.view.dom.querySelector('img[data-uploading]')).toBeNull();
    expect(toasts).toHaveBeenCalledWith('success', 'Image uploaded', undefined);
    // Shown from the picture just sent, not fetched again from the web.
    await vi.waitFor(() => {
      expect(editor.view.dom.querySelector('img')?.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    });
  });

  it('a failed upload keeps the local image and says why', async () => {
    useVaultStore.setState({ imageUpload: { mode: 'custom', command: 'up' } });
    vi.spyOn(api, 'uploadImage').mockRejectedValue({ kind: 'network', message: 'upload command failed (exit 1): quota exceeded' });
    const toasts = vi.spyOn(pageToaster, 'show').mockImplementation(() => {});
    editor = editorSaving(saving());
    loadMarkdown(editor, 'Text\n', []);
    pasteFile(png());
    await vi.waitFor(() => {
      expect(toasts).toHaveBeenCalledWith('error', 'Upload failed — keeping the local image: upload command failed (exit 1): quota exceeded', undefined);
    });
    expect(writeMarkdown(editor)).toContain('![](.tamsel/assets/9f.png)');
    expect(editor.view.dom.querySelector('img[data-uploading]')).toBeNull();
  });

  it('a blank command uploads nothing', async () => {
    useVaultStore.setState({ imageUpload: { mode: 'custom', command: '  ' } });
    const upload = vi.spyOn(api, 'uploadImage');
    editor = editorSaving(saving());
    loadMarkdown(editor, 'Text\n', []);
    pasteFile(png());
    await vi.waitFor(() => {
      expect(writeMarkdown(editor)).toContain('![](.tamsel/assets/9f.png)');
    });
    expect(upload).not.toHaveBeenCalled();
  });
});
