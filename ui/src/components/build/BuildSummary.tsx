import { useRef, type MouseEvent } from "react";
import { shownName } from "./fileGroups";
import { moreOutputsTip, useHiddenOutputs } from "./useHiddenOutputs";

const SEP = "  ·  ";
const CHIP_TIP = "  (click to show, right-click for more)";

export interface BuildSummaryProps {
  appLine: string;
  zipName: string | null | undefined;
  /** The build's output files ("output/..."), in file order. */
  outputs: string[];
  onShow(rel: string): void;
  onFileMenu(e: MouseEvent, rel: string): void;
  /** The count of further outputs was pressed: the row lists them. */
  onListOutputs(): void;
}

// Presses on the chips stay with them: the row neither toggles nor opens its menu.
const keep = (e: MouseEvent) => e.stopPropagation();

/**
 * A build header's middle: the app line and the output chips. The text and the first chip
 * stand together and share the free width; a further chip shows only where both of them
 * show whole beside it, and a count stands for the chips that found no room.
 */
export function BuildSummary({ appLine, zipName, outputs, onShow, onFileMenu, onListOutputs }: BuildSummaryProps) {
  const flow = useRef<HTMLSpanElement>(null);
  const hidden = useHiddenOutputs(flow, outputs);

  const chip = (rel: string) => (
    <span key={rel} className="chip-slot" data-rel={rel}>
      <button
        type="button"
        className="chip chip-exe"
        data-tip={rel + CHIP_TIP}
        onClick={(e) => {
          keep(e);
          onShow(rel);
        }}
        onContextMenu={(e) => {
          keep(e);
          onFileMenu(e, rel);
        }}
      >
        {"▣ " + shownName(rel)}
      </button>
    </span>
  );

  return (
    <span className="build-sum">
      <span ref={flow} className="build-sum-flow">
        <span className="build-lead">
          <span className="mid">
            {appLine}
            {zipName && <span className="dim">{(appLine ? SEP : "") + zipName}</span>}
          </span>
          {outputs.length > 0 && chip(outputs[0])}
          {hidden.length > 0 && (
            <button
              type="button"
              className="chip chip-more"
              aria-label={`${hidden.length} more output files`}
              data-tip={moreOutputsTip(hidden)}
              onClick={(e) => {
                keep(e);
                onListOutputs();
              }}
            >
              +{hidden.length}
            </button>
          )}
        </span>
        {outputs.slice(1).map(chip)}
      </span>
    </span>
  );
}
