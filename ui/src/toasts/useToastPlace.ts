import { useLayoutEffect, type RefObject } from "react";
import { placeToasts } from "./placeToasts";
import { boxesToKeepClear } from "./boxesToKeepClear";

/** How often shown toasts look again for controls: a dialog may open or a panel fold under them. */
const RECHECK_MS = 250;

/** Keeps the toasts off every control a person can press and off open dialogs, for as long as any toast shows. */
export function useToastPlace(ref: RefObject<HTMLElement>, toasts: readonly unknown[]) {
  useLayoutEffect(() => {
    const stack = ref.current;
    if (!stack || toasts.length === 0) return;
    const measure = (maxWidth: number) => {
      stack.style.maxWidth = `${maxWidth}px`;
      const r = stack.getBoundingClientRect();
      return { width: r.width, height: r.height };
    };
    const place = () => {
      // Out of the hit test for a moment, so a control under a toast still counts.
      stack.style.visibility = "hidden";
      const controls = boxesToKeepClear(stack);
      stack.style.visibility = "";
      const { bottom, maxWidth } = placeToasts(window.innerWidth, window.innerHeight, controls, measure);
      stack.style.bottom = `${bottom}px`;
      stack.style.maxWidth = `${maxWidth}px`;
    };
    place();
    const timer = setInterval(place, RECHECK_MS);
    window.addEventListener("resize", place);
    return () => {
      clearInterval(timer);
      window.removeEventListener("resize", place);
    };
  }, [ref, toasts]);
}
