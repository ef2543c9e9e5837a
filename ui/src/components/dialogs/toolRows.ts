import type { ToolInfo } from "../../types";

/** The badge of each tool status. */
export const TOOL_STATUS_BADGES: Record<ToolInfo["status"], { text: string; colour: string }> = {
  ok: { text: "Up to date", colour: "var(--green)" },
  update: { text: "Update available", colour: "var(--amber)" },
  missing: { text: "Not found", colour: "var(--red)" },
  info: { text: "Not changed here", colour: "var(--text-dim)" },
  unknown: { text: "Could not check", colour: "var(--text-dim)" },
};

/**
 * The version column: the version found, else why there is none. A tool that was found
 * but did not answer within its limit reads "unknown" with no version; the Linux row
 * says in its note why it has no count (Linux not reached, or busy with another task).
 */
export function installedText(row: ToolInfo): string {
  if (row.installed !== null) return row.installed;
  if (row.status !== "unknown") return "not found";
  return row.id === "apt" ? row.note : "did not answer";
}

/**
 * The rows one press updates, in row order: those with a newer version, and
 * Node.js when it is missing (it can be installed from here; other tools cannot).
 */
export const updateList = (rows: ToolInfo[]): ToolInfo[] =>
  rows.filter((r) => r.status === "update" || (r.id === "node" && r.status === "missing"));

/**
 * Whether "Everything is up to date." is true of the rows: there is at least one, and each
 * is up to date or not changed here. A tool not found or not checked is not up to date.
 */
export const allUpToDate = (rows: ToolInfo[]): boolean =>
  rows.length > 0 && rows.every((r) => r.status === "ok" || r.status === "info");
