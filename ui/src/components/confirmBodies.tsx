import type { BuildDetail, ProjectSummary } from "../types";

const count = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function DeleteProjectBody({ project }: { project: ProjectSummary }) {
  const n = project.buildCount;
  return (
    <>
      <div>
        Are you sure you want to delete <span className="mid">{project.name}</span>?
      </div>
      <div className="dim" style={{ marginTop: 8 }}>
        This permanently removes the project folder{n > 0 ? ` and all ${count(n, "build")} in it` : ""}: zips, installers,
        exes, documents and logs. It cannot be undone.
      </div>
    </>
  );
}

export function DeleteBuildBody({ project, detail }: { project: string; detail: BuildDetail }) {
  const n = detail.files.length;
  return (
    <>
      <div>
        Are you sure you want to delete build <span className="mid">{detail.meta.id}</span> of{" "}
        <span className="mid">{project}</span>?
      </div>
      <div className="dim" style={{ marginTop: 8 }}>
        This permanently removes its whole folder{n > 0 ? `, all ${count(n, "file")} in it` : ""}: the zip, installer and
        exe, documents, log and notes. It cannot be undone.
      </div>
    </>
  );
}
