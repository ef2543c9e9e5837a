import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDemoBackend } from "./demoBackend";
import { createEventBus } from "./eventBus";
import { compareBuildNumbers, nextBuildNumber, versionInName } from "./buildNumbers";
import { DEFAULT_ANDROID_OPTS } from "./demoData";
import type {
  AndroidOpts,
  BuildDetail,
  BuildMeta,
  DropResult,
  PiEnvStatus,
  PiInstallResult,
  ProjectSummary,
  Settings,
  ToolInfo,
  ToolUpdateResult,
} from "../types";

function demo(setupDone = true) {
  const bus = createEventBus();
  const events: [string, unknown][] = [];
  for (const e of ["build-log", "build-stage", "build-progress", "build-finished", "tools-log", "pi-setup-log"]) {
    bus.on(e, (p) => events.push([e, p]));
  }
  const backend = createDemoBackend(bus, setupDone);
  const call = <T>(command: string, args: Record<string, unknown> = {}) => backend.invoke(command, args) as Promise<T>;
  return { call, events, of: (name: string) => events.filter(([e]) => e === name).map(([, p]) => p) };
}

describe("demo backend", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([true, false])("answers settings with setupDone %s", async (setupDone) => {
    const { call } = demo(setupDone);
    expect((await call<Settings>("get_settings")).setupDone).toBe(setupDone);
  });

  it("answers commands it does not know with nothing", async () => {
    await expect(demo().call("no_such_command")).resolves.toBeNull();
  });

  it("lists sample projects by name, each with builds highest first", async () => {
    const { call } = demo();
    const projects = await call<ProjectSummary[]>("list_projects");
    const names = projects.map((p) => p.name);
    expect(names).toEqual([...names].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase())));
    for (const p of projects) {
      const builds = await call<BuildDetail[]>("list_builds", { project: p.name });
      expect(builds).toHaveLength(p.buildCount);
      const ids = builds.map((b) => b.meta.id);
      expect(ids).toEqual([...ids].sort(compareBuildNumbers).reverse());
    }
  });

  it("rejects with a plain sentence, as the core does", async () => {
    const { call } = demo();
    await expect(call("list_builds", { project: "Nope" })).rejects.toBe("Project 'Nope' not found");
    await expect(call("create_project", { name: "  ", startBuild: null })).rejects.toBe("Name cannot be empty");
  });

  it("simulates a desktop build for a dropped zip and ends it as success", async () => {
    const { call, of } = demo();
    await call("create_project", { name: "Demo", startBuild: null });
    const drop = await call<DropResult>("drop_files", { project: "Demo", paths: ["demo-0.0.78.zip", "Build log.md", "Build page.html"] });
    expect(drop).toMatchObject({ building: true, extraZips: 0, idNote: null, needsSetup: null, meta: { id: "0.0.78", status: "building" } });
    expect(await call("active_build")).toEqual({ project: "Demo", id: "0.0.78" });

    vi.advanceTimersByTime(250);
    expect(of("build-progress")).toEqual([{ project: "Demo", id: "0.0.78", pct: 1.6 }]);
    vi.advanceTimersByTime(250 * 70);

    const pcts = of("build-progress").map((p) => (p as { pct: number }).pct);
    expect(pcts.slice(0, 3)).toEqual([1.6, 3.2, 4.8]);
    expect(pcts.slice(0, -1).every((p) => p <= 99)).toBe(true);
    expect(pcts.at(-2)).toBe(99);
    expect(pcts.at(-1)).toBe(100);
    expect(of("build-stage").map((s) => (s as { stage: string }).stage)).toContain("npm install");
    expect(of("build-log")).toContainEqual({ project: "Demo", id: "0.0.78", line: "===== BUILD OK =====" });

    const [finished] = of("build-finished") as BuildMeta[];
    expect(finished).toMatchObject({ project: "Demo", id: "0.0.78", status: "success" });
    expect(finished.outputs).toHaveLength(2);
    expect(await call("active_build")).toBeNull();
    const [row] = await call<BuildDetail[]>("list_builds", { project: "Demo" });
    expect(row.meta.status).toBe("success");
    expect(row.files.filter((f) => f.rel.startsWith("output/"))).toHaveLength(2);
    expect(await call("read_log", { project: "Demo", id: "0.0.78" })).toContain("===== BUILD OK =====");
  });

  it("ends the simulated build as cancelled on cancel_build", async () => {
    const { call, of } = demo();
    await call<DropResult>("drop_files", { project: "Tally Notes", paths: ["C:\\Users\\me\\tally-2.0.zip"] });
    vi.advanceTimersByTime(1000);
    await call("cancel_build");
    vi.advanceTimersByTime(5000);
    expect(of("build-finished")).toEqual([expect.objectContaining({ id: "2.0", status: "cancelled" })]);
    expect(of("build-progress")).toHaveLength(4);
  });

  it("refuses a second zip while a build runs, but files a drop without one", async () => {
    const { call } = demo();
    await call("drop_files", { project: "Tally Notes", paths: ["tally-1.0.zip"] });
    await expect(call("drop_files", { project: "Pelk Decoder", paths: ["x-0.0.90.zip"] })).rejects.toBe(
      "A build is already running. Wait for it to finish before dropping another zip",
    );
    const filed = await call<DropResult>("drop_files", { project: "Pelk Decoder", paths: ["notes.md"] });
    expect(filed).toMatchObject({
      building: false,
      meta: { id: "0.0.78", status: "manual" },
      idNote: "No version number found in the file names, so this is build 0.0.78",
    });
  });

  it("files an existing build number under the next one and counts extra zips", async () => {
    const { call } = demo();
    const drop = await call<DropResult>("drop_files", { project: "Pelk Decoder", paths: ["pelk-decoder-0.0.77.zip", "b.zip", "c.zip"] });
    expect(drop).toMatchObject({
      building: true,
      extraZips: 2,
      idNote: "Build 0.0.77 already exists, so this was filed as 0.0.78",
      meta: { id: "0.0.78" },
    });
  });
});

