// Where a card dragged over the board would land: the card under the pointer before the
// column under it; when the pointer is over no column, the cards and then the columns that
// the dragged card overlaps, most overlapped first. Cards are given by their boxes inside
// their column, so that a drag measures them once and a pointer move reads no layout. Also
// the hit as the drag is told of it (the column, with the card in it), and whether the
// pointer is near enough to a scroller's edge, across which it scrolls, for the drag to scroll it.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface Placed {
  key: string;
  box: Box;
}

const contains = (box: Box, at: Point) => at.x >= box.left && at.x <= box.left + box.width && at.y >= box.top && at.y <= box.top + box.height;

/** The shared area over the area the two cover together (0 when they do not meet). */
export function overlapRatio(a: Box, b: Box): number {
  const left = Math.max(a.left, b.left);
  const top = Math.max(a.top, b.top);
  const right = Math.min(a.left + a.width, b.left + b.width);
  const bottom = Math.min(a.top + a.height, b.top + b.height);
  if (left >= right || top >= bottom) return 0;
  const shared = (right - left) * (bottom - top);
  return shared / (a.width * a.height + b.width * b.height - shared);
}

const inColumn = (card: Placed, column: Box): Placed => ({
  key: card.key,
  box: { ...card.box, left: card.box.left + column.left, top: card.box.top + column.top },
});

function byOverlap(items: Placed[], dragged: Box): string[] {
  return items
    .map((item) => ({ key: item.key, ratio: overlapRatio(item.box, dragged) }))
    .filter((hit) => hit.ratio > 0)
    .sort((a, b) => b.ratio - a.ratio)
    .map((hit) => hit.key);
}

/**
 * The keys of the drop targets, best first.
 * @param columns the columns' boxes on the page
 * @param cardsIn the cards of a column, their boxes relative to the column's top left corner
 */
export function dropTargets(columns: readonly Placed[], cardsIn: (column: string) => readonly Placed[], pointer: Point | null, dragged: Box): string[] {
  const under = pointer && columns.find((column) => contains(column.box, pointer));
  if (pointer && under) {
    const card = cardsIn(under.key).find((c) => contains(inColumn(c, under.box).box, pointer));
    return card ? [card.key, under.key] : [under.key];
  }
  const hitColumns = columns.filter((column) => overlapRatio(column.box, dragged) > 0);
  const cards = hitColumns.flatMap((column) => cardsIn(column.key).map((card) => inColumn(card, column.box)));
  return [...byOverlap(cards, dragged), ...byOverlap(hitColumns, dragged)];
}

/** A drop target: its column, and the card when it is a card. */
export interface Hit {
  column: string;
  card: string | null;
}

/**
 * The best of the drop targets as the drag is told of it: always a column (the card's own
 * one for a card), with the card beside it. What the drag is over then changes only as the
 * pointer goes from column to column; each change of it re-renders the drag's state, looks
 * its scrolling parents up again and is announced to screen readers, and a pointer moving
 * down a column crosses the gaps between its cards every few frames.
 */
export function hitOf(targets: readonly string[], isColumn: (key: string) => boolean, columnOfCard: (key: string) => string | undefined): Hit | null {
  const first = targets[0];
  if (first === undefined) return null;
  if (isColumn(first)) return { column: first, card: null };
  const column = columnOfCard(first);
  return column === undefined ? null : { column, card: first };
}

/** The directions a scroller scrolls in. */
export interface Axes {
  x: boolean;
  y: boolean;
}

/**
 * Whether the point lies within `share` of the box's width or height from one of its edges,
 * counting only the edges across the directions given (by default both).
 */
export function nearEdge(box: Box, at: Point, share: number, axes: Axes = { x: true, y: true }): boolean {
  const x = box.width * share;
  const y = box.height * share;
  const byX = axes.x && (at.x <= box.left + x || at.x >= box.left + box.width - x);
  const byY = axes.y && (at.y <= box.top + y || at.y >= box.top + box.height - y);
  return byX || byY;
}
