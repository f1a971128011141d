// The image menu and the source popup of an editable rich editor. A right click on an image
// opens the menu (view larger, upload, open, copy, save as); a click opens the image's
// Markdown in a one-line field under it (ImageSourceEditor), applied with Enter or on leaving.
import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { useText } from '../text';
import { copyImage, openImage, saveImageAs, uploadImageAgain, type ResolvedImage } from './imageActions';
import { blockImage, imageNodeAt } from './imageGrip';
import { openLightbox } from './imageLightbox';
import { imageMarkdown, imageSource, parseTypedImage, resolveImageSource, type ImageAttrs } from './images';
import { useMountedView } from './mountedView';

interface MenuState {
  x: number;
  y: number;
  image: ResolvedImage;
  shownUrl: string;
  alt: string;
}

interface PopupState {
  img: HTMLImageElement;
  pos: number;
  attrs: ImageAttrs;
}

/** The attributes of the node an img element of the editor shows (block or inline). */
function attrsOf(editor: Editor, img: HTMLImageElement): ImageAttrs | null {
  try {
    const pos = editor.view.posAtDOM(img, 0);
    const node = editor.state.doc.nodeAt(pos);
    if (node && (node.type.name === 'image' || node.type.name === 'inlineImage')) return node.attrs;
  } catch {
    // not one of the editor's images
  }
  return null;
}

export function ImageTools({ editor, root }: { editor: Editor; root: string }) {
  const t = useText();
  const view = useMountedView(editor);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [popup, setPopup] = useState<PopupState | null>(null);

  useEffect(() => {
    if (!view) return;
    const dom = view.dom;
    const onMenu = (event: MouseEvent) => {
      const img = event.target;
      if (!(img instanceof HTMLImageElement) || !dom.contains(img)) return;
      const attrs = attrsOf(editor, img);
      const image = attrs && resolveImageSource(attrs, root);
      // Without a source to read the web view's own menu stays.
      if (!image) return;
      event.preventDefault();
      setPopup(null);
      setMenu({ x: event.clientX, y: event.clientY, image, shownUrl: img.currentSrc || img.getAttribute('src') || '', alt: img.alt });
    };
    const onClick = (event: MouseEvent) => {
      const img = blockImage(view, event.target);
      const found = img && view.editable ? imageNodeAt(view, img) : null;
      setPopup(img && found ? { img, pos: found.pos, attrs: found.attrs } : null);
    };
    dom.addEventListener('contextmenu', onMenu);
    dom.addEventListener('click', onClick);
    return () => {
      dom.removeEventListener('contextmenu', onMenu);
      dom.removeEventListener('click', onClick);
    };
  }, [view, editor, root]);

  // An edit of the note (or another note shown) closes the popup.
  useEffect(() => {
    if (!popup) return;
    const close = ({ transaction }: { transaction: { docChanged: boolean } }) => {
      if (transaction.docChanged) setPopup(null);
    };
    editor.on('transaction', close);
    return () => {
      editor.off('transaction', close);
    };
  }, [editor, popup]);

  const closeMenu = useCallback(() => {
    setMenu(null);
  }, []);

  const items = (m: MenuState): ContextMenuItem[] => {
    const list: ContextMenuItem[] = [];
    if (m.shownUrl) list.push({ label: t('editor.image.view'), onSelect: () => openLightbox(m.shownUrl, m.alt) });
    list.push({ label: t('editor.image.upload'), onSelect: () => void uploadImageAgain(editor, m.image) });
    if (m.image.kind !== 'data') list.push({ label: t('editor.image.open'), onSelect: () => void openImage(m.image) });
    list.push({ label: t('editor.image.copy'), onSelect: () => void copyImage(m.image) });
    list.push({ label: t('editor.image.saveAs'), onSelect: () => void saveImageAs(m.image) });
    return list;
  };

  return (
    <>
      {menu ? <ContextMenu position={{ x: menu.x, y: menu.y }} items={items(menu)} onClose={closeMenu} /> : null}
      {popup ? (
        <ImageSourceEditor
          key={popup.pos}
          editor={editor}
          popup={popup}
          onClose={() => {
            setPopup(null);
          }}
        />
      ) : null}
    </>
  );
}

