import type { MouseEvent } from "react";
import type { LiveBuild, ResultBanner } from "../state/liveBuildRules";
import { formatElapsed } from "../format";
import { ProgressBar, type BarStatus } from "./build/ProgressBar";

export interface DropZoneProps {
  project: string;
  liveBuild: LiveBuild | null;
  banner: ResultBanner | null;
  clock: number;
  hot: boolean;
  /** Outside the shell a click stands in for a drop. */
  demo: boolean;
  onDemoDrop(): void;
  onCancelBuild(): void;
  onMenu(e: MouseEvent): void;
}

const bannerBar = (status: string): BarStatus =>
  status === "success" || status === "cancelled" ? status : "failed";

/** Where zips are dropped; while a build of this project runs it shows that build and stays in view. */
export function DropZone({ project, liveBuild, banner, clock, hot, demo, onDemoDrop, onCancelBuild, onMenu }: DropZoneProps) {
  const runningHere = liveBuild !== null && liveBuild.project === project;
  let cls = "dropzone";
  if (hot) cls += " hot";
  if (runningHere) cls += " busy stuck";

  const onClick = () => {
    if (demo && liveBuild === null) onDemoDrop();
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    onMenu(e);
  };

  if (runningHere) {
    return (
      <div className={cls} data-drop="newbuild" style={{ marginBottom: 12 }} onClick={onClick} onContextMenu={onContextMenu}>
        <div style={{ width: "100%" }}>
          <div style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 8 }}>
            <span className="build-id">{liveBuild.id}</span>
            <span className="mid" style={{ flex: 1, textAlign: "left" }}>
              {liveBuild.stage}...
            </span>
            <span className="dim">{formatElapsed(clock - liveBuild.startedAt)}</span>
            <button
              type="button"
              className="btn btn-danger btn-sm"
              onClick={(e) => {
                e.stopPropagation();
                onCancelBuild();
              }}
            >
              Cancel build
            </button>
          </div>
          <ProgressBar pct={liveBuild.pct} />
        </div>
      </div>
    );
  }

  if (liveBuild !== null) {
    return (
      <div className={cls} data-drop="newbuild" style={{ marginBottom: 12 }} onClick={onClick} onContextMenu={onContextMenu}>
        <span className="dim">
          Build {liveBuild.id} of {liveBuild.project} is running. Wait for it to finish before starting another.
        </span>
      </div>
    );
  }

  const result = banner !== null && banner.project === project ? banner : null;
  return (
    <div
      className={cls}
      data-drop="newbuild"
      style={{ marginBottom: 12, cursor: demo ? "pointer" : undefined }}
      onClick={onClick}
      onContextMenu={onContextMenu}
    >
      <div style={{ textAlign: "center", width: result ? "100%" : undefined }}>
        {result && (
          <div style={{ marginBottom: 10 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 8 }}>
              <span className="build-id">{result.id}</span>
              <span className={`status ${result.status}`}>
                {result.status === "success" ? "build complete" : result.status}
              </span>
            </div>
            <ProgressBar pct={result.pct} status={bannerBar(result.status)} />
          </div>
        )}
        <div className="big">DROP ZIP + MD + HTML HERE</div>
        <div className="dim" style={{ marginTop: 6 }}>
          Drop the zip and any other files together. They are filed under the next build number, then the zip is built into
          an exe.
        </div>
        {demo && (
          <div className="mid" style={{ marginTop: 4 }}>
            Demo: click here to simulate dropping a zip, md and html.
          </div>
        )}
      </div>
    </div>
  );
}
