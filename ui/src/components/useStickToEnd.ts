import { useEffect, useLayoutEffect, useRef, type DependencyList, type RefObject } from "react";

/** How far from its end a scrolled element still counts as at its end, in pixels. */
const AT_END = 1;

/**
 * Keeps a scrolling element at its end. It goes there whenever one of `goToEnd`
 * changes, and stays there while its own size or its content's size changes
 * afterwards: content laid out only once in view is measured after the first move,
 * and measures otherwise than estimated (wrapped lines, wider glyphs). The user
 * scrolling up lets go of the end; scrolling back down to it holds it again.
 *
 * `present` says whether the scroller and its content are in the page.
 */
export function useStickToEnd(
  scroller: RefObject<HTMLElement>,
  content: RefObject<HTMLElement>,
  present: boolean,
  goToEnd: DependencyList,
) {
  const held = useRef(true);
  // Where the page last put the scroller: a scroll above it is the user's.
  const placedAt = useRef(0);

  const toEnd = () => {
    const el = scroller.current;
    if (!el) return;
    el.scrollTop = el.scrollHeight;
    placedAt.current = el.scrollTop;
  };

  useLayoutEffect(() => {
    held.current = true;
    toEnd();
  }, goToEnd);

  useEffect(() => {
    const el = scroller.current;
    if (!present || !el) return;
    const follow = () => {
      if (held.current) toEnd();
    };
    const onScroll = () => {
      if (el.scrollHeight - el.scrollTop - el.clientHeight <= AT_END) held.current = true;
      else if (el.scrollTop < placedAt.current - AT_END) held.current = false;
      else follow(); // the content grew below the end it was at
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(follow);
    resized?.observe(el);
    if (content.current) resized?.observe(content.current);
    return () => {
      el.removeEventListener("scroll", onScroll);
      resized?.disconnect();
    };
  }, [present]);
}
