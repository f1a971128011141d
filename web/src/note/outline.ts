// The note's outline: its H1–H3 headings as rail items, which of them is active for a scroll
// position, and the geometry of the rail's ticks.

export interface OutlineItem {
  key: string;
  text: string;
  level: 1 | 2 | 3;
}

/** How far below the page's top edge a heading still counts as the one being read. */
export const activeLine = 120;
/** The gap left above a heading the rail scrolls to. */
export const jumpMargin = 24;

/** The H1, H2 and H3 elements under `root` with text, in document order, as items. */
export function outlineItems(root: ParentNode): { items: OutlineItem[]; elements: HTMLElement[] } {
  const items: OutlineItem[] = [];
  const elements: HTMLElement[] = [];
  for (const el of root.querySelectorAll<HTMLElement>('h1, h2, h3')) {
    const text = el.textContent.trim();
    if (text === '') continue;
    const level = Number(el.tagName.slice(1)) as 1 | 2 | 3;
    items.push({ key: `${String(items.length)}:${String(level)}:${text}`, text, level });
    elements.push(el);
  }
  return { items, elements };
}

export function sameOutline(a: readonly OutlineItem[], b: readonly OutlineItem[]): boolean {
  return a.length === b.length && a.every((item, i) => item.key === b[i]?.key && item.text === b[i].text && item.level === b[i].level);
}

/** The active key kept when it still exists, else the first item's. */
export function keptActiveKey(items: readonly OutlineItem[], active: string | null): string | null {
  if (active !== null && items.some((item) => item.key === active)) return active;
  return items[0]?.key ?? null;
}

/** The last heading whose top is at or above the line below the page's top; the first when none is. */
export function activeIndex(headingTops: readonly number[], pageTop: number): number {
  let found = 0;
  headingTops.forEach((top, i) => {
    if (top <= pageTop + activeLine) found = i;
  });
  return found;
}

/** Each tick's height: the rail takes at most 70 % of the window's height. */
export function tickHeight(count: number, windowHeight: number): number {
  return Math.max(8, Math.min(14, (0.7 * windowHeight) / Math.max(1, count)));
}

/** The rail's right edge from the page's right edge: beside a text column of up to 1200 px. */
export function railRight(pageWidth: number): number {
  return Math.max(36, (pageWidth - 1200) / 2 + 36);
}

/** A tick's length and opacity while one is hovered, by its distance from that one. */
export function hoverTick(distance: number): { length: number; opacity: number } {
  const lengths = [28, 20, 12];
  return { length: lengths[distance] ?? 10, opacity: Math.max(0.25, 1 - distance * 0.22) };
}