describe("demo environment and Android options", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** Runs a long command to its answer, letting its streamed lines out. */
  async function finish<T>(pending: Promise<T>): Promise<T> {
    await vi.advanceTimersByTimeAsync(10_000);
    return pending;
  }
  const startBuild = (call: ReturnType<typeof demo>["call"]) => call("drop_files", { project: "Tally Notes", paths: ["tally-1.0.zip"] });
  const endBuild = () => vi.advanceTimersByTimeAsync(30_000);

  it("is not ready for Pi images until a set-up went through", async () => {
    const { call, of } = demo();
    const before = await call<PiEnvStatus>("pi_check");
    expect(before).toMatchObject({ distroName: "Ubuntu-24.04", ready: false });
    expect(before.missing.length).toBeGreaterThan(0);

    await startBuild(call);
    await expect(call("pi_install")).rejects.toBe("Wait for the running build to finish first");
    expect(of("pi-setup-log")).toEqual([]);
    await endBuild();
    expect((await call<PiEnvStatus>("pi_check")).ready).toBe(false);

    const result = await finish(call<PiInstallResult>("pi_install"));
    expect(of("pi-setup-log").length).toBeGreaterThan(1);
    expect(result).toEqual({
      ok: true,
      restartNeeded: false,
      message: "Everything is installed. You can build Pi images now.",
      env: { distroName: "Ubuntu-24.04", wsl: true, distro: true, docker: "ok", missingTools: [], missing: [], ready: true },
    });
    expect(await call("pi_check")).toEqual(result.env);
  });

  it("updates tools with a streamed log and one result per id, after which they read up to date", async () => {
    const { call, of } = demo();
    const rows = await call<ToolInfo[]>("tools_check");
    const ids = rows.filter((r) => r.status === "update").map((r) => r.id);
    expect(ids.length).toBeGreaterThan(1);

    await startBuild(call);
    await expect(call("tools_update", { ids })).rejects.toBe("Wait for the running build to finish first");
    await endBuild();

    const results = await finish(call<ToolUpdateResult[]>("tools_update", { ids }));
    expect(results.map((r) => [r.id, r.ok, r.message])).toEqual(ids.map((id) => [id, true, "Updated"]));
    const log = of("tools-log") as string[];
    for (const r of results) {
      expect(log).toContain(`===== ${r.name} =====`);
      expect(log).toContain(`${r.name}: done`);
    }
    const after = await call<ToolInfo[]>("tools_check");
    expect(after.map((r) => r.id)).toEqual(rows.map((r) => r.id));
    expect(after.filter((r) => ids.includes(r.id)).map((r) => r.status)).toEqual(ids.map(() => "ok"));
    expect(after.filter((r) => !ids.includes(r.id))).toEqual(rows.filter((r) => !ids.includes(r.id)));
  });

  it("stores Android options as the core does", async () => {
    const { call } = demo();
    const project = "Pelk Decoder";
    const options = (over: Partial<AndroidOpts>) => ({ ...(DEFAULT_ANDROID_OPTS as AndroidOpts), ...over });
    await expect(call("set_android_options", { project, options: options({ buildApk: false, buildAab: false }) })).rejects.toBe(
      "Switch at least one of APK and AAB on",
    );
    const saved = await call<AndroidOpts>("set_android_options", {
      project,
      options: options({ submit: true, track: "nightly" as AndroidOpts["track"], releaseStatus: "halted", lastSubmittedCode: 999 }),
    });
    expect(saved).toEqual(options({ submit: true, track: "internal", releaseStatus: "halted", lastSubmittedCode: 0 }));
    expect(await call("get_android_options", { project })).toEqual(saved);

    await call("set_android_options", { project, options: options({ releaseStatus: "someday" as AndroidOpts["releaseStatus"] }) });
    expect(await call("get_android_options", { project })).toMatchObject({ releaseStatus: "draft" });
    expect(await call("get_android_options", { project: "Tally Notes" })).toEqual(DEFAULT_ANDROID_OPTS);
    await expect(call("get_android_options", { project: "Nope" })).rejects.toBe("Project 'Nope' not found");
    expect(await call("open_text", { text: "x", name: "y" })).toBeNull();
  });
});

describe("build numbers", () => {
  it.each([
    ["0.0.9", "0.0.10", -1],
    ["1.2", "1.2.0", -1],
    ["2.0.0", "1.9.9", 1],
    ["0.0.1", "0.0.1", 0],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareBuildNumbers(a, b))).toBe(sign);
  });

  it.each([
    [[], "0.0.1"],
    [["0.0.9", "0.0.10", "0.0.2"], "0.0.11"],
  ])("after %j comes %s", (ids, next) => {
    expect(nextBuildNumber(ids)).toBe(next);
  });

  it.each([
    ["Pelk-Decoder-0.0.78.zip", "0.0.78"],
    ["app_1.2.zip", "1.2"],
    ["notes.md", null],
    ["v2.zip", null],
  ])("%s names version %j", (name, version) => {
    expect(versionInName(name)).toBe(version);
  });
});
