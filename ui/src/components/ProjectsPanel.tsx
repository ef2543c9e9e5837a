import type { ProjectSummary } from "../types";
import { formatDate } from "../format";

const SEP = "  ·  ";

function projectLine(p: ProjectSummary, building: boolean): string {
  let line = `${p.buildCount} build${p.buildCount === 1 ? "" : "s"}`;
  if (p.lastTs) line += `${SEP}last ${formatDate(p.lastTs)}`;
  if (building) line += `${SEP}BUILDING`;
  return line;
}

export interface ProjectsPanelProps {
  projects: ProjectSummary[];
  selected: string | null;
  liveProject: string | null;
  onSelect(name: string): void;
}

export function ProjectsPanel({ projects, selected, liveProject, onSelect }: ProjectsPanelProps) {
  return (
    <section className="panel">
      <div className="panel-h">
        <span className="label">Projects</span>
      </div>
      <div className="panel-b">
        {projects.map((p) => (
          <button
            key={p.name}
            type="button"
            className={p.name === selected ? "proj sel" : "proj"}
            onClick={() => onSelect(p.name)}
          >
            <span className="proj-text">
              <span className="name">{p.name}</span>
              <span className="sub">{projectLine(p, p.name === liveProject)}</span>
            </span>
          </button>
        ))}
        {projects.length === 0 && (
          <div className="dim">
            No projects yet. Click + New to add your first one (for example Pelk Decoder), then drop its zip in.
          </div>
        )}
      </div>
    </section>
  );
}
