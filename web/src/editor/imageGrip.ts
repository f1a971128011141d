// The resize grip of the editor's images: a bar at the right edge of the image under the
// pointer. Dragging it changes the shown width; letting go stores the width (the image is
// then written as an img element); a double-click takes the width away again.
import type { EditorView } from '@tiptap/pm/view';
import { uiText } from '../text';

const minWidth = 80;

/** The width a drag gives: the start width plus the movement, whole pixels, 80 px up to the editor's width. */
export function draggedWidth(startWidth: number, movedBy: number, editorWidth: number): number {
  return Math.min(Math.max(Math.round(startWidth + movedBy), minWidth), Math.max(minWidth, editorWidth));
}

/** The image node an img element of the view shows, with its position. */
export function imageNodeAt(view: EditorView, img: Element): { pos: number; attrs: Record<string, unknown> } | null {
  let pos: number;
  try {
    pos = view.posAtDOM(img, 0);
  } catch {
    return null;
  }
  const node = view.state.doc.nodeAt(pos);
  return node && node.type.name === 'image' ? { pos, attrs: node.attrs } : null;
}

/** A block image of the view (not one inside a line of text). */
export function blockImage(view: EditorView, target: EventTarget | null): HTMLImageElement | null {
  return target instanceof HTMLImageElement && !target.classList.contains('inline-image') && view.dom.contains(target) ? target : null;
}

export class ImageGrip {
  private readonly grip: HTMLDivElement;
  private image: HTMLImageElement | null = null;
  private drag: { startX: number; startWidth: number; width: number; pointer: number } | null = null;

  constructor(private readonly view: EditorView) {
    const grip = document.createElement('div');
    grip.className = 'image-grip';
    grip.title = uiText('editor.image.resize');
    grip.contentEditable = 'false';
    grip.setAttribute('aria-hidden', 'true');
    this.grip = grip;
    view.dom.addEventListener('mouseover', this.onOver);
    view.dom.addEventListener('mouseleave', this.onLeave);
    grip.addEventListener('mouseleave', this.onLeave);
    grip.addEventListener('pointerdown', this.onDown);
    grip.addEventListener('pointermove', this.onMove);
    grip.addEventListener('pointerup', this.onUp);
    grip.addEventListener('pointercancel', this.onUp);
    grip.addEventListener('dblclick', this.onReset);
    window.addEventListener('scroll', this.onScroll, true);
  }

  destroy(): void {
    this.view.dom.removeEventListener('mouseover', this.onOver);
    this.view.dom.removeEventListener('mouseleave', this.onLeave);
    window.removeEventListener('scroll', this.onScroll, true);
    this.grip.remove();
  }

  /** The grip goes once its image is gone or can no longer be resized. */
  update(): void {
    if (this.image && !this.drag && (!this.image.isConnected || !this.resizable(this.image))) this.hide();
  }

  private resizable(img: HTMLImageElement): boolean {
    return this.view.editable && !img.hasAttribute('data-uploading') && img.hasAttribute('src');
  }

  private readonly onOver = (event: MouseEvent) => {
    if (this.drag) return;
    const img = blockImage(this.view, event.target);
    if (img && this.resizable(img)) this.show(img);
    else if (event.target !== this.grip) this.hide();
  };

  private readonly onLeave = (event: MouseEvent) => {
    if (this.drag || event.relatedTarget === this.grip || event.relatedTarget === this.image) return;
    this.hide();
  };

  private readonly onScroll = () => {
    if (this.image && !this.drag) this.place(this.image);
  };

  private show(img: HTMLImageElement): void {
    this.image = img;
    const parent = this.view.dom.parentElement;
    if (parent && this.grip.parentElement !== parent) parent.append(this.grip);
    this.grip.title = uiText('editor.image.resize');
    this.place(img);
    this.grip.setAttribute('data-shown', 'true');
  }

  private hide(): void {
    this.image = null;
    this.grip.removeAttribute('data-shown');
    this.grip.remove();
  }

  // Absolute within the grip's positioned ancestor: 12 px inside the right edge, centred on
  // the image's middle (the grip is 40 px tall).
  private place(img: HTMLImageElement): void {
    const box = img.getBoundingClientRect();
    const holder = this.grip.offsetParent ?? document.documentElement;
    const base = holder.getBoundingClientRect();
    this.grip.style.left = `${String(box.right - 12 - base.left - holder.clientLeft + holder.scrollLeft)}px`;
    this.grip.style.top = `${String(box.top + box.height / 2 - 20 - base.top - holder.clientTop + holder.scrollTop)}px`;
  }

  private readonly onDown = (event: PointerEvent) => {
    const img = this.image;
    if (event.button !== 0 || !img) return;
    event.preventDefault();
    event.stopPropagation();
    const startWidth = img.getBoundingClientRect().width;
    this.drag = { startX: event.clientX, startWidth, width: startWidth, pointer: event.pointerId };
    this.grip.setPointerCapture(event.pointerId);
    this.grip.setAttribute('data-dragging', 'true');
  };

  private readonly onMove = (event: PointerEvent) => {
    const drag = this.drag;
    const img = this.image;
    if (!drag || !img || event.pointerId !== drag.pointer) return;
    drag.width = draggedWidth(drag.startWidth, event.clientX - drag.startX, this.view.dom.clientWidth);
    img.style.width = `${String(drag.width)}px`;
    this.place(img);
  };

  private readonly onUp = (event: PointerEvent) => {
    const drag = this.drag;
    const img = this.image;
    if (!drag || event.pointerId !== drag.pointer) return;
    this.drag = null;
    this.grip.removeAttribute('data-dragging');
    if (this.grip.hasPointerCapture(event.pointerId)) this.grip.releasePointerCapture(event.pointerId);
    if (!img) return;
    img.style.width = '';
    if (Math.abs(drag.width - drag.startWidth) >= 1) this.store(img, drag.width);
    if (img.isConnected) this.place(img);
  };

  private readonly onReset = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (this.image) this.store(this.image, null);
  };

  private store(img: HTMLImageElement, width: number | null): void {
    const found = imageNodeAt(this.view, img);
    if (!found) return;
    if (width === null && (found.attrs.width ?? null) === null && (found.attrs.height ?? null) === null) return;
    this.view.dispatch(this.view.state.tr.setNodeMarkup(found.pos, undefined, { ...found.attrs, width, height: null }));
  }
}
