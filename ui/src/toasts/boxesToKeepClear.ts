import { TOAST_MARGIN, TOAST_WIDTH, type Box } from "./placeToasts";

// What a person can press, and an open dialog as a whole: toasts lie beside a dialog, not on its text.
const KEEP_CLEAR = "button, [role=button], [role=menuitem], [role=option], a[href], input, select, textarea, [role=dialog]";

/**
 * What toasts keep clear of in the window's right-hand part, where they go: controls and
 * dialogs that are shown, enabled, and on top at their centre (not under a dialog's
 * backdrop, not scrolled out of their panel). The toasts are to be hidden while this looks.
 */
export function boxesToKeepClear(toasts: HTMLElement): Box[] {
  if (typeof document.elementFromPoint !== "function") return [];
  const reach = window.innerWidth - TOAST_MARGIN - TOAST_WIDTH;
  const boxes: Box[] = [];
  for (const el of document.querySelectorAll<HTMLElement>(KEEP_CLEAR)) {
    if (toasts.contains(el) || el.matches(":disabled")) continue;
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0 || r.right <= reach || r.bottom <= 0 || r.top >= window.innerHeight) continue;
    const onTop = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (onTop && el.contains(onTop)) boxes.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  }
  return boxes;
}
