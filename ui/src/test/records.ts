import type { BuildDetail, BuildMeta, ProjectSummary, Settings } from "../types";

// Small builders for the core's records.

export function settingsRecord(over: Partial<Settings> = {}): Settings {
  return {
    libraryRoot: "C:\\Pelk Builder",
    reuseCache: true,
    keepWork: false,
    setupDone: true,
    piCountry: "GB",
    piArch: "arm64",
    wslDistro: "Ubuntu-24.04",
    expoMode: "cloud",
    expoToken: "",
    ...over,
  };
}

export function project(name: string, buildCount = 0): ProjectSummary {
  return { name, buildCount, lastTs: buildCount ? 1_741_183_620 : null, startBuild: null };
}

export function meta(over: Partial<BuildMeta> = {}): BuildMeta {
  return {
    id: "0.0.78",
    project: "Pelk Decoder",
    createdTs: 1_741_183_620,
    status: "success",
    zipName: null,
    appName: null,
    appVersion: null,
    durationSecs: null,
    note: "",
    outputs: [],
    error: null,
    ...over,
  };
}

export function build(over: Partial<BuildMeta> = {}): BuildDetail {
  return { meta: meta(over), files: [] };
}
