import { useEffect, useRef } from "react";

/** A hook: while the calling dialog is shown, Escape calls the callback (when one is given). */
export function closeOnEscape(callback?: () => void): void {
  const ref = useRef(callback);
  ref.current = callback;
  const active = callback !== undefined;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") ref.current?.();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
