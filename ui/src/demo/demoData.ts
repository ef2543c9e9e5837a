import type { AndroidOpts, BuildDetail, Settings, ToolInfo } from "../types";

// Sample content for the page outside the shell.

export const DEMO_LIBRARY = "C:\\Pelk Builder";

export function demoSettings(setupDone: boolean): Settings {
  return {
    libraryRoot: DEMO_LIBRARY,
    reuseCache: true,
    keepWork: false,
    setupDone,
    piCountry: "GB",
    piArch: "arm64",
    wslDistro: "Ubuntu-24.04",
    expoMode: "cloud",
    expoToken: "",
  };
}

export const DEFAULT_ANDROID_OPTS: AndroidOpts = {
  buildApk: true,
  buildAab: true,
  submit: false,
  track: "internal",
  releaseStatus: "draft",
  lastSubmittedCode: 0,
};

const DAY = 86400;

export interface DemoProject {
  name: string;
  builds: BuildDetail[];
  logs: Map<string, string>;
}

export function demoProjects(now: number): DemoProject[] {
  const build = (
    project: string,
    id: string,
    daysAgo: number,
    status: BuildDetail["meta"]["status"],
    files: [string, number][],
    extra: Partial<BuildDetail["meta"]> = {},
  ): BuildDetail => ({
    meta: {
      id,
      project,
      createdTs: now - daysAgo * DAY,
      status,
      zipName: null,
      appName: null,
      appVersion: null,
      durationSecs: null,
      note: "",
      outputs: files.filter(([rel]) => rel.startsWith("output/")).map(([rel]) => rel.slice("output/".length)),
      error: null,
      ...extra,
    },
    files: files.map(([rel, size]) => ({ rel, size })),
  });

  const decoder = "Pelk Decoder";
  const pi = "Lintelbox Pi Image";
  return [
    {
      name: decoder,
      builds: [
        build(
          decoder,
          "0.0.77",
          1,
          "success",
          [
            ["build.log", 48211],
            ["docs/Build log.md", 3120],
            ["docs/Build page.html", 9874],
            ["output/Pelk Decoder_0.0.77_x64-setup.exe", 4718592],
            ["output/Pelk Decoder_0.0.77_x64_en-US.msi", 6029312],
            ["source/pelk-decoder-0.0.77.zip", 1835008],
          ],
          { zipName: "pelk-decoder-0.0.77.zip", appName: "Pelk Decoder", appVersion: "0.0.77", durationSecs: 412, note: "Faster start-up." },
        ),
        build(
          decoder,
          "0.0.76",
          3,
          "failed",
          [
            ["build.log", 20480],
            ["source/pelk-decoder-0.0.76.zip", 1822720],
          ],
          {
            zipName: "pelk-decoder-0.0.76.zip",
            appName: "Pelk Decoder",
            appVersion: "0.0.76",
            durationSecs: 95,
            error: "`npm run tauri build` failed (exit code 1)",
          },
        ),
        build(decoder, "0.0.75", 6, "manual", [["files/notes.txt", 812]]),
      ],
      logs: new Map([
        ["0.0.77", "===== npm install =====\nadded 312 packages in 14s\n===== npm run tauri build =====\n    Finished `release` profile\n===== BUILD OK ====="],
        ["0.0.76", "===== npm install =====\nadded 312 packages in 13s\n===== npm run tauri build =====\nerror[E0425]: cannot find value `cfg` in this scope\n===== BUILD FAILED: `npm run tauri build` failed (exit code 1) ====="],
      ]),
    },
    {
      name: pi,
      builds: [
        build(pi, "1.2.0", 9, "success", [["output/lintelbox-1.2.0-arm64.img.xz", 734003200], ["source/lintelbox-1.2.0.zip", 61440]], {
          zipName: "lintelbox-1.2.0.zip",
          durationSecs: 2710,
        }),
      ],
      logs: new Map(),
    },
    { name: "Tally Notes", builds: [], logs: new Map() },
  ];
}

export const DEMO_TOOLS: ToolInfo[] = [
  { id: "node", name: "Node.js (LTS)", installed: "20.11.1", latest: "22.12.0", status: "update", note: "Runs npm and every web build" },
  { id: "npm", name: "npm", installed: "10.9.2", latest: "10.9.2", status: "ok", note: "Installs each project's packages" },
  { id: "rust", name: "Rust (stable)", installed: "1.83.0", latest: "1.83.0", status: "ok", note: "Compiles the Tauri apps" },
  {
    id: "apt",
    name: "Linux packages (Ubuntu-24.04)",
    installed: "out of date",
    latest: "3 update(s)",
    status: "update",
    note: "Used by Raspberry Pi image builds",
  },
  { id: "python", name: "Python", installed: "3.12.4", latest: null, status: "info", note: "Used by Python image makers (for example Lintelbox)" },
  { id: "java", name: "Java", installed: "17.0.9", latest: null, status: "info", note: "Android builds on this PC need JDK 17" },
  { id: "docker", name: "Docker", installed: null, latest: null, status: "missing", note: "Update it from inside Docker Desktop" },
];
