import type { BuildDetail } from "../types";
import type { LiveBuild, ResultBanner } from "../state/liveBuildRules";
import { formatElapsed } from "../format";

export interface BuildsPanelProps {
  project: string | null;
  builds: BuildDetail[];
  liveBuild: LiveBuild | null;
  banner: ResultBanner | null;
  clock: number;
}

export function BuildsPanel({ project, builds, liveBuild, banner, clock }: BuildsPanelProps) {
  const runningHere = liveBuild !== null && liveBuild.project === project;
  return (
    <section className="panel">
      <div className="panel-h">
        <span className="label">{project ?? "Builds"}</span>
      </div>
      <div className="panel-b">
        {project === null ? (
          <div className="dim">Select a project on the left, or create one.</div>
        ) : (
          <>
            <div className={runningHere ? "dropzone busy stuck" : "dropzone"} data-drop="newbuild">
              {runningHere ? (
                <>
                  <span className="build-id">{liveBuild.id}</span>
                  <span className="mid" style={{ flex: 1 }}>
                    {liveBuild.stage}...
                  </span>
                  <span className="dim">{formatElapsed(clock - liveBuild.startedAt)}</span>
                  <span className="build-id">{Math.round(liveBuild.pct)}%</span>
                </>
              ) : liveBuild !== null ? (
                <span className="dim">
                  Build {liveBuild.id} of {liveBuild.project} is running. Wait for it to finish before starting another.
                </span>
              ) : (
                <>
                  {banner?.project === project && (
                    <>
                      <span className="build-id">{banner.id}</span>
                      <span className={`status ${banner.status}`}>
                        {banner.status === "success" ? "build complete" : banner.status}
                      </span>
                    </>
                  )}
                  <span className="big">DROP ZIP + MD + HTML HERE</span>
                </>
              )}
            </div>
            <div style={{ margin: "12px 0 8px" }}>
              Builds {builds.length > 0 && <span className="dim">({builds.length})</span>}
            </div>
            {builds.map((b) => (
              <div key={b.meta.id} className="build" data-drop={`build:${b.meta.id}`}>
                <div className="build-h">
                  <span className="build-id">{b.meta.id}</span>
                  <span className={`status ${b.meta.status}`}>{b.meta.status}</span>
                </div>
              </div>
            ))}
          </>
        )}
      </div>
    </section>
  );
}
