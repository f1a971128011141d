// Images pasted or dropped into a note: the file is stored through the back end (a vault asset,
// or beside an outside note) and the note refers to it by its path, relative to the root when it
// lies inside it. A pasted image is never written as the page's own temporary "blob:" address,
// which means nothing once the page is gone.
import { Extension, type Editor } from '@tiptap/core';
import { Fragment, Slice, type Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { errorMessage } from '../api/errors';
import { setUploading, uploadEditorImage, uploadIsSetUp } from './imageUpload';

export interface ImageSaving {
  /** Stores the image (a data URL) and answers its full path. */
  save(data: string, extension: string): Promise<string>;
  /** Shows a failure to the user. */
  failed(message: string): void;
}

/** The extension of an image MIME type: after "/" up to a "+", "png" when empty. */
export function imageExtension(mime: string): string {
  const sub = mime.slice(mime.indexOf('/') + 1).split('+')[0]?.trim() ?? '';
  return sub === '' || !mime.includes('/') ? 'png' : sub;
}

/** The reference a note holds for a saved image: relative to the root when inside it. */
export function imageReference(path: string, root: string): string {
  const full = path.replaceAll('\\', '/');
  const base = root.replaceAll('\\', '/').replace(/\/+$/, '');
  return base && full.startsWith(`${base}/`) ? full.slice(base.length + 1) : full;
}

/** The first image file of a clipboard or a drop. */
export function imageFile(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const file of Array.from(data.files)) if (file.type.startsWith('image/')) return file;
  for (const item of Array.from(data.items)) {
    if (item.kind === 'file' && item.type.startsWith('image/')) return item.getAsFile();
  }
  return null;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') resolve(reader.result);
      else reject(new Error('could not read image'));
    };
    reader.onerror = () => {
      reject(new Error('could not read image'));
    };
    reader.readAsDataURL(file);
  });
}

/** Saves the file and puts an image referring to it over the range. */
export async function insertPastedImage(editor: Editor, file: Blob, range: { from: number; to: number }, root: string, saving: ImageSaving): Promise<void> {
  try {
    const data = await readAsDataUrl(file);
    const extension = imageExtension(file.type);
    const path = await saving.save(data, extension);
    if (editor.isDestroyed) return;
    const size = editor.state.doc.content.size;
    const from = Math.min(Math.max(0, range.from), size);
    const to = Math.min(Math.max(from, range.to), size);
    const reference = imageReference(path, root);
    editor.chain().insertContentAt({ from, to }, { type: 'image', attrs: { src: reference } }).run();
    // With an upload command set up, the saved image goes on to be hosted; the local file
    // stays the note's reference until the upload answers.
    if (uploadIsSetUp()) {
      setUploading(editor, reference, true);
      await uploadEditorImage(editor, reference, data, extension, 'toast.imageUploadFailed');
    }
  } catch (error) {
    if (editor.isDestroyed) return;
    saving.failed(errorMessage(error));
  }
}

/** The slice without images whose source is a page-local "blob:" address. */
function withoutBlobImages(fragment: Fragment): Fragment {
  const kept: PmNode[] = [];
  let changed = false;
  for (let i = 0; i < fragment.childCount; i += 1) {
    const node = fragment.child(i);
    if (node.type.name === 'image' && /^blob:/i.test(String(node.attrs.src ?? ''))) {
      changed = true;
      continue;
    }
    const inner = withoutBlobImages(node.content);
    changed ||= inner !== node.content;
    kept.push(inner === node.content ? node : node.copy(inner));
  }
  return changed ? Fragment.from(kept) : fragment;
}

export const ImagePaste = Extension.create<{ root: string; saving: ImageSaving | null }>({
  name: 'imagePaste',
  addOptions() {
    return { root: '', saving: null };
  },
  addProseMirrorPlugins() {
    const editor = this.editor;
    const { root, saving } = this.options;
    return [
      new Plugin({
        key: new PluginKey('imagePaste'),
        props: {
          handlePaste: (view, event) => {
            const file = imageFile(event.clipboardData);
            if (!file || !saving) return false;
            event.preventDefault();
            const { from, to } = view.state.selection;
            void insertPastedImage(editor, file, { from, to }, root, saving);
            return true;
          },
          handleDrop: (view, event) => {
            const file = imageFile(event.dataTransfer);
            if (!file || !saving) return false;
            event.preventDefault();
            const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
            const { from, to } = view.state.selection;
            void insertPastedImage(editor, file, at === undefined ? { from, to } : { from: at, to: at }, root, saving);
            return true;
          },
          transformPasted: (slice) => {
            const content = withoutBlobImages(slice.content);
            return content === slice.content ? slice : new Slice(content, slice.openStart, slice.openEnd);
          },
        },
      }),
    ];
  },
});
