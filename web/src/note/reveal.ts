// Bringing a line of text into view in a note's page: the first text block holding the
// text (or, for a text that was shortened, its first or last 24 characters) is scrolled to
// the middle of the page and flashed; a heading (the first H1 to H3 of that text) is scrolled
// to the top. Texts are compared with whitespace collapsed and without letter case.
import type { Editor } from '@tiptap/core';

import { smoothScrollTo } from '../editor/motion/smoothScroll';

export const revealFlashMs = 1600;

export function normaliseForReveal(text: string): string {
  return text.replace(/\s+/gu, ' ').trim().toLowerCase();
}

/** What to look for: the whole text, then its start and its end, each long enough to mean
 *  something (at least the shorter of the text and 4 characters). */
export function revealCandidates(text: string): string[] {
  const whole = normaliseForReveal(text);
  const least = Math.min(whole.length, 4);
  const chars = Array.from(whole);
  const out = [whole, chars.slice(0, 24).join(''), chars.slice(-24).join('')].filter((c) => c.length >= least && c !== '');
  return [...new Set(out)];
}

/** The index of the first block whose text holds the first candidate found in any block. */
export function revealIndex(blocks: readonly string[], text: string): number {
  const normalised = blocks.map(normaliseForReveal);
  for (const candidate of revealCandidates(text)) {
    const at = normalised.findIndex((block) => block.includes(candidate));
    if (at >= 0) return at;
  }
  return -1;
}

/** Scrolls the page to the block holding `text` and flashes it; false when none holds it. */
export function revealText(editor: Editor, text: string, page: HTMLElement): boolean {
  const blocks: { text: string; pos: number }[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    blocks.push({ text: node.textContent, pos });
    return false;
  });
  const at = revealIndex(
    blocks.map((b) => b.text),
    text,
  );
  const block = blocks[at];
  if (!block) return false;
  const dom = editor.view.nodeDOM(block.pos);
  if (!(dom instanceof HTMLElement)) return false;
  const pageBox = page.getBoundingClientRect();
  const box = dom.getBoundingClientRect();
  const top = page.scrollTop + box.top - pageBox.top - (page.clientHeight - box.height) / 2;
  page.scrollTo({ top: Math.max(0, top), behavior: 'smooth' });
  flash(dom);
  return true;
}

/** The index of the first heading of level 1 to 3 whose text is `heading`, or -1. */
export function headingIndex(headings: readonly { level: number; text: string }[], heading: string): number {
  const wanted = normaliseForReveal(heading);
  return headings.findIndex((h) => h.level <= 3 && normaliseForReveal(h.text) === wanted);
}

/** Scrolls the page so that the heading stands 24 px under its top and flashes it; false when the note has none such. */
export function revealHeading(editor: Editor, heading: string, page: HTMLElement): boolean {
  const headings: { level: number; text: string; pos: number }[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === 'heading') headings.push({ level: Number(node.attrs.level), text: node.textContent, pos });
    return !node.isTextblock;
  });
  const found = headings[headingIndex(headings, heading)];
  if (!found) return false;
  const dom = editor.view.nodeDOM(found.pos);
  if (!(dom instanceof HTMLElement)) return false;
  const top = page.scrollTop + dom.getBoundingClientRect().top - page.getBoundingClientRect().top - 24;
  smoothScrollTo(page, top);
  flash(dom);
  return true;
}

function flash(dom: HTMLElement): void {
  dom.classList.remove('reveal-flash');
  // A new flash on a block still flashing starts the animation again once the class was
  // seen to go: reading the layout makes the web view take the removal first.
  if (dom.offsetWidth >= 0) dom.classList.add('reveal-flash');
  setTimeout(() => {
    dom.classList.remove('reveal-flash');
  }, revealFlashMs);
}
