// The lightbox: an image shown as large as the window allows, over a veil of the page. A
// click anywhere or Escape closes it; it fades out before it is removed.
import { uiText } from '../text';

const fadeMs = 140;
let closeShown: (() => void) | null = null;

/** Shows `url` large; answers the function that closes it. */
export function openLightbox(url: string, alt: string): () => void {
  closeShown?.();
  const doc = document;
  const before = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;
  const box = doc.createElement('div');
  box.className = 'image-lightbox';
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  box.setAttribute('aria-label', alt || uiText('editor.image.view'));
  box.tabIndex = -1;
  const img = doc.createElement('img');
  img.referrerPolicy = 'no-referrer';
  img.alt = alt;
  img.src = url;
  box.append(img);
  doc.body.append(box);

  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    if (closeShown === close) closeShown = null;
    doc.removeEventListener('keydown', onKey, true);
    box.removeAttribute('data-shown');
    // The caret goes back where it was (the editor the image was opened from).
    if (before?.isConnected) before.focus({ preventScroll: true });
    setTimeout(() => {
      box.remove();
    }, fadeMs);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
  box.addEventListener('click', close);
  doc.addEventListener('keydown', onKey, true);
  closeShown = close;
  requestAnimationFrame(() => {
    if (!closed) box.setAttribute('data-shown', 'true');
  });
  box.focus({ preventScroll: true });
  return close;
}