/** Where the popup stands: 6 px under the image, its width but at least 260 px, inside the page. */
function popupBox(img: HTMLImageElement): { left: number; top: number; width: number } {
  const box = img.getBoundingClientRect();
  const page = document.documentElement.clientWidth;
  const width = Math.min(Math.max(box.width, 260), page - 16);
  const left = Math.max(8, Math.min(box.left, page - 8 - width));
  return { left, top: box.bottom + 6, width };
}

export function ImageSourceEditor({ editor, popup, onClose }: { editor: Editor; popup: PopupState; onClose: () => void }) {
  const t = useText();
  const initial = imageMarkdown(popup.attrs, false);
  const [text, setText] = useState(initial);
  const [at, setAt] = useState(() => popupBox(popup.img));
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);

  useLayoutEffect(() => {
    const input = field.current;
    if (!input) return;
    input.focus({ preventScroll: true });
    // The alt text is what is most often typed here.
    const label = initial.slice(2, initial.indexOf(']('));
    input.setSelectionRange(2, 2 + label.length);
  }, [initial]);

  // The popup follows its image while the page scrolls.
  useEffect(() => {
    const follow = () => {
      if (popup.img.isConnected) setAt(popupBox(popup.img));
    };
    window.addEventListener('scroll', follow, true);
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, true);
      window.removeEventListener('resize', follow);
    };
  }, [popup.img]);

  const finish = (apply: boolean) => {
    if (done.current) return;
    done.current = true;
    if (apply) applySource(editor, popup, text);
    onClose();
    if (!editor.isDestroyed) editor.commands.focus(undefined, { scrollIntoView: false });
  };

  return createPortal(
    <div
      className="image-source-editor rounded-lg border border-border bg-menu p-2 font-sans text-[12px] text-muted shadow-lg"
      style={{ position: 'fixed', left: at.left, top: at.top, width: at.width, zIndex: 60 }}
    >
      <label className="flex flex-col gap-1">
        <span>{t('editor.imageSource')}</span>
        <input
          className="w-full rounded border border-border bg-panel px-2 py-1 font-mono text-[12.5px] text-ink focus:outline-none"
          ref={field}
          type="text"
          spellCheck={false}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              finish(true);
            } else if (event.key === 'Escape') {
              event.preventDefault();
              event.stopPropagation();
              finish(false);
            }
          }}
          onBlur={() => {
            finish(true);
          }}
        />
      </label>
      <div className="image-source-hint mt-1 text-faint">{t('editor.imageSourceHint')}</div>
    </div>,
    document.body,
  );
}

/** Puts a typed image's alt text, title and source on the image; the width stays. */
export function applySource(editor: Editor, popup: PopupState, text: string): void {
  if (editor.isDestroyed) return;
  const typed = parseTypedImage(text);
  if (!typed) return;
  const node = editor.state.doc.nodeAt(popup.pos);
  if (!node || node.type.name !== 'image') return;
  const attrs = node.attrs as ImageAttrs;
  const next: Record<string, unknown> = { ...node.attrs };
  // Only what was changed is set: an alt text of null and an empty one are written alike.
  if (typed.alt !== (attrs.alt ?? '')) next.alt = typed.alt;
  const title = typed.title === '' ? null : typed.title;
  if ((title ?? '') !== (attrs.title ?? '')) next.title = title;
  if (typed.source !== imageSource(attrs)) {
    next.src = typed.source;
    next.vaultSrc = null;
  }
  const same = Object.keys(next).every((k) => next[k] === (node.attrs as Record<string, unknown>)[k]);
  if (same) return;
  editor.view.dispatch(editor.state.tr.setNodeMarkup(popup.pos, undefined, next));
}
