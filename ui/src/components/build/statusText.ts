import type { BuildStatus } from "../../types";

/** The badge text of a build row; a running build shows its live stage when it has one. */
export function statusText(status: BuildStatus, stage: string | null): string {
  if (status === "building") return stage ?? "building";
  if (status === "manual") return "filed";
  return status;
}
