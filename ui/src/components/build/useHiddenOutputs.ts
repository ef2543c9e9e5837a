import { useLayoutEffect, useState, type RefObject } from "react";
import { shownName } from "./fileGroups";

/**
 * The output chips of a header line that found no room: a chip that does not fit wraps
 * onto a line the header cuts off, so it lies outside the line's box. Answers their files.
 */
export function hiddenOutputs(flow: HTMLElement): string[] {
  const line = flow.getBoundingClientRect();
  return [...flow.querySelectorAll<HTMLElement>(".chip-slot[data-rel]")]
    .filter((slot) => {
      const box = slot.getBoundingClientRect();
      return box.bottom > line.bottom + 0.5 || box.right > line.right + 0.5;
    })
    .map((slot) => slot.dataset.rel!);
}

/** The tooltip of the count that stands for the hidden chips. */
export const moreOutputsTip = (hidden: string[]) =>
  `More output files: ${hidden.map(shownName).join(", ")}  (click to list them)`;

const same = (a: string[], b: string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/**
 * Which of the outputs the header line under flow cannot show, measured after each change
 * of the outputs and whenever the line or a chip changes size (the window, a theme's fonts).
 */
export function useHiddenOutputs(flow: RefObject<HTMLElement | null>, outputs: string[]): string[] {
  const [hidden, setHidden] = useState<string[]>([]);
  const key = outputs.join("\n");
  useLayoutEffect(() => {
    const line = flow.current;
    if (!line) return;
    const measure = () => {
      if (!line.isConnected) return;
      const now = hiddenOutputs(line);
      setHidden((was) => (same(was, now) ? was : now));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    // Measured in the next frame: the count that a change brings changes the line again.
    let frame = 0;
    const observer = new ResizeObserver(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    });
    observer.observe(line);
    line.querySelectorAll(".build-lead, .chip-slot").forEach((el) => observer.observe(el));
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, [flow, key]);
  return hidden;
}
