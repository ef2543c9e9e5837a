import { useLayoutEffect, useRef } from "react";

/** A dialog's live log: its lines as plain text, kept scrolled to the newest. */
export function LogBox({ lines, height }: { lines: string[]; height: number }) {
  const ref = useRef<HTMLPreElement>(null);
  useLayoutEffect(() => {
    const box = ref.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [lines]);
  return (
    <pre ref={ref} className="log" style={{ height, margin: 0 }}>
      {lines.length > 0 ? lines.join("\n") : "Starting..."}
    </pre>
  );
}
