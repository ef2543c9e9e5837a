import { forwardRef, useLayoutEffect, useRef } from "react";

export const EMPTY_LOG_TEXT = "Build output appears here. Use View log on any build to read its saved log.";

export interface LogPanelProps {
  /** "live · {id}", "build {id}" or nothing, after the title. */
  caption: string | null;
  text: string;
  shown: boolean;
  /** Raised each time a saved log is opened, so the view goes to its end again. */
  viewCount: number;
  highlight: boolean;
  onCopy(): void;
  onTxt(): void;
  onToggle(): void;
}

/** The live or saved build log; it keeps its end in view whenever the text changes. */
export const LogPanel = forwardRef<HTMLElement, LogPanelProps>(function LogPanel(
  { caption, text, shown, viewCount, highlight, onCopy, onTxt, onToggle },
  ref,
) {
  const pre = useRef<HTMLPreElement>(null);
  useLayoutEffect(() => {
    const el = pre.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [text, shown, viewCount]);

  return (
    <section ref={ref} className="panel" style={highlight ? { outline: "2px solid var(--cyan, #19e6ff)" } : undefined}>
      <div className="panel-h">
        <span style={{ display: "flex", alignItems: "center", gap: 10, minWidth: 0 }}>
          <span className="label">Log</span>
          {caption !== null && <span className="mid">{caption}</span>}
        </span>
        <span style={{ display: "flex", gap: 6 }}>
          <button type="button" className="btn btn-sm" title="Copy all the log text" onClick={onCopy}>
            Copy
          </button>
          <button type="button" className="btn btn-sm" title="Open all the log text in Notepad" onClick={onTxt}>
            .txt
          </button>
          <button type="button" className="btn btn-sm" onClick={onToggle}>
            {shown ? "Hide" : "Show"}
          </button>
        </span>
      </div>
      {shown && (
        <div className="panel-b" style={{ padding: 0 }}>
          <pre ref={pre} className="log">
            {text || EMPTY_LOG_TEXT}
          </pre>
        </div>
      )}
    </section>
  );
});
