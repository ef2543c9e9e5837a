import { useLayoutEffect, useRef } from "react";

/**
 * A dialog's live log: its lines as plain text, kept scrolled to the newest. Before the
 * first line it says the work is starting while the work runs; once the work is over
 * (refused, for instance) an empty log is left out rather than still saying so.
 */
export function LogBox({ lines, height, running }: { lines: string[]; height: number; running: boolean }) {
  const ref = useRef<HTMLPreElement>(null);
  useLayoutEffect(() => {
    const box = ref.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [lines]);
  if (!running && lines.length === 0) return null;
  return (
    <pre ref={ref} className="log" style={{ height, margin: 0 }}>
      {lines.length > 0 ? lines.join("\n") : "Starting..."}
    </pre>
  );
}
