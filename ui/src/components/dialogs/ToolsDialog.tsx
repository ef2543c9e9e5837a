import { useEffect, useRef, useState } from "react";
import type { ToolInfo, ToolUpdateResult } from "../../types";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { DialogButtons, ModalFrame } from "./ModalFrame";
import { closeOnEscape } from "./closeOnEscape";
import { LogBox } from "./LogBox";
import { useLiveLog } from "./useLiveLog";
import { TOOL_STATUS_BADGES, allUpToDate, installedText, updateList } from "./toolRows";

export interface ToolsDialogProps {
  onClose(): void;
}

type Phase = "checking" | "ready" | "updating" | "done";

/** Lists the developer tools with their versions and updates those that are out of date. */
export function ToolsDialog({ onClose }: ToolsDialogProps) {
  const [rows, setRows] = useState<ToolInfo[]>([]);
  const [phase, setPhase] = useState<Phase>("checking");
  const [results, setResults] = useState<ToolUpdateResult[]>([]);
  const [error, setError] = useState("");
  const [lines, clearLines] = useLiveLog("tools-log", 500);
  // Only the newest check may change the rows: an older answer arriving late is dropped.
  const lastCheck = useRef(0);
  const shown = useRef(true);

  const check = async () => {
    const mine = ++lastCheck.current;
    setPhase("checking");
    setError("");
    try {
      const answer = await api.toolsCheck();
      if (mine === lastCheck.current && shown.current) setRows(answer);
    } catch (failure) {
      // The rows of the last successful check stay.
      if (mine === lastCheck.current && shown.current) setError(errorText(failure));
    }
    if (mine === lastCheck.current && shown.current) setPhase("ready");
  };

  const update = async () => {
    setPhase("updating");
    clearLines();
    setResults([]);
    try {
      const answer = await api.toolsUpdate(updateList(rows).map((r) => r.id));
      if (shown.current) setResults(answer);
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    }
    if (!shown.current) return;
    setPhase("done");
    // Look again while the results stay in view; a failure here changes nothing.
    const mine = ++lastCheck.current;
    try {
      const answer = await api.toolsCheck();
      if (mine === lastCheck.current && shown.current) setRows(answer);
    } catch {
      // The rows stay as they were.
    }
  };

  useEffect(() => {
    shown.current = true;
    void check();
    return () => {
      shown.current = false;
    };
  }, []);

  const close = phase === "updating" ? undefined : onClose;
  closeOnEscape(close);

  const pending = updateList(rows);
  const busy = phase === "checking" || phase === "updating";
  const nodeUpdated = results.some((r) => r.id === "node" && r.ok);

  return (
    <ModalFrame
      z={90}
      width={720}
      title="Tools Pelk Builder relies on"
      onBackdrop={close}
      headerEnd={
        <button type="button" className="btn btn-sm" disabled={phase === "updating"} onClick={onClose}>
          Close
        </button>
      }
    >
      <div className="dim">
        These are the programs Pelk Builder uses behind the scenes. Your projects' own packages are never changed, only these
        tools.
      </div>
      {phase === "checking" && <div>Checking what is installed and what is newest...</div>}
      {error !== "" && <div style={{ color: "var(--red)" }}>{error}</div>}
      {rows.length > 0 && (
        <div className="outcard" style={{ display: "grid", gap: 6 }}>
          {rows.map((row, i) => (
            <ToolRow key={`${row.id}-${i}`} row={row} />
          ))}
        </div>
      )}
      {phase === "ready" && pending.length > 0 && (
        <div className="dim">
          Update will run: {pending.map((r) => r.name).join(", ")}. Windows may ask for administrator approval (click Yes) and
          the update needs internet. Updating Node.js can take a minute and Pelk Builder may need restarting afterwards. Nothing
          runs while a build is in progress.
        </div>
      )}
      {phase === "ready" && error === "" && allUpToDate(rows) && (
        <div style={{ color: "var(--green)" }}>Everything is up to date.</div>
      )}
      {(phase === "updating" || phase === "done") && <LogBox lines={lines} height={200} running={phase === "updating"} />}
      {phase === "done" && results.length > 0 && (
        <div style={{ display: "grid", gap: 4 }}>
          {results.map((r, i) => (
            <div key={`${r.id}-${i}`} style={{ color: r.ok ? "var(--green)" : "var(--red)" }}>
              {r.ok ? "✓" : "✗"} {r.name}: {r.message}
            </div>
          ))}
        </div>
      )}
      {phase === "done" && nodeUpdated && (
        <div className="dim">Node.js was updated: restart Pelk Builder so it uses the new one.</div>
      )}
      <DialogButtons>
        <button type="button" className="btn" disabled={busy} onClick={() => void check()}>
          Check again
        </button>
        <button type="button" className="btn btn-primary" disabled={busy || pending.length === 0} onClick={() => void update()}>
          {phase === "updating" ? "Updating..." : "Update everything out of date"}
        </button>
      </DialogButtons>
    </ModalFrame>
  );
}

function ToolRow({ row }: { row: ToolInfo }) {
  const badge = TOOL_STATUS_BADGES[row.status];
  return (
    <div
      data-tip={row.note}
      style={{
        display: "grid",
        gridTemplateColumns: "minmax(0, 1.5fr) minmax(0, 1fr) minmax(0, 1fr) minmax(0, 1.1fr)",
        gap: 8,
        alignItems: "baseline",
      }}
    >
      <span>{row.name}</span>
      <span className="dim">{installedText(row)}</span>
      <span className="dim">{row.latest ? `newest ${row.latest}` : ""}</span>
      <span style={{ fontWeight: 700, color: badge?.colour }}>{badge?.text ?? row.status}</span>
    </div>
  );
}
