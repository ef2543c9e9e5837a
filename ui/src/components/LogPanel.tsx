import { forwardRef, useMemo, useRef } from "react";
import { useStickToEnd } from "./useStickToEnd";

export const EMPTY_LOG_TEXT = "Build output appears here. Use View log on any build to read its saved log.";

/**
 * The log is shown in blocks of this many lines. A block out of view is neither laid out nor
 * painted, so a log of thousands of lines changing every 150 ms costs about as much as the
 * lines in view (one text of 4,000 lines takes over 100 ms to lay out in the web view).
 */
export const LINES_PER_BLOCK = 100;

/** The text cut after every LINES_PER_BLOCK-th line break; the blocks join back to the text. */
export function logBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  do {
    let end = start;
    for (let n = 0; n < LINES_PER_BLOCK && end < text.length; n++) {
      const lf = text.indexOf("\n", end);
      end = lf < 0 ? text.length : lf + 1;
    }
    blocks.push(text.slice(start, end));
    start = end;
  } while (start < text.length);
  return blocks;
}

function lineCount(block: string): number {
  let n = 1;
  for (let i = block.indexOf("\n"); i >= 0 && i < block.length - 1; i = block.indexOf("\n", i + 1)) n++;
  return n;
}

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
  const lines = useRef<HTMLDivElement>(null);
  const blocks = useMemo(() => logBlocks(text || EMPTY_LOG_TEXT), [text]);
  // Blocks out of view are laid out at an estimated height and measured once they come
  // into view, so the end moves after the first scroll to it: the view follows it.
  useStickToEnd(pre, lines, shown, [text, shown, viewCount]);

  return (
    <section ref={ref} className="panel" style={highlight ? { outline: "2px solid var(--cyan, #19e6ff)" } : undefined}>
      <div className="panel-h">
        <span style={{ display: "flex", alignItems: "center", gap: 10, minWidth: 0 }}>
          <span className="label">Log</span>
          {caption !== null && <span className="mid">{caption}</span>}
        </span>
        <span style={{ display: "flex", gap: 6 }}>
          <button type="button" className="btn btn-sm" data-tip="Copy all the log text" onClick={onCopy}>
            Copy
          </button>
          <button type="button" className="btn btn-sm" data-tip="Open all the log text in Notepad" onClick={onTxt}>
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
            <div ref={lines}>
              {blocks.map((block, i) => (
                <div
                  // A block keeps the height measured for its text; another log starts afresh.
                  key={`${caption}:${i}`}
                  // Until a block has been in view its height is estimated from its line count.
                  style={{ contentVisibility: "auto", containIntrinsicSize: `auto ${lineCount(block)}lh` }}
                >
                  {block}
                </div>
              ))}
            </div>
          </pre>
        </div>
      )}
    </section>
  );
});
