// What the editor adds around its images: the caption drawn from an image's title, the
// lightbox on a double-click, the resize grip, and pictures from the web, which stay a
// placeholder until the user loads them (read by the back end, never fetched by the page).
import { Extension, type Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';
import { ReplaceStep } from '@tiptap/pm/transform';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { api } from '../api';
import { uiText } from '../text';
import { ImageGrip } from './imageGrip';
import { openLightbox } from './imageLightbox';
import { allowedRemoteImages, allowRemoteImages, isRemoteSource, loadRemoteImage, remoteImageData, remoteImageLoading, type ImageReader } from './imageRemote';
import { imageSource, type ImageAttrs } from './images';

export interface ImageExtrasOptions {
  /** The folder relative images resolve against; web pictures are allowed per root. */
  vaultRoot: string;
  /** How an allowed web picture is read (the back end's image reader). */
  readImage: ImageReader;
}

interface ExtrasState {
  decorations: DecorationSet;
  /** The web addresses of the document's pictures. */
  remote: string[];
  /** The user has just asked to load them: failed ones are read again. */
  retry: boolean;
}

export const imageExtrasKey = new PluginKey<ExtrasState>('imageExtras');

const isImage = (node: PmNode): boolean => node.type.name === 'image' || node.type.name === 'inlineImage';

function caption(title: string): HTMLElement {
  const el = document.createElement('div');
  el.className = 'image-caption';
  el.contentEditable = 'false';
  el.textContent = title;
  return el;
}

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

/** What stands in for a web picture that is not shown: its text, its host, the load button. */
function remotePlaceholder(url: string, alt: string, inline: boolean, busy: boolean, root: string): (view: EditorView) => HTMLElement {
  return (view) => {
    const box = document.createElement(inline ? 'span' : 'div');
    box.className = `image-remote ${inline ? 'inline-flex' : 'my-3 flex w-fit max-w-full'} items-center gap-2 rounded-md border border-dashed border-border px-2.5 py-1.5 align-middle font-sans text-[13px] text-muted`;
    box.contentEditable = 'false';
    box.setAttribute('data-remote-src', url);
    const label = document.createElement('span');
    label.className = 'image-remote-label min-w-0 truncate';
    label.textContent = alt ? `${alt} · ${hostOf(url)}` : hostOf(url);
    label.title = url;
    box.append(label);
    if (!busy) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'image-remote-load shrink-0 rounded bg-hover px-2 py-0.5 text-ink hover:bg-active [.ProseMirror[contenteditable=false]_&]:hidden';
      button.textContent = uiText('editor.image.loadRemote');
      button.addEventListener('mousedown', (event) => {
        event.preventDefault();
      });
      button.addEventListener('click', (event) => {
        event.preventDefault();
        const state = imageExtrasKey.getState(view.state);
        // The user allows the pictures of the note shown, as they are now.
        allowRemoteImages(root, state?.remote ?? [url]);
        view.dispatch(view.state.tr.setMeta(imageExtrasKey, 'allowed').setMeta('addToHistory', false));
      });
      box.append(button);
    }
    return box;
  };
}

function build(doc: PmNode, root: string, retry = false): ExtrasState {
  const decorations: Decoration[] = [];
  const remote: string[] = [];
  let allowed: Set<string> | null = null;
  doc.descendants((node, pos) => {
    if (!isImage(node)) return true;
    const attrs = node.attrs as ImageAttrs;
    const inline = node.type.name === 'inlineImage';
    const end = pos + node.nodeSize;
    const source = imageSource(attrs).trim();
    if (isRemoteSource(source)) {
      remote.push(source);
      allowed ??= allowedRemoteImages(root);
      const data = allowed.has(source) ? remoteImageData(source) : undefined;
      if (typeof data === 'string') {
        decorations.push(Decoration.node(pos, end, { src: data }));
      } else {
        decorations.push(Decoration.node(pos, end, { style: 'display: none' }));
        const busy = allowed.has(source) && data === undefined;
        decorations.push(
          Decoration.widget(end, remotePlaceholder(source, attrs.alt ?? '', inline, busy, root), {
            side: -1,
            key: `remote:${source}:${attrs.alt ?? ''}:${busy ? 'busy' : 'ask'}`,
            stopEvent: () => true,
            ignoreSelection: true,
          }),
        );
      }
    }
    const title = (attrs.title ?? '').trim();
    if (!inline && title) {
      decorations.push(Decoration.widget(end, () => caption(title), { side: -1, key: `caption:${title}`, ignoreSelection: true }));
    }
    return false;
  });
  return { decorations: DecorationSet.create(doc, decorations), remote, retry };
}

