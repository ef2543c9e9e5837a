const MARGIN = 4;

/**
 * Where a menu of the given size goes for a pointer at (x, y): at the pointer,
 * moved left or up as far as needed to stay 4 px inside the window, never past
 * the left or top margin.
 */
export function placeMenu(
  x: number,
  y: number,
  size: { width: number; height: number },
  win: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.max(MARGIN, Math.min(x, win.width - size.width - MARGIN)),
    top: Math.max(MARGIN, Math.min(y, win.height - size.height - MARGIN)),
  };
}
