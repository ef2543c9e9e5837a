import type { BuildDetail, BuildMeta, ClipboardContent, DropResult, PiCacheInfo, ProjectSummary, Settings } from "../types";
import { compareBuildNumbers, nextBuildNumber, versionInName } from "./buildNumbers";
import { DEMO_LIBRARY, demoProjects, demoSettings, type DemoProject } from "./demoData";
import { demoEnvironmentCommands } from "./demoEnvironment";
import { demoAndroidCommands } from "./demoAndroidOptions";
import { startDemoBuild, type DemoBuildRun } from "./demoBuild";
import type { EventBus } from "./eventBus";
import { demoBus } from "./demoBus";

type Args = Record<string, unknown>;

const DOWNLOAD_PAGE = "https://example.com/pelk-builder/";

export interface DemoBackend {
  invoke(command: string, args: Args): Promise<unknown>;
}

const nowSecs = () => Math.floor(Date.now() / 1000);
const baseName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

function folderFor(name: string): string {
  if (/\.zip$/i.test(name)) return "source";
  if (/\.(md|html?|pdf|txt|docx?)$/i.test(name)) return "docs";
  return "files";
}

/** A made-up size that stays the same for the same name. */
function sizeFor(name: string): number {
  let h = 0;
  for (const c of name) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  return 2048 + (h % 4_000_000);
}

/**
 * The core in miniature: sample projects and builds kept in memory, the same
 * record shapes as the real answers, events over an in-page bus and a pretend
 * build for a dropped zip.
 */
