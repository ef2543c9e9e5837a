import { describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { usePageState } from "./usePageState";
import { initialProject } from "./startup";
import { pageShell, settle } from "../test/pageShell";
import { project, settingsRecord } from "../test/records";
import { toastStore } from "../toasts/showToast";

const startupCommands = (commands: string[]) => commands.filter((c) => c !== "check_update");

async function start() {
  const hook = renderHook(() => usePageState());
  await settle();
  return hook;
}

describe("start-up", () => {
  it("loads settings, projects and the active build, then selects the project used last", async () => {
    window.localStorage.setItem("pelkb.lastProject", "B");
    const shell = pageShell();
    const { result } = await start();
    expect(startupCommands(shell.commands())).toEqual(["get_settings", "list_projects", "active_build", "list_builds"]);
    expect(shell.calls.find((c) => c.command === "list_builds")?.args).toEqual({ project: "B" });
    expect(result.current.settings?.libraryRoot).toBe("C:\\Pelk Builder");
    expect(result.current.library.projects.map((p) => p.name)).toEqual(["A", "B", "C"]);
    expect(result.current.library.selectedProject).toBe("B");
    expect(result.current.setupInfo).toBeNull();
    expect(toastStore.list()).toEqual([]);
  });

  it("on a first run asks for the set-up info before listing projects, and goes on", async () => {
    const shell = pageShell({ get_settings: () => settingsRecord({ setupDone: false }) });
    const { result } = await start();
    expect(startupCommands(shell.commands()).slice(0, 4)).toEqual(["get_settings", "get_setup_info", "list_projects", "active_build"]);
    expect(result.current.setupInfo).toEqual({ defaultLibrary: "C:\\Pelk Builder", previousLibrary: null });
    expect(result.current.library.projects).toHaveLength(3);
  });

  it("follows a build that already runs and selects its project over the one used last", async () => {
    window.localStorage.setItem("pelkb.lastProject", "A");
    pageShell({ active_build: () => ({ project: "C", id: "0.0.9" }) });
    const before = Date.now();
    const { result } = await start();
    expect(result.current.library.selectedProject).toBe("C");
    expect(result.current.live.liveBuild).toMatchObject({ project: "C", id: "0.0.9", stage: "Building", pct: 0 });
    expect(result.current.live.liveBuild!.startedAt).toBeGreaterThanOrEqual(before);
    expect(window.localStorage.getItem("pelkb.lastProject")).toBe("C");
  });

  it.each([
    ["a stored project that no longer exists", "Gone", [project("A"), project("B")], "A"],
    ["nothing stored", null, [project("A"), project("B")], "A"],
    ["a stored name that differs in case", "b", [project("A"), project("B")], "A"],
    ["an empty library", "A", [], null],
  ])("selects the first project after %s", async (_, stored, projects, selected) => {
    if (stored !== null) window.localStorage.setItem("pelkb.lastProject", stored);
    const shell = pageShell({ list_projects: () => projects });
    const { result } = await start();
    expect(result.current.library.selectedProject).toBe(selected);
    expect(shell.commands().includes("list_builds")).toBe(selected !== null);
  });

  it.each([
    ["get_settings", ["get_settings"], false],
    ["list_projects", ["get_settings", "list_projects"], true],
    ["active_build", ["get_settings", "list_projects", "active_build"], true],
  ])("stops after a failing %s with one error toast", async (failing, sent, settingsLoaded) => {
    const shell = pageShell({
      [failing]: () => {
        throw `${failing} refused`;
      },
    });
    const { result } = await start();
    expect(startupCommands(shell.commands())).toEqual(sent);
    expect(toastStore.list()).toEqual([expect.objectContaining({ msg: `${failing} refused`, kind: "error" })]);
    expect(result.current.settings !== null).toBe(settingsLoaded);
    expect(result.current.library.selectedProject).toBeNull();
  });

  it("stops after a failing get_setup_info", async () => {
    const shell = pageShell({
      get_settings: () => settingsRecord({ setupDone: false }),
      get_setup_info: () => {
        throw "Could not find Documents";
      },
    });
    await start();
    expect(startupCommands(shell.commands())).toEqual(["get_settings", "get_setup_info"]);
    expect(toastStore.list().map((t) => t.msg)).toEqual(["Could not find Documents"]);
  });

  it("runs once, however often the page renders", async () => {
    const shell = pageShell();
    const { rerender } = await start();
    rerender();
    rerender();
    await settle();
    expect(shell.commands().filter((c) => c === "get_settings")).toHaveLength(1);
  });
});

describe("initialProject", () => {
  it.each([
    [["A", "B"], "B", "B"],
    [["A", "B"], "X", "A"],
    [["A", "B"], null, "A"],
    [[], "A", null],
    [[], null, null],
  ])("of %j with last %j is %j", (names, last, expected) => {
    expect(initialProject(names.map((n) => project(n)), last)).toBe(expected);
  });
});
