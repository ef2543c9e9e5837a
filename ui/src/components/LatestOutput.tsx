import type { MouseEvent } from "react";
import type { BuildDetail } from "../types";
import { formatSize } from "../format";
import { isOutput } from "./build/fileGroups";

/** The newest finished build that has files under output. */
export function latestOutputBuild(builds: readonly BuildDetail[]): BuildDetail | null {
  return builds.find((b) => b.meta.status !== "building" && b.files.some((f) => isOutput(f.rel))) ?? null;
}

export interface LatestOutputProps {
  detail: BuildDetail;
  onShow(rel: string): void;
  onCopy(rel: string): void;
  onCopyPath(rel: string): void;
  onFileMenu(e: MouseEvent, rel: string): void;
}

export function LatestOutput({ detail, onShow, onCopy, onCopyPath, onFileMenu }: LatestOutputProps) {
  return (
    <div className="outcard" style={{ marginBottom: 12 }}>
      <div style={{ marginBottom: 4 }}>
        Latest output <span className="mid">build {detail.meta.id}</span>
      </div>
      {detail.files
        .filter((f) => isOutput(f.rel))
        .map((f) => (
          <div
            key={f.rel}
            className="outfile"
            onDoubleClick={() => onShow(f.rel)}
            onContextMenu={(e) => {
              e.preventDefault();
              onFileMenu(e, f.rel);
            }}
          >
            <span className="exe-icon">▣</span>
            <span className="fname" data-tip={f.rel} style={{ flex: 1, minWidth: 0 }}>
              {f.rel.slice("output/".length)}
            </span>
            <span className="dim">{formatSize(f.size)}</span>
            <span style={{ display: "flex", gap: 4 }} onDoubleClick={(e) => e.stopPropagation()}>
              <button type="button" className="btn btn-sm" onClick={() => onShow(f.rel)}>
                Show
              </button>
              <button type="button" className="btn btn-sm" onClick={() => onCopy(f.rel)}>
                Copy
              </button>
              <button type="button" className="btn btn-sm" onClick={() => onCopyPath(f.rel)}>
                Copy path
              </button>
            </span>
          </div>
        ))}
      <div className="dim" style={{ marginTop: 6 }}>
        Right-click for cut, copy and paste. Copy, then paste straight into a website upload box or Explorer.
      </div>
    </div>
  );
}
