import type { MouseEvent } from "react";
import type { BuildDetail } from "../../types";
import { formatDate, formatDuration, formatSize } from "../../format";
import { ProgressBar } from "./ProgressBar";
import { TrashIcon } from "./TrashIcon";
import { NoteField } from "./NoteField";
import { groupFiles, isOutput, shownName } from "./fileGroups";
import { BuildSummary } from "./BuildSummary";
import { statusText } from "./statusText";

export interface BuildRowProps {
  detail: BuildDetail;
  expanded: boolean;
  hot: boolean;
  selected: boolean;
  selectedRel: string | null;
  stage: string | null;
  pct: number | null;
  onToggle(): void;
  onBuildMenu(e: MouseEvent): void;
  onFileMenu(e: MouseEvent, rel: string): void;
  onShow(rel: string): void;
  onOpen(rel: string): void;
  onSelectFile(rel: string): void;
  onFolder(): void;
  onDelete(): void;
  onLog(): void;
  onNote(text: string): void;
}

// Presses on the header's buttons stay with them: the row neither toggles nor opens its menu.
const keep = (e: MouseEvent) => e.stopPropagation();

/** One build of the selected project: a header that toggles the body with its files and notes. */
export function BuildRow(props: BuildRowProps) {
  const { detail, expanded, hot, selected, selectedRel, stage, pct } = props;
  const { meta, files } = detail;
  const building = meta.status === "building";
  const appLine = [meta.appName, meta.appVersion].filter((x): x is string => !!x).join(" ");

  let cls = "build";
  if (hot) cls += " hot";
  if (selected && selectedRel === null) cls += " sel";

  return (
    <div className={cls} data-drop={`build:${meta.id}`}>
      <div className="build-h" onClick={props.onToggle} onContextMenu={props.onBuildMenu}>
        <span className="dim" style={{ width: 10, flex: "none" }}>
          {expanded ? "▼" : "▶"}
        </span>
        <span className="build-id">{meta.id}</span>
        <span className={`status ${meta.status}`}>{statusText(meta.status, stage)}</span>
        <BuildSummary
          appLine={appLine}
          zipName={meta.zipName}
          outputs={files.filter((f) => isOutput(f.rel)).map((f) => f.rel)}
          onShow={props.onShow}
          onFileMenu={props.onFileMenu}
          onListOutputs={() => {
            // Opening the row lists every file; an open row lists them already.
            if (!expanded) props.onToggle();
          }}
        />
        {/* Date and duration: side by side, or one above the other when the text above needs the room. */}
        <span className="build-when">
          <span className="dim">{formatDate(meta.createdTs)}</span>
          <span className="dim" style={{ minWidth: 52, textAlign: "right" }}>
            {formatDuration(meta.durationSecs)}
          </span>
        </span>
        <button
          type="button"
          className="btn btn-sm"
          onClick={(e) => {
            keep(e);
            props.onFolder();
          }}
          onContextMenu={keep}
        >
          Folder
        </button>
        <button
          type="button"
          className="btn btn-sm btn-trash"
          aria-label={`Delete build ${meta.id}`}
          data-tip={building ? "Cancel the build before deleting it" : `Delete build ${meta.id}`}
          disabled={building}
          onClick={(e) => {
            keep(e);
            props.onDelete();
          }}
          onContextMenu={keep}
        >
          <TrashIcon />
        </button>
      </div>
      {building && pct !== null && (
        <div style={{ padding: "0 10px 7px" }}>
          <ProgressBar pct={pct} slim />
        </div>
      )}
      {expanded && <BuildBody {...props} />}
    </div>
  );
}

function BuildBody(props: BuildRowProps) {
  const { detail, selectedRel } = props;
  const { meta, files } = detail;
  return (
    <div className="build-body">
      {meta.error && (
        <div>
          <span style={{ color: "var(--red)" }}>{meta.error}</span>{" "}
          <button type="button" className="btn btn-sm" onClick={props.onLog}>
            View log
          </button>
        </div>
      )}
      {groupFiles(files).map((g) => (
        <div key={g.key}>
          <div className="group-h">
            {g.title} <span className="dim">({g.files.length})</span>
          </div>
          {g.files.map((f) => (
            <div
              key={f.rel}
              className={f.rel === selectedRel ? "file sel" : "file"}
              onClick={() => props.onSelectFile(f.rel)}
              onDoubleClick={() => props.onOpen(f.rel)}
              onContextMenu={(e) => props.onFileMenu(e, f.rel)}
            >
              <span className="fname" data-tip={f.rel}>
                {shownName(f.rel)}
              </span>
              <span className="dim">{formatSize(f.size)}</span>
              <span className="actions" onDoubleClick={keep}>
                {f.rel === "build.log" && (
                  <button type="button" className="btn btn-sm" onClick={props.onLog}>
                    View
                  </button>
                )}
                <button type="button" className="btn btn-sm" onClick={() => props.onShow(f.rel)}>
                  Show
                </button>
                <button type="button" className="btn btn-sm" onClick={() => props.onOpen(f.rel)}>
                  Open
                </button>
              </span>
            </div>
          ))}
        </div>
      ))}
      {files.length === 0 && <div className="dim">Nothing filed here yet. Drop files onto this row.</div>}
      <div className="group-h">Notes</div>
      <NoteField note={meta.note} onNote={props.onNote} />
      <div className="dim" style={{ marginTop: 6 }}>
        Drop files onto this build to file them here. Right-click any file to cut, copy or copy its path.
      </div>
    </div>
  );
}
