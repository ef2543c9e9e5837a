import { TOAST_MARGIN, TOAST_WIDTH, type Box } from "./placeToasts";

const PRESSABLE = "button, [role=button], [role=menuitem], [role=option], a[href], input, select, textarea";

/**
 * The controls a person can press now in the window's right-hand part, where toasts go:
 * shown, enabled, and on top at their centre (not under a dialog's backdrop, not scrolled
 * out of their panel). The toasts are to be hidden while this looks.
 */
export function pressableBoxes(toasts: HTMLElement): Box[] {
  if (typeof document.elementFromPoint !== "function") return [];
  const reach = window.innerWidth - TOAST_MARGIN - TOAST_WIDTH;
  const boxes: Box[] = [];
  for (const el of document.querySelectorAll<HTMLElement>(PRESSABLE)) {
    if (toasts.contains(el) || el.matches(":disabled")) continue;
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0 || r.right <= reach || r.bottom <= 0 || r.top >= window.innerHeight) continue;
    const onTop = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (onTop && el.contains(onTop)) boxes.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  }
  return boxes;
}
