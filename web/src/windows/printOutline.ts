// The headings of a printed note as the back end wants them for a PDF's outline: each
// heading's text with its white space collapsed, and the index of the heading it falls under.
import type { OutlineEntry } from '../api';

export interface HeadingItem {
  level: number;
  text: string;
}

/** Every h1 to h6 inside `element`, in document order. */
export function collectHeadings(element: Element): HeadingItem[] {
  return [...element.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => ({
    level: Number(h.tagName.slice(1)),
    text: h.textContent,
  }));
}

/** Headings with empty text are left out and do not count for the others' indices. */
export function buildOutline(items: readonly HeadingItem[]): OutlineEntry[] {
  const result: OutlineEntry[] = [];
  const open: { level: number; index: number }[] = [];
  for (const item of items) {
    const text = item.text.replace(/\s+/g, ' ').trim();
    if (text === '') continue;
    while (open.length > 0 && (open.at(-1)?.level ?? 0) >= item.level) open.pop();
    result.push({ text, parent: open.at(-1)?.index ?? -1 });
    open.push({ level: item.level, index: result.length - 1 });
  }
  return result;
}
