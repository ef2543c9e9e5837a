import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { placeMenu } from "../menu/placeMenu";

/** How long the pointer rests on an element before its tooltip shows, as on the desktop. */
export const SHOW_TIP_AFTER_MS = 500;

/** The page's open menus and lists: no tooltip shows while one of them is open. */
const OPEN_MENUS = ".ctx, .choice-list";

/** The tooltip sits this far below the pointer, clear of the cursor. */
const BELOW_POINTER = 18;

interface Tip {
  text: string;
  x: number;
  y: number;
}

/**
 * Tooltips of the page, drawn by the page from each element's `data-tip`. The page
 * sets no `title`: the web view would draw such a tooltip in a window of its own
 * from where the pointer last moved, and could show it over a menu that the press
 * just opened. This one goes as soon as a button or key is pressed, never shows
 * while a menu is open, and shows again only once the pointer moves to another
 * element.
 */
export function TooltipLayer() {
  const [tip, setTip] = useState<Tip | null>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // The element with a tip under the pointer, whether its tip is due, shown or dismissed.
    let owner: Element | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let pointer = { x: 0, y: 0 };
    const hide = () => {
      clearTimeout(timer);
      setTip(null);
    };
    const onMove = (e: MouseEvent) => {
      pointer = { x: e.clientX, y: e.clientY };
      const under = e.target instanceof Element ? e.target.closest("[data-tip]") : null;
      if (under === owner) return;
      hide();
      owner = under;
      if (!under) return;
      timer = setTimeout(() => {
        const text = under.getAttribute("data-tip");
        if (text && under.isConnected && !document.querySelector(OPEN_MENUS)) setTip({ text, ...pointer });
      }, SHOW_TIP_AFTER_MS);
    };
    const onLeaveWindow = (e: MouseEvent) => {
      if (e.relatedTarget !== null) return;
      hide();
      owner = null;
    };
    // Not on scrolling as such: the live log scrolls by itself many times a second.
    const dismissing = ["mousedown", "contextmenu", "keydown", "wheel"] as const;
    document.addEventListener("mousemove", onMove, true);
    document.addEventListener("mouseout", onLeaveWindow, true);
    dismissing.forEach((type) => window.addEventListener(type, hide, true));
    window.addEventListener("blur", hide);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousemove", onMove, true);
      document.removeEventListener("mouseout", onLeaveWindow, true);
      dismissing.forEach((type) => window.removeEventListener(type, hide, true));
      window.removeEventListener("blur", hide);
    };
  }, []);

  // Placed before it is painted, inside the window like a menu.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!tip || !el) {
      setPos(null);
      return;
    }
    setPos(
      placeMenu(
        tip.x,
        tip.y + BELOW_POINTER,
        { width: el.offsetWidth, height: el.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [tip]);

  if (!tip) return null;
  return (
    <div
      ref={ref}
      className="tip"
      role="tooltip"
      style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: "hidden" }}
    >
      {tip.text}
    </div>
  );
}