export function createDemoBackend(bus: EventBus, setupDone: boolean): DemoBackend {
  let settings: Settings = demoSettings(setupDone);
  const projects: DemoProject[] = demoProjects(nowSecs());
  let clipboard: ClipboardContent = { cut: false, files: [] };
  let piCache: PiCacheInfo = { present: true, bytes: 2_469_606_195 };
  let running: { project: string; id: string; run: DemoBuildRun; startedAt: number } | null = null;

  const find = (name: unknown): DemoProject => {
    const p = projects.find((x) => x.name === name);
    if (!p) throw `Project '${String(name)}' not found`;
    return p;
  };
  const findBuild = (p: DemoProject, id: unknown): BuildDetail => {
    const b = p.builds.find((x) => x.meta.id === id);
    if (!b) throw `Build ${String(id)} not found`;
    return b;
  };
  const sortBuilds = (p: DemoProject) => p.builds.sort((a, b) => compareBuildNumbers(b.meta.id, a.meta.id));
  const summary = (p: DemoProject): ProjectSummary => ({
    name: p.name,
    buildCount: p.builds.length,
    lastTs: p.builds.length ? Math.max(...p.builds.map((b) => b.meta.createdTs)) : null,
    startBuild: null,
  });
  const listed = (p: DemoProject): BuildDetail[] =>
    p.builds.map((b) => {
      const files = [...b.files];
      if (p.logs.has(b.meta.id) && !files.some((f) => f.rel === "build.log")) {
        files.push({ rel: "build.log", size: p.logs.get(b.meta.id)!.length });
      }
      files.sort((x, y) => x.rel.toLowerCase().localeCompare(y.rel.toLowerCase()));
      return { meta: { ...b.meta, outputs: [...b.meta.outputs] }, files };
    });
  const cleanName = (raw: unknown): string => {
    const name = String(raw).trim().replace(/[. ]+$/, "");
    if (!name) throw "Name cannot be empty";
    if (name.startsWith(".")) throw "Name cannot start with a dot";
    if (name.length > 80) throw "Name is too long (80 characters max)";
    return name;
  };
  const ensureNotRunning = (project: string) => {
    if (running?.project === project) throw "A build of this project is running. Wait for it to finish or cancel it first.";
  };
  const fileInto = (build: BuildDetail, paths: string[]): string[] =>
    paths.map((path) => {
      const name = baseName(path);
      build.files.push({ rel: `${folderFor(name)}/${name}`, size: sizeFor(name) });
      return name;
    });

  const emptyMeta = (project: string, id: string, status: BuildMeta["status"]): BuildMeta => ({
    id,
    project,
    createdTs: nowSecs(),
    status,
    zipName: null,
    appName: null,
    appVersion: null,
    durationSecs: null,
    note: "",
    outputs: [],
    error: null,
  });

  function startBuild(p: DemoProject, build: BuildDetail) {
    const { id } = build.meta;
    const logLines: string[] = [];
    const off = bus.on("build-log", (e) => {
      const ev = e as { project: string; id: string; line: string };
      if (ev.project === p.name && ev.id === id) logLines.push(ev.line);
    });
    const run = startDemoBuild(bus, p.name, id, (status) => {
      off();
      const meta = build.meta;
      meta.status = status;
      meta.durationSecs = Math.round((Date.now() - (running?.startedAt ?? Date.now())) / 1000);
      if (status === "success") {
        const app = meta.appName ?? p.name;
        const version = meta.appVersion ?? id;
        meta.outputs = [`${app}_${version}_x64-setup.exe`, `${app}_${version}_x64_en-US.msi`];
        meta.outputs.forEach((o) => build.files.push({ rel: `output/${o}`, size: sizeFor(o) }));
      }
      p.logs.set(id, logLines.join("\n"));
      running = null;
      bus.emit("build-finished", { ...meta, outputs: [...meta.outputs] });
    });
    running = { project: p.name, id, run, startedAt: Date.now() };
  }

  function dropFiles(args: Args): DropResult {
    const p = find(args.project);
    const paths = (args.paths as string[]) ?? [];
    if (paths.length === 0) throw "Nothing to file: those items no longer exist";
    const zips = paths.filter((x) => /\.zip$/i.test(x));
    if (zips.length > 0 && running) throw "A build is already running. Wait for it to finish before dropping another zip";

    const existing = p.builds.map((b) => b.meta.id);
    const next = nextBuildNumber(existing);
    const wanted = paths.map((x) => versionInName(baseName(x))).find((v) => v !== null) ?? null;
    let id = next;
    let idNote: string | null = null;
    if (wanted === null) idNote = `No version number found in the file names, so this is build ${next}`;
    else if (existing.includes(wanted)) idNote = `Build ${wanted} already exists, so this was filed as ${next}`;
    else id = wanted;

    const building = zips.length > 0;
    const meta = emptyMeta(p.name, id, building ? "building" : "manual");
    if (building) {
      meta.zipName = baseName(zips[0]);
      meta.appName = p.name;
      meta.appVersion = id;
    }
    const build: BuildDetail = { meta, files: [] };
    fileInto(build, paths);
    p.builds.push(build);
    sortBuilds(p);
    if (building) startBuild(p, build);
    return { meta: { ...meta }, building, extraZips: Math.max(0, zips.length - 1), idNote, needsSetup: null };
  }

  const commands: Record<string, (args: Args) => unknown> = {
    get_settings: () => ({ ...settings }),
    set_settings: (a) => {
      if (running) throw "Wait for the running build to finish before changing settings";
      const next = a.settings as Settings;
      settings = { ...next, libraryRoot: next.libraryRoot.trim() ? next.libraryRoot : DEMO_LIBRARY };
      return { ...settings };
    },
    get_setup_info: () => ({ defaultLibrary: DEMO_LIBRARY, previousLibrary: null }),

    list_projects: () =>
      [...projects].sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase())).map(summary),
    create_project: (a) => {
      const name = cleanName(a.name);
      if (projects.some((p) => p.name.toLowerCase() === name.toLowerCase())) throw `A project called '${name}' already exists`;
      const p: DemoProject = { name, builds: [], logs: new Map() };
      projects.push(p);
      return summary(p);
    },
    rename_project: (a) => {
      const p = find(a.oldName);
      const name = cleanName(a.newName);
      if (name === p.name) throw "That is already the project's name";
      ensureNotRunning(p.name);
      if (projects.some((x) => x !== p && x.name.toLowerCase() === name.toLowerCase()))
        throw `A project called '${name}' already exists`;
      p.name = name;
      p.builds.forEach((b) => (b.meta.project = name));
      return summary(p);
    },
    delete_project: (a) => {
      const p = find(a.name);
      ensureNotRunning(p.name);
      projects.splice(projects.indexOf(p), 1);
      return null;
    },

    list_builds: (a) => listed(find(a.project)),
    delete_build: (a) => {
      const p = find(a.project);
      const b = findBuild(p, a.id);
      if (running?.project === p.name && running.id === a.id) throw "That build is running. Cancel it first.";
      p.builds.splice(p.builds.indexOf(b), 1);
      p.logs.delete(b.meta.id);
      return null;
    },
    create_manual_build: (a) => {
      const p = find(a.project);
      const meta = emptyMeta(p.name, nextBuildNumber(p.builds.map((b) => b.meta.id)), "manual");
      p.builds.push({ meta, files: [] });
      sortBuilds(p);
      return { ...meta };
    },
    read_log: (a) => {
      const p = find(a.project);
      findBuild(p, a.id);
      return p.logs.get(String(a.id)) ?? "";
    },
    set_note: (a) => {
      findBuild(find(a.project), a.id).meta.note = String(a.note).slice(0, 4000);
      return null;
    },

    drop_files: dropFiles,
    add_files: (a) => fileInto(findBuild(find(a.project), a.id), (a.paths as string[]) ?? []),

    active_build: () => (running ? { project: running.project, id: running.id } : null),
    cancel_build: () => {
      running?.run.cancel();
      return null;
    },

    open_path: () => null,
    open_text: () => null,
    open_download_page: () => null,
    copy_path: (a) => {
      const parts = [DEMO_LIBRARY, a.project, a.id, a.rel].filter((x) => typeof x === "string") as string[];
      return parts.join("\\").replace(/\//g, "\\");
    },
    clipboard_copy: (a) => {
      const rels = (a.rels as string[]) ?? [];
      if (rels.length === 0) throw "Nothing selected";
      clipboard = { cut: a.cut === true, files: rels.map((r) => `${DEMO_LIBRARY}\\${a.project}\\${a.id}\\${r.replace(/\//g, "\\")}`) };
      return null;
    },
    clipboard_read: () => ({ cut: clipboard.cut, files: [...clipboard.files] }),

    check_update: () => ({ current: "0.0.23", latest: "0.0.23", available: false, url: DOWNLOAD_PAGE }),

    ...demoEnvironmentCommands(bus, () => settings.wslDistro, () => running !== null),
    pi_cache_info: () => ({ ...piCache }),
    pi_cache_clear: () => {
      if (running) throw "Wait for the running build to finish first";
      piCache = { present: false, bytes: null };
      return null;
    },
    ...demoAndroidCommands(find),
  };

  return {
    async invoke(command, args) {
      const handler = commands[command];
      // Like the shell, answer on a later turn and never synchronously.
      await Promise.resolve();
      return handler ? handler(args ?? {}) : null;
    },
  };
}

let pageBackend: DemoBackend | null = null;

/** Answers a command from the page's demo backend (created on first use). */
export function demoInvoke(command: string, args: Args): Promise<unknown> {
  if (!pageBackend) {
    const setupAsked = typeof window !== "undefined" && window.location.search.includes("setup");
    pageBackend = createDemoBackend(demoBus, !setupAsked);
  }
  return pageBackend.invoke(command, args);
}
