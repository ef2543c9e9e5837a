import type { BuildMeta, BuildProgressEvent, BuildStageEvent, BuildStatus } from "../types";
import type { ToastKind } from "../toasts/toastStore";

/** The running build as the page follows it. */
export interface LiveBuild {
  project: string;
  id: string;
  stage: string;
  /** The highest percentage reported so far. */
  pct: number;
  /** The page's clock when it began to follow the build. */
  startedAt: number;
}

/** The outcome shown for a short while after a build ends. */
export interface ResultBanner {
  project: string;
  id: string;
  status: BuildStatus;
  pct: number;
}

/** A saved build log opened for reading. */
export interface SavedLogView {
  project: string;
  id: string;
  text: string;
}

export const LOG_LINE_LIMIT = 4000;
export const LOG_FLUSH_MS = 150;
export const BANNER_MS = 8000;

export function followBuild(project: string, id: string, stage: string, now: number): LiveBuild {
  return { project, id, stage, pct: 0, startedAt: now };
}

const isLiveBuild = (live: LiveBuild | null, ev: { project: string; id: string }): live is LiveBuild =>
  live !== null && live.project === ev.project && live.id === ev.id;

/** The live build after a "build-stage" event; another build's stage changes nothing. */
export function withStage(live: LiveBuild | null, ev: BuildStageEvent): LiveBuild | null {
  return isLiveBuild(live, ev) ? { ...live, stage: ev.stage } : live;
}

/** The live build after a "build-progress" event: the shown percentage never goes down. */
export function withProgress(live: LiveBuild | null, ev: BuildProgressEvent): LiveBuild | null {
  if (!isLiveBuild(live, ev) || typeof ev.pct !== "number" || !(ev.pct > live.pct)) return live;
  return { ...live, pct: ev.pct };
}

/** Appends lines and keeps only the newest `limit` of them. */
export function appendLogLines(lines: readonly string[], more: readonly string[], limit = LOG_LINE_LIMIT): string[] {
  const all = lines.concat(more);
  return all.length > limit ? all.slice(all.length - limit) : all;
}

export function bannerFor(meta: BuildMeta, live: LiveBuild | null): ResultBanner {
  const pct = meta.status === "success" ? 100 : (live?.pct ?? 0);
  return { project: meta.project, id: meta.id, status: meta.status, pct };
}

export function finishedToast(meta: BuildMeta): { msg: string; kind: ToastKind } {
  switch (meta.status) {
    case "success":
      return { msg: `Build ${meta.id} finished: ${meta.outputs.join(", ")}`, kind: "info" };
    case "cancelled":
      return { msg: `Build ${meta.id} cancelled`, kind: "warn" };
    default:
      return { msg: `Build ${meta.id} failed: ${meta.error ?? "see log"}`, kind: "error" };
  }
}
