// The sidebar's width rules: the bounds for a window width, the width a drag or an arrow
// key gives, and the width shown. Pure, so the resizer and its tests share one reading.
import { sidebarWidthDefault, sidebarWidthKeyStep, sidebarWidthMax, sidebarWidthMin, sidebarWidthWindowShare } from '../stores/look';

/** The widest sidebar a window of this width allows; never below the minimum. */
export function sidebarMaxWidth(windowWidth?: number): number {
  if (windowWidth === undefined || !Number.isFinite(windowWidth)) return sidebarWidthMax;
  return Math.max(sidebarWidthMin, Math.min(sidebarWidthMax, Math.floor(windowWidth * sidebarWidthWindowShare)));
}

/** A width within the bounds, in whole pixels; anything that is not a finite number is the default. */
export function clampSidebarWidth(width: number, windowWidth?: number): number {
  if (!Number.isFinite(width)) return sidebarWidthDefault;
  return Math.round(Math.min(sidebarMaxWidth(windowWidth), Math.max(sidebarWidthMin, width)));
}

/** The width while dragging: the clamped width at the start plus the pointer's movement. */
export function dragSidebarWidth(startWidth: number, movedBy: number, windowWidth: number): number {
  return clampSidebarWidth(clampSidebarWidth(startWidth, windowWidth) + movedBy, windowWidth);
}

/** The width after Left (-1) or Right (+1) on the focused resizer. */
export function keySidebarWidth(width: number, direction: -1 | 1, windowWidth: number): number {
  return clampSidebarWidth(clampSidebarWidth(width, windowWidth) + direction * sidebarWidthKeyStep, windowWidth);
}
