// Where the preview card of a hovered note link goes, and which links get one: a link to
// another note of the vault, never a web address, an anchor of the same page, a missing
// note or the note shown.
import { decodeNoteHref } from '../editor/links';

export const previewWidth = 340;
export const previewHeight = 230;
export const previewDelayMs = 350;
const gap = 8;

/** The rel of the vault note a hovered link previews, or null for none. */
export function previewTarget(href: string, notes: readonly string[], shownRel: string | null): string | null {
  if (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(href) || href.startsWith('#')) return null;
  const target = decodeNoteHref(href)?.toLowerCase();
  if (target === undefined) return null;
  const rel = notes.find((r) => r.toLowerCase() === target);
  if (rel === undefined || rel.toLowerCase() === shownRel?.toLowerCase()) return null;
  return rel;
}

/**
 * The card's top-left corner: under the link and from its left edge, kept 8 px inside the
 * window; above the link when below it would come within 8 px of the window's bottom.
 */
export function previewPlacement(link: { left: number; top: number; bottom: number }, view: { width: number; height: number }): { left: number; top: number } {
  const left = Math.max(gap, Math.min(link.left, view.width - previewWidth - gap));
  let top = link.bottom + gap;
  if (top + previewHeight > view.height - gap) top = link.top - gap - previewHeight;
  return { left, top: Math.max(gap, top) };
}
