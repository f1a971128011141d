// Uploading a note's image with the user's upload command. The editor never names a command:
// the back end runs only the one saved in the settings, so nothing a note holds or the page
// is told can change what runs. While the upload runs the image shows as uploading; after it,
// every image with the local source points at the hosted address, or keeps the local one.
import type { Editor } from '@tiptap/core';
import { api, errorMessage } from '../api';
import type { ImageUpload } from '../api';
import { notifyError, notifySuccess } from '../components/toast';
import { useVaultStore } from '../stores/vaultStore';
import { uiText } from '../text';
import { rememberUploaded } from './imageRemote';
import { imageSource, type ImageAttrs } from './images';

export type UploadFailureKey = 'toast.imageUploadFailed' | 'toast.imageUploadRetryFailed';

/** Whether the settings hold an upload command to run. */
export function uploadIsSetUp(upload: ImageUpload = useVaultStore.getState().imageUpload): boolean {
  return upload.mode === 'custom' && upload.command.trim() !== '';
}

/** Changes every image whose source is `source`; answers how many changed. */
export function updateImagesWithSource(editor: Editor, source: string, attrs: Partial<ImageAttrs> & { uploading?: boolean }): number {
  if (editor.isDestroyed) return 0;
  const { tr } = editor.state;
  let changed = 0;
  tr.doc.descendants((node, pos) => {
    if (node.type.name !== 'image' && node.type.name !== 'inlineImage') return;
    if (imageSource(node.attrs) !== source) return;
    const next: Record<string, unknown> = { ...node.attrs };
    for (const [name, value] of Object.entries(attrs)) if (name in node.attrs) next[name] = value;
    tr.setNodeMarkup(pos, undefined, next);
    changed += 1;
  });
  if (changed > 0) {
    // Only the uploading mark is no edit of the note.
    if (Object.keys(attrs).every((k) => k === 'uploading')) tr.setMeta('addToHistory', false);
    editor.view.dispatch(tr);
  }
  return changed;
}

export function setUploading(editor: Editor, source: string, uploading: boolean): void {
  updateImagesWithSource(editor, source, { uploading });
}

/** Uploads `data` (a data URL or base64) and points the images of `localSource` at the answer. */
export async function uploadEditorImage(
  editor: Editor,
  localSource: string,
  data: string,
  extension: string,
  failureKey: UploadFailureKey = 'toast.imageUploadFailed',
): Promise<void> {
  let url: string;
  try {
    url = await api.uploadImage(data, extension);
  } catch (error) {
    if (editor.isDestroyed) return;
    setUploading(editor, localSource, false);
    notifyError(`${uiText(failureKey)}: ${errorMessage(error)}`);
    return;
  }
  if (editor.isDestroyed) return;
  // The hosted copy is the user's own picture: it is shown at once, from the data just sent.
  const root = editor.extensionManager.extensions.find((e) => e.name === 'imageExtras')?.options as { vaultRoot?: string } | undefined;
  rememberUploaded(root?.vaultRoot ?? '', url, data);
  const changed = updateImagesWithSource(editor, localSource, { src: url, vaultSrc: null, uploading: false });
  if (changed > 0) notifySuccess(uiText('toast.imageUploaded'));
}

/** The toast that sends the user to the settings when no upload command is set. */
export function askForUploadCommand(): void {
  notifyError(uiText('toast.imageUploadOff'), {
    action: {
      label: uiText('common.settings'),
      onClick: () => {
        api.openSettingsWindow().catch((error: unknown) => {
          notifyError(errorMessage(error));
        });
      },
    },
  });
}
