/** A rectangle in window pixels. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where the stack of toasts goes: its distance from the window's bottom and its widest width. */
export interface ToastPlace {
  bottom: number;
  maxWidth: number;
}

/** The stack's size when it may be at most maxWidth wide: toasts wrap their text in less room. */
export type MeasureStack = (maxWidth: number) => { width: number; height: number };

export const TOAST_MARGIN = 14;
export const TOAST_WIDTH = 460;
/** Narrower than this, a toast's text breaks into too many lines to read. */
const NARROWEST = 180;
/** Room kept between a toast and a control. */
const GAP = 8;

const meets = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * The place for the toasts in the bottom right corner where they cover none of the controls:
 * the corner itself when it is free; else the corner with the stack narrowed to the room
 * right of the controls it would meet (beside a dialog); else the lowest free place above
 * them at the full width; else, as no place is free, the one that covers the fewest.
 */
export function placeToasts(width: number, height: number, controls: Box[], measure: MeasureStack): ToastPlace {
  const right = width - TOAST_MARGIN;
  const widest = Math.max(0, Math.min(TOAST_WIDTH, width - 2 * TOAST_MARGIN));
  const stackAt = (bottom: number, maxWidth: number): Box => {
    const size = measure(maxWidth);
    return { left: right - size.width, top: height - bottom - size.height, right, bottom: height - bottom };
  };
  const hits = (box: Box) => controls.filter((c) => meets(box, c));
  const corner = { bottom: TOAST_MARGIN, maxWidth: widest };
  // Narrowing wraps the text, and a taller stack may meet further controls: a few rounds settle it.
  let maxWidth = widest;
  for (let round = 0; round < 4; round++) {
    const met = hits(stackAt(TOAST_MARGIN, maxWidth));
    if (met.length === 0) return { bottom: TOAST_MARGIN, maxWidth };
    maxWidth = Math.min(maxWidth, right - GAP - Math.max(...met.map((c) => c.right)));
    if (maxWidth < NARROWEST) break;
  }

  const { height: tall } = measure(widest);
  const column = stackAt(TOAST_MARGIN, widest);
  const lows = controls
    .filter((c) => c.left < column.right && column.left < c.right)
    .map((c) => c.top - GAP)
    .filter((low) => low < height - TOAST_MARGIN && low - tall >= TOAST_MARGIN)
    .sort((a, b) => b - a);
  // Lowest first; with no free place, the one that covers the fewest.
  let best = { place: corner, covers: hits(stackAt(TOAST_MARGIN, widest)).length };
  for (const low of lows) {
    const bottom = height - low;
    const covers = hits(stackAt(bottom, widest)).length;
    if (covers === 0) return { bottom, maxWidth: widest };
    if (covers < best.covers) best = { place: { bottom, maxWidth: widest }, covers };
  }
  return best.place;
}
