import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { usePageState } from "./usePageState";
import { pageShell, settle } from "../test/pageShell";
import type { FakeShell } from "../test/fakeShell";
import { build, meta } from "../test/records";
import { toastStore } from "../toasts/showToast";

let shell: FakeShell;

/** A page that follows build 0.0.2 of project A, which is selected. */
async function followingBuild() {
  shell = pageShell({
    active_build: () => ({ project: "A", id: "0.0.2" }),
    list_builds: () => [build({ project: "A", id: "0.0.2", status: "building" })],
  });
  const hook = renderHook(() => usePageState());
  await settle();
  return hook;
}

const emit = (event: string, payload: unknown) => act(() => shell.emit(event, payload));
const log = (line: string, project = "A", id = "0.0.2") => shell.emit("build-log", { project, id, line });

describe("build events", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("subscribes to the four build events once", async () => {
    const { rerender } = await followingBuild();
    rerender();
    for (const e of ["build-log", "build-stage", "build-progress", "build-finished"]) expect(shell.listenerCount(e)).toBe(1);
  });

  it("ends the subscriptions when the page goes, also one still being set up", async () => {
    shell = pageShell();
    let release!: (u: () => void) => void;
    const listen = shell.bridge.listen;
    shell.bridge.listen = (event, cb) =>
      event === "build-finished" ? new Promise((r) => (release = (u) => r(u))) : listen(event, cb);
    const unlisten = vi.fn();
    const { unmount } = renderHook(() => usePageState());
    await settle();
    unmount();
    expect(shell.listenerCount("build-log")).toBe(0);
    release(unlisten);
    await settle();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("keeps the larger percentage and ignores progress of other builds", async () => {
    const { result } = await followingBuild();
    const pct = () => result.current.live.liveBuild?.pct;
    emit("build-progress", { project: "A", id: "0.0.2", pct: 30.4 });
    expect(pct()).toBe(30.4);
    emit("build-progress", { project: "A", id: "0.0.2", pct: 12 });
    expect(pct()).toBe(30.4);
    emit("build-progress", { project: "A", id: "0.0.2", pct: null });
    expect(pct()).toBe(30.4);
    emit("build-progress", { project: "A", id: "0.0.3", pct: 80 });
    emit("build-progress", { project: "B", id: "0.0.2", pct: 80 });
    expect(pct()).toBe(30.4);
  });

  it("takes the stage of the live build only", async () => {
    const { result } = await followingBuild();
    emit("build-stage", { project: "A", id: "0.0.2", stage: "npm install" });
    emit("build-stage", { project: "B", id: "0.0.2", stage: "Extracting" });
    emit("build-stage", { project: "A", id: "0.0.1", stage: "Extracting" });
    expect(result.current.live.liveBuild?.stage).toBe("npm install");
  });

  it("shows log lines in batches every 150 ms, those of other builds too", async () => {
    const { result } = await followingBuild();
    act(() => {
      log("one");
      log("two", "B", "9.9.9");
    });
    expect(result.current.live.logLines).toEqual([]);
    act(() => vi.advanceTimersByTime(149));
    expect(result.current.live.logLines).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.live.logLines).toEqual(["one", "two"]);
    act(() => log("three"));
    act(() => vi.advanceTimersByTime(150));
    expect(result.current.live.logLines).toEqual(["one", "two", "three"]);
  });

  it("keeps only the last 4,000 lines", async () => {
    const { result } = await followingBuild();
    act(() => {
      for (let i = 0; i < 4010; i++) log(`line ${i}`);
    });
    act(() => vi.advanceTimersByTime(150));
    act(() => log("last"));
    act(() => vi.advanceTimersByTime(150));
    const lines = result.current.live.logLines;
    expect(lines).toHaveLength(4000);
    expect(lines[0]).toBe("line 11");
    expect(lines[3999]).toBe("last");
  });

  // Between two flushes the page holds no more lines than it can show, yet shows the same.
  it.each([
    ["a flood between two flushes", 0, 20001],
    ["a flood after a shown log", 3000, 9000],
    ["just under twice the limit", 100, 7999],
  ])("shows the newest 4,000 lines after %s", async (_, before, flood) => {
    const { result } = await followingBuild();
    act(() => {
      for (let i = 0; i < before; i++) log(`line ${i}`);
    });
    act(() => vi.advanceTimersByTime(150));
    act(() => {
      for (let i = before; i < before + flood; i++) log(`line ${i}`);
    });
    act(() => vi.advanceTimersByTime(150));
    const all = Array.from({ length: before + flood }, (_, i) => `line ${i}`);
    expect(result.current.live.logLines).toEqual(all.slice(-4000));
  });

  it("ends the build in order: flush, banner, no live build, reloads, toast", async () => {
    const { result } = await followingBuild();
    emit("build-progress", { project: "A", id: "0.0.2", pct: 42 });
    shell.calls.length = 0;
    act(() => {
      log("===== BUILD OK =====");
      shell.emit("build-finished", meta({ project: "A", id: "0.0.2", status: "success", outputs: ["a.exe", "a.msi"] }));
    });
    expect(result.current.live.logLines).toEqual(["===== BUILD OK ====="]);
    expect(result.current.live.banner).toEqual({ project: "A", id: "0.0.2", status: "success", pct: 100 });
    expect(result.current.live.liveBuild).toBeNull();
    expect(shell.commands()).toEqual(["list_projects", "list_builds"]);
    expect(toastStore.list()).toEqual([expect.objectContaining({ msg: "Build 0.0.2 finished: a.exe, a.msi", kind: "info" })]);
    await settle();
    expect(result.current.library.expandedBuilds.has("0.0.2")).toBe(true);
  });

  it.each([
    ["failed", { error: "`npm install` failed (exit code 1)" }, 42, "Build 0.0.2 failed: `npm install` failed (exit code 1)", "error"],
    ["failed", { error: null }, 42, "Build 0.0.2 failed: see log", "error"],
    ["cancelled", {}, 42, "Build 0.0.2 cancelled", "warn"],
  ] as const)("a %s build keeps the live percentage and does not open its row", async (status, over, pct, msg, kind) => {
    const { result } = await followingBuild();
    emit("build-progress", { project: "A", id: "0.0.2", pct });
    emit("build-finished", meta({ project: "A", id: "0.0.2", status, ...over }));
    await settle();
    expect(result.current.live.banner).toMatchObject({ status, pct });
    expect(result.current.library.expandedBuilds.size).toBe(0);
    expect(toastStore.list()).toEqual([expect.objectContaining({ msg, kind })]);
  });

  it("ends the live build whatever build the event names, and reloads builds only of the selected project", async () => {
    const { result } = await followingBuild();
    shell.calls.length = 0;
    emit("build-finished", meta({ project: "B", id: "1.0.0", status: "failed" }));
    expect(result.current.live.liveBuild).toBeNull();
    expect(result.current.live.banner).toMatchObject({ project: "B", id: "1.0.0", pct: 0 });
    expect(shell.commands()).toEqual(["list_projects"]);
  });

  it("clears the banner after 8 s, but not a newer build's banner", async () => {
    const { result } = await followingBuild();
    emit("build-finished", meta({ project: "A", id: "0.0.2", status: "success" }));
    act(() => vi.advanceTimersByTime(7999));
    expect(result.current.live.banner?.id).toBe("0.0.2");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.live.banner).toBeNull();

    emit("build-finished", meta({ project: "A", id: "0.0.3", status: "success" }));
    act(() => vi.advanceTimersByTime(5000));
    emit("build-finished", meta({ project: "A", id: "0.0.4", status: "cancelled" }));
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current.live.banner?.id).toBe("0.0.4");
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current.live.banner).toBeNull();
  });

  it("ticks the clock every second while a build is followed, and stops after it", async () => {
    const { result } = await followingBuild();
    const start = result.current.clock;
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current.clock - start).toBe(3000);
    emit("build-finished", meta({ project: "A", id: "0.0.2", status: "success" }));
    const stopped = result.current.clock;
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current.clock).toBe(stopped);
  });

  it("reads the selection of the moment an event arrives", async () => {
    const { result } = await followingBuild();
    act(() => result.current.library.selectProject("B"));
    await settle();
    shell.calls.length = 0;
    emit("build-finished", meta({ project: "B", id: "0.0.7", status: "success" }));
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([
      ["list_projects", {}],
      ["list_builds", { project: "B" }],
    ]);
  });
});
