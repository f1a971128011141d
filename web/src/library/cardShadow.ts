// The soft shadow under the library's cards as one picture, drawn once, for the cards to
// draw as a nine-slice `border-image` instead of blurring a `box-shadow` each: a card is
// painted when it scrolls into view, and the blur was most of that paint. The picture is
// the shadow `0 8px 22px -2px` of a box with 18 px corners, blurred by the web view's own
// canvas (its blur is the one of `box-shadow`), in black at full strength, with the box
// itself cut out as `box-shadow` leaves it; each card's rule sets its strength as opacity.
//
// The picture stands for a box of `box` px: its corners and edges lie in the outer
// `slice` px, which are drawn as they are, and the middle is stretched to the card's box.

/** The blur (the `box-shadow` blur radius), the offset down, the spread and the corners. */
const blur = 22;
const offsetY = 8;
const spread = -2;
const radius = 18;
/** How far the blur reaches past the shadow's edge (three standard deviations). */
const reach = (3 * blur) / 2;
/** How far the picture reaches past the box it shadows: left (and right), top and bottom. */
const outset = { left: reach + spread, top: reach + spread - offsetY, bottom: reach + spread + offsetY };
/** The slices: past the blurred corners, which end `radius + spread + reach` inside the
 *  shadow's edge (itself `spread + offsetY` past the box's bottom). */
const slice = outset.bottom + radius + spread + reach - (spread + offsetY);
const box = 2 * (slice - outset.left) + 2;
/** Picture pixels a CSS pixel, so that it stays sharp on dense screens. */
const density = 2;

/** The `border-image` value of the shadow, or null where no canvas can draw it. */
export function cardShadowBorderImage(): string | null {
  const width = box + 2 * outset.left;
  const height = box + outset.top + outset.bottom;
  const canvas = document.createElement('canvas');
  canvas.width = width * density;
  canvas.height = height * density;
  const g = canvas.getContext('2d');
  if (!g || typeof g.roundRect !== 'function') return null;
  g.scale(density, density);
  // The shape is drawn off the picture and only its shadow falls on it; a shadow's blur and
  // offset are in canvas pixels, untouched by the scale.
  const away = 4 * width;
  g.shadowColor = '#000';
  g.shadowBlur = blur * density;
  g.shadowOffsetX = away * density;
  g.shadowOffsetY = offsetY * density;
  g.beginPath();
  g.roundRect(outset.left - spread - away, outset.top - spread, box + 2 * spread, box + 2 * spread, radius + spread);
  g.fill();
  g.shadowColor = 'transparent';
  g.globalCompositeOperation = 'destination-out';
  g.beginPath();
  g.roundRect(outset.left, outset.top, box, box, radius);
  g.fill();
  const px = (n: number) => `${String(n)}px`;
  return `url(${canvas.toDataURL()}) ${String(slice * density)} / ${px(slice)} / ${px(outset.top)} ${px(outset.left)} ${px(outset.bottom)}`;
}
