import type { MouseEvent } from "react";
import type { BuildDetail } from "../types";
import type { LiveBuild, ResultBanner } from "../state/liveBuildRules";
import type { SelectedItem } from "../state/useLibrary";
import { BuildRow } from "./build/BuildRow";
import { DropZone } from "./DropZone";
import { LatestOutput, latestOutputBuild } from "./LatestOutput";

/** What the panel reports; each build action names its build. */
export interface BuildsPanelActions {
  onEmptyBuild(): void;
  onProjectFolder(): void;
  onCancelBuild(): void;
  onDemoDrop(): void;
  onDropZoneMenu(e: MouseEvent): void;
  onToggle(b: BuildDetail): void;
  onDelete(b: BuildDetail): void;
  onFolder(b: BuildDetail): void;
  onSelectFile(b: BuildDetail, rel: string): void;
  onShow(b: BuildDetail, rel: string): void;
  onOpen(b: BuildDetail, rel: string): void;
  onCopyFile(b: BuildDetail, rel: string): void;
  onCopyPath(b: BuildDetail, rel: string): void;
  onFileMenu(e: MouseEvent, b: BuildDetail, rel: string): void;
  onBuildMenu(e: MouseEvent, b: BuildDetail): void;
  onNote(b: BuildDetail, text: string): void;
  onLog(b: BuildDetail): void;
}

export interface BuildsPanelProps {
  project: string | null;
  builds: BuildDetail[];
  expanded: ReadonlySet<string>;
  selectedItem: SelectedItem | null;
  dropTarget: string | null;
  liveBuild: LiveBuild | null;
  banner: ResultBanner | null;
  clock: number;
  demo: boolean;
  /** None while no project is selected. */
  actions: BuildsPanelActions | null;
}

export function BuildsPanel(props: BuildsPanelProps) {
  const { project, actions: a } = props;
  return (
    <section className="panel">
      <div className="panel-h">
        <span className="label">{project ?? "Builds"}</span>
        {a !== null && (
          <span style={{ display: "flex", gap: 6 }}>
            <button type="button" className="btn btn-sm" onClick={a.onEmptyBuild}>
              + Empty build
            </button>
            <button type="button" className="btn btn-sm" onClick={a.onProjectFolder}>
              Project folder
            </button>
          </span>
        )}
      </div>
      <div className="panel-b">
        {project === null || a === null ? (
          <div className="dim">Select a project on the left, or create one.</div>
        ) : (
          <ProjectBuilds {...props} project={project} actions={a} />
        )}
      </div>
    </section>
  );
}

type ProjectBuildsProps = BuildsPanelProps & { project: string; actions: BuildsPanelActions };

function ProjectBuilds(props: ProjectBuildsProps) {
  const { project, builds, expanded, selectedItem, dropTarget, liveBuild, banner, clock, demo, actions: a } = props;
  const latest = latestOutputBuild(builds);
  return (
    <>
      <DropZone
        project={project}
        liveBuild={liveBuild}
        banner={banner}
        clock={clock}
        hot={dropTarget === "newbuild"}
        demo={demo}
        onDemoDrop={a.onDemoDrop}
        onCancelBuild={a.onCancelBuild}
        onMenu={a.onDropZoneMenu}
      />
      {latest && (
        <LatestOutput
          detail={latest}
          onShow={(rel) => a.onShow(latest, rel)}
          onCopy={(rel) => a.onCopyFile(latest, rel)}
          onCopyPath={(rel) => a.onCopyPath(latest, rel)}
          onFileMenu={(e, rel) => a.onFileMenu(e, latest, rel)}
        />
      )}
      <div style={{ margin: "0 0 8px" }}>
        Builds {builds.length > 0 && <span className="dim">({builds.length})</span>}
      </div>
      {builds.map((b) => {
        const id = b.meta.id;
        const live = liveBuild !== null && liveBuild.id === id ? liveBuild : null;
        const inThis = selectedItem !== null && selectedItem.id === id;
        return (
          <BuildRow
            key={id}
            detail={b}
            expanded={expanded.has(id)}
            hot={dropTarget === `build:${id}`}
            selected={inThis}
            selectedRel={inThis ? selectedItem.rel : null}
            stage={live?.stage ?? null}
            pct={live?.pct ?? null}
            onToggle={() => a.onToggle(b)}
            onDelete={() => a.onDelete(b)}
            onFolder={() => a.onFolder(b)}
            onSelectFile={(rel) => a.onSelectFile(b, rel)}
            onShow={(rel) => a.onShow(b, rel)}
            onOpen={(rel) => a.onOpen(b, rel)}
            onFileMenu={(e, rel) => a.onFileMenu(e, b, rel)}
            onBuildMenu={(e) => a.onBuildMenu(e, b)}
            onNote={(text) => a.onNote(b, text)}
            onLog={() => a.onLog(b)}
          />
        );
      })}
      {builds.length === 0 && (
        <div className="dim">
          No builds yet. Drop a project zip above. The build number is taken from the zip's file name (for example
          Pelk-Decoder-0.0.78.zip is build 0.0.78). Or use + Empty build to file things you built elsewhere.
        </div>
      )}
    </>
  );
}