/** Whether the node is a picture or holds one. */
function holdsImage(node: PmNode): boolean {
  if (isImage(node)) return true;
  for (let i = 0; i < node.childCount; i += 1) if (holdsImage(node.child(i))) return true;
  return false;
}

/** Whether a node of doc lying (partly) between from and to is a picture. */
function imageBetween(doc: PmNode, from: number, to: number): boolean {
  const found = { image: false };
  doc.nodesBetween(from, to, (node) => {
    if (isImage(node)) found.image = true;
    return !found.image;
  });
  return found.image;
}

/**
 * Whether a change may have added, removed or altered a picture: only plain replacements
 * whose removed and inserted content hold none are known not to. Typing is such a change, so
 * a keystroke maps the decorations instead of walking every block of the note again.
 */
export function touchesImages(tr: Transaction): boolean {
  return tr.steps.some((step, i) => {
    if (!(step instanceof ReplaceStep)) return true;
    const { from, to, slice } = step;
    for (let k = 0; k < slice.content.childCount; k += 1) if (holdsImage(slice.content.child(k))) return true;
    const before = tr.docs[i];
    return !!before && from < to && imageBetween(before, from, to);
  });
}

/** Whether allowed web pictures of the editor are still being read (the print view waits). */
export function imagesPending(editor: Editor): boolean {
  if (editor.isDestroyed) return false;
  const state = imageExtrasKey.getState(editor.state);
  return !!state?.remote.some((url) => remoteImageLoading(url));
}

/** Starts reading every allowed web picture not read yet (a failed one again when asked);
 *  redraws as each arrives. */
function loadAllowed(view: EditorView, root: string, read: ImageReader, again: boolean): void {
  const remote = imageExtrasKey.getState(view.state)?.remote ?? [];
  if (remote.length === 0) return;
  const allowed = allowedRemoteImages(root);
  let started = false;
  for (const url of new Set(remote)) {
    if (!allowed.has(url) || remoteImageLoading(url)) continue;
    const data = remoteImageData(url);
    if (typeof data === 'string' || (data === null && !again)) continue;
    started = true;
    void loadRemoteImage(url, read, again).then(() => {
      if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(imageExtrasKey, 'loaded').setMeta('addToHistory', false));
    });
  }
  // The placeholders now say the pictures are on their way.
  if (started) view.dispatch(view.state.tr.setMeta(imageExtrasKey, 'loading').setMeta('addToHistory', false));
}

export const ImageExtras = Extension.create<ImageExtrasOptions>({
  name: 'imageExtras',
  addOptions() {
    return { vaultRoot: '', readImage: (source) => api.readImage(source) };
  },
  addProseMirrorPlugins() {
    const { vaultRoot: root, readImage } = this.options;
    return [
      new Plugin<ExtrasState>({
        key: imageExtrasKey,
        state: {
          init: (_config, state) => build(state.doc, root),
          apply: (tr, value, _old, state) => {
            const meta = tr.getMeta(imageExtrasKey) as string | undefined;
            if (meta !== undefined || (tr.docChanged && touchesImages(tr))) return build(state.doc, root, meta === 'allowed');
            if (!tr.docChanged) return value;
            // The pictures are the ones there were, at new places.
            return { decorations: value.decorations.map(tr.mapping, tr.doc), remote: value.remote, retry: false };
          },
        },
        props: {
          decorations: (state) => imageExtrasKey.getState(state)?.decorations ?? null,
          handleDOMEvents: {
            dblclick: (_view, event) => {
              const img = event.target;
              if (!(img instanceof HTMLImageElement) || !img.hasAttribute('data-vault-src')) return false;
              const url = img.currentSrc || img.getAttribute('src') || '';
              if (!url) return false;
              event.preventDefault();
              openLightbox(url, img.alt);
              return true;
            },
          },
        },
        view: (view) => {
          const grip = new ImageGrip(view);
          let scheduled = false;
          let again = false;
          const follow = (retry: boolean) => {
            again ||= retry;
            if (scheduled) return;
            scheduled = true;
            // Not inside the view's own update: the loads dispatch.
            queueMicrotask(() => {
              scheduled = false;
              const retrying = again;
              again = false;
              if (!view.isDestroyed) loadAllowed(view, root, readImage, retrying);
            });
          };
          follow(false);
          return {
            update: (v, before) => {
              grip.update();
              const now = imageExtrasKey.getState(v.state);
              if (now && now !== imageExtrasKey.getState(before) && now.remote.length > 0) follow(now.retry);
            },
            destroy: () => {
              grip.destroy();
            },
          };
        },
      }),
    ];
  },
});
