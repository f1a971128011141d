// What the image menu does with an image: the back end reads, saves and opens it from its
// source (a web address, a data URL or a local file); the page copies it as a PNG and starts
// an upload with the command saved in the settings.
import type { Editor } from '@tiptap/core';
import { api, errorMessage, openInBrowser } from '../api';
import { notifyError, notifySuccess } from '../components/toast';
import { uiText } from '../text';
import type { ImageSourceKind } from './images';
import { askForUploadCommand, setUploading, uploadEditorImage, uploadIsSetUp } from './imageUpload';

export interface ResolvedImage {
  /** What the back end reads: the address, the data URL or the full path. */
  src: string;
  /** The source the note holds. */
  source: string;
  kind: ImageSourceKind;
}

const failed = (error: unknown) => {
  notifyError(errorMessage(error));
};

/** Decodes an image and draws it at its natural size (1024 × 1024 when it has none) as PNG. */
export function pngOf(dataUrl: string): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth || 1024;
      canvas.height = img.naturalHeight || 1024;
      const context = canvas.getContext('2d');
      if (!context) {
        reject(new Error('could not encode image'));
        return;
      }
      context.drawImage(img, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((blob) => {
        if (blob) resolve(blob);
        else reject(new Error('could not encode image'));
      }, 'image/png');
    };
    img.onerror = () => {
      reject(new Error('could not encode image'));
    };
    img.src = dataUrl;
  });
}

/** The bytes of a base64 PNG data URL (decoded here: the page may not fetch data URLs). */
function pngBlob(dataUrl: string): Blob {
  const text = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type: 'image/png' });
}

export async function copyImage(image: ResolvedImage): Promise<void> {
  try {
    const { data } = await api.readImage(image.src);
    const png = /^data:image\/png;base64,/i.test(data) ? pngBlob(data) : await pngOf(data);
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    notifySuccess(uiText('toast.imageCopied'));
  } catch (error) {
    failed(error);
  }
}

export async function saveImageAs(image: ResolvedImage): Promise<void> {
  try {
    const path = await api.saveImageAs(image.src);
    if (path !== null) notifySuccess(uiText('toast.imageSavedAs'));
  } catch (error) {
    failed(error);
  }
}

/** A web picture in the system's browser, a local one in the system's image viewer. */
export async function openImage(image: ResolvedImage): Promise<void> {
  try {
    if (image.kind === 'remote') await openInBrowser(image.src);
    else if (image.kind === 'local') await api.openLocalImage(image.src);
  } catch (error) {
    failed(error);
  }
}

/** The menu's upload: the image read from its source, then hosted by the saved command. */
export async function uploadImageAgain(editor: Editor, image: ResolvedImage): Promise<void> {
  if (!uploadIsSetUp()) {
    askForUploadCommand();
    return;
  }
  setUploading(editor, image.source, true);
  let read: { data: string; extension: string };
  try {
    read = await api.readImage(image.src);
  } catch (error) {
    setUploading(editor, image.source, false);
    notifyError(`${uiText('toast.imageUploadRetryFailed')}: ${errorMessage(error)}`);
    return;
  }
  await uploadEditorImage(editor, image.source, read.data, read.extension, 'toast.imageUploadRetryFailed');
}
