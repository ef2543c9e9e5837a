import { Fragment } from "react";
import type { ProjectSummary } from "../types";
import { formatDate } from "../format";
import { NewProjectBox } from "./NewProjectBox";

// Each separator is two blanks, a middle dot and two blanks.
const BLANKS = "  ";

/**
 * The parts of a project's line: the count, the last build's date, the running marker.
 * Each part but the last ends with its dot, so a wrapped line never starts with one.
 */
export function projectLineParts(p: ProjectSummary, building: boolean): string[] {
  const parts = [`${p.buildCount} build${p.buildCount === 1 ? "" : "s"}`];
  if (p.lastTs) parts.push(`last ${formatDate(p.lastTs)}`);
  if (building) parts.push("BUILDING");
  return parts.map((part, i) => (i < parts.length - 1 ? `${part}${BLANKS}·` : part));
}

/** The line under a project's name. It may wrap, but only between its parts, so the running marker always shows whole. */
function ProjectLine({ parts }: { parts: string[] }) {
  return (
    <span className="sub">
      {parts.map((part, i) => (
        <Fragment key={i}>
          {i > 0 && BLANKS}
          <span>{part}</span>
        </Fragment>
      ))}
    </span>
  );
}

export interface ProjectsPanelProps {
  projects: ProjectSummary[];
  selected: string | null;
  liveProject: string | null;
  onSelect(name: string): void;
  /** Opens the project menu at a window position, without selecting the project. */
  onMenu(project: ProjectSummary, x: number, y: number): void;
  /** The name typed in the new-project box, or null while it is closed. */
  newName: string | null;
  onNew(): void;
  onNewName(name: string): void;
  onNewCancel(): void;
  onCreate(): void;
}

export function ProjectsPanel(props: ProjectsPanelProps) {
  const { projects, selected, liveProject, onSelect, onMenu, newName } = props;
  return (
    <section className="panel">
      <div className="panel-h">
        <span className="label">Projects</span>
        <button type="button" className="btn btn-sm" onClick={props.onNew}>
          + New
        </button>
      </div>
      <div className="panel-b">
        {newName !== null && (
          <NewProjectBox name={newName} onChange={props.onNewName} onCancel={props.onNewCancel} onCreate={props.onCreate} />
        )}
        {projects.map((p) => (
          <div
            key={p.name}
            role="button"
            tabIndex={0}
            className={p.name === selected ? "proj sel" : "proj"}
            onClick={() => onSelect(p.name)}
            onKeyDown={(e) => {
              if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
              e.preventDefault();
              onSelect(p.name);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              onMenu(p, e.clientX, e.clientY);
            }}
          >
            <span className="proj-text">
              <span className="name">{p.name}</span>
              <ProjectLine parts={projectLineParts(p, p.name === liveProject)} />
            </span>
            <button
              type="button"
              className="proj-opts"
              data-tip="Project options"
              aria-label={`Options for ${p.name}`}
              onClick={(e) => {
                e.stopPropagation();
                const r = e.currentTarget.getBoundingClientRect();
                onMenu(p, r.left, r.bottom + 2);
              }}
            >
              ⋯
            </button>
          </div>
        ))}
        {projects.length === 0 && newName === null && (
          <div className="dim">
            No projects yet. Click + New to add your first one (for example Pelk Decoder), then drop its zip in.
          </div>
        )}
      </div>
    </section>
  );
}
