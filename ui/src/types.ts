// Records exchanged with the core, as it sends them (lowerCamelCase keys).

export interface Settings {
  libraryRoot: string;
  reuseCache: boolean;
  keepWork: boolean;
  setupDone: boolean;
  piCountry: string;
  piArch: string;
  wslDistro: string;
  expoMode: string;
  expoToken: string;
}

export interface SetupInfo {
  defaultLibrary: string;
  previousLibrary: string | null;
}

export interface ClipboardContent {
  cut: boolean;
  files: string[];
}

export interface ProjectSummary {
  name: string;
  buildCount: number;
  lastTs: number | null;
  startBuild: string | null;
}

export type BuildStatus = "building" | "success" | "failed" | "cancelled" | "manual" | "interrupted";

export interface BuildMeta {
  id: string;
  project: string;
  createdTs: number;
  status: BuildStatus;
  zipName: string | null;
  appName: string | null;
  appVersion: string | null;
  durationSecs: number | null;
  note: string;
  outputs: string[];
  error: string | null;
}

export interface FileEntry {
  rel: string;
  size: number;
}

export interface BuildDetail {
  meta: BuildMeta;
  files: FileEntry[];
}

export interface PiEnvStatus {
  distroName: string;
  wsl: boolean;
  distro: boolean;
  docker: "ok" | "down" | "none" | "unknown";
  missingTools: string[];
  missing: string[];
  ready: boolean;
  /** WSL is there but did not answer (sent only then): nothing is known to be missing, and nothing is offered. */
  unreachable?: boolean;
  /** The check had to wait for another of Pelk Builder's own tasks in Linux (sent only then): nothing is known yet. */
  busy?: boolean;
}

export interface DropResult {
  meta: BuildMeta;
  building: boolean;
  extraZips: number;
  idNote: string | null;
  needsSetup: PiEnvStatus | null;
}

export interface ActiveBuild {
  project: string;
  id: string;
}

export interface PiInstallResult {
  ok: boolean;
  restartNeeded: boolean;
  message: string;
  env: PiEnvStatus;
}

export interface PiCacheInfo {
  present: boolean;
  bytes: number | null;
  /** Linux did not answer (sent only then): nothing is known of the cache. */
  unreachable?: boolean;
  /** Another of Pelk Builder's own tasks in Linux was still running (sent only then): nothing is known yet. */
  busy?: boolean;
}

export interface ToolInfo {
  id: string;
  name: string;
  installed: string | null;
  latest: string | null;
  status: "ok" | "update" | "missing" | "unknown" | "info";
  note: string;
}

export interface ToolUpdateResult {
  id: string;
  name: string;
  ok: boolean;
  message: string;
}

export interface UpdateInfo {
  current: string;
  latest: string | null;
  available: boolean;
  url: string;
}

export interface AndroidOpts {
  buildApk: boolean;
  buildAab: boolean;
  submit: boolean;
  track: "internal" | "alpha" | "beta" | "production";
  releaseStatus: "draft" | "completed" | "halted" | "inProgress";
  lastSubmittedCode: number;
}

/** Payloads of the build events. */
export interface BuildLogEvent {
  project: string;
  id: string;
  line: string;
}

export interface BuildStageEvent {
  project: string;
  id: string;
  stage: string;
}

export interface BuildProgressEvent {
  project: string;
  id: string;
  pct: number | null;
}
