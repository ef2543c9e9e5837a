import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useLibrary } from "./useLibrary";
import { deferred, installFakeShell } from "../test/fakeShell";
import { settle } from "../test/pageShell";
import { build, project } from "../test/records";
import { breakStorageCalls } from "../test/failingStorage";
import { toastStore } from "../toasts/showToast";
import type { BuildDetail } from "../types";

describe("selecting a project", () => {
  it("resets what belongs to the old one, remembers the new one and loads its builds", async () => {
    const shell = installFakeShell({ list_builds: (a) => [build({ project: String(a.project), id: "1.0.0" })] });
    const { result } = renderHook(() => useLibrary());
    act(() => {
      result.current.selectProject("A");
    });
    await settle();
    act(() => {
      result.current.expandBuild("1.0.0");
      result.current.setSelectedItem({ id: "1.0.0", rel: "output/a.exe" });
      result.current.setSavedLog({ project: "A", id: "1.0.0", text: "log" });
    });

    act(() => result.current.selectProject("B"));
    expect(result.current.selectedProject).toBe("B");
    expect(result.current.builds).toEqual([]);
    expect(result.current.expandedBuilds.size).toBe(0);
    expect(result.current.selectedItem).toBeNull();
    expect(result.current.savedLog).toBeNull();
    expect(window.localStorage.getItem("pelkb.lastProject")).toBe("B");
    await settle();
    expect(result.current.builds.map((b) => b.meta.project)).toEqual(["B"]);
    expect(shell.calls.map((c) => c.args)).toEqual([{ project: "A" }, { project: "B" }]);
  });

  it("changes nothing and reloads nothing when the project is already selected", async () => {
    const shell = installFakeShell({ list_builds: () => [] });
    const { result } = renderHook(() => useLibrary());
    act(() => result.current.selectProject("A"));
    await settle();
    act(() => result.current.expandBuild("1.0.0"));
    act(() => result.current.selectProject("A"));
    await settle();
    expect(shell.calls).toHaveLength(1);
    expect(result.current.expandedBuilds.has("1.0.0")).toBe(true);
  });

  it("to none resets the view, sends nothing and keeps the stored name", async () => {
    const shell = installFakeShell({ list_builds: () => [build()] });
    const { result } = renderHook(() => useLibrary());
    act(() => result.current.selectProject("A"));
    await settle();
    act(() => result.current.selectProject(null));
    expect(result.current.builds).toEqual([]);
    expect(shell.calls).toHaveLength(1);
    expect(window.localStorage.getItem("pelkb.lastProject")).toBe("A");
  });

  it("drops a builds answer that arrives after another project was selected", async () => {
    const slow = deferred<BuildDetail[]>();
    installFakeShell({ list_builds: (a) => (a.project === "A" ? slow.promise : [build({ project: "B" })]) });
    const { result } = renderHook(() => useLibrary());
    act(() => result.current.selectProject("A"));
    act(() => result.current.selectProject("B"));
    await settle();
    slow.resolve([build({ project: "A" })]);
    await settle();
    expect(result.current.builds.map((b) => b.meta.project)).toEqual(["B"]);
  });

  it("works on when local storage fails", async () => {
    breakStorageCalls();
    installFakeShell({ list_builds: () => [] });
    const { result } = renderHook(() => useLibrary());
    act(() => result.current.selectProject("A"));
    await settle();
    expect(result.current.selectedProject).toBe("A");
  });
});

describe("reloading", () => {
  it("shows a failed builds reload as an error toast and keeps the builds", async () => {
    let fail = false;
    installFakeShell({
      list_builds: () => {
        if (fail) throw "Project 'A' not found";
        return [build()];
      },
    });
    const { result } = renderHook(() => useLibrary());
    act(() => result.current.selectProject("A"));
    await settle();
    fail = true;
    await act(() => result.current.reloadBuilds("A"));
    expect(result.current.builds).toHaveLength(1);
    expect(toastStore.list()).toEqual([expect.objectContaining({ msg: "Project 'A' not found", kind: "error" })]);
  });

  it("replaces the projects, or keeps them and shows the error", async () => {
    let answer: unknown = [project("A"), project("B")];
    installFakeShell({
      list_projects: () => {
        if (typeof answer === "string") throw answer;
        return answer;
      },
    });
    const { result } = renderHook(() => useLibrary());
    await act(() => result.current.reloadProjects());
    expect(result.current.projects.map((p) => p.name)).toEqual(["A", "B"]);
    answer = "Cannot create library folder: access denied";
    await act(() => result.current.reloadProjects());
    expect(result.current.projects).toHaveLength(2);
    expect(toastStore.list().map((t) => t.msg)).toEqual(["Cannot create library folder: access denied"]);
  });
});

describe("expanded builds", () => {
  it("adds and removes ids", () => {
    const { result } = renderHook(() => useLibrary());
    act(() => {
      result.current.expandBuild("1");
      result.current.expandBuild("2");
      result.current.expandBuild("1");
      result.current.collapseBuild("2");
      result.current.collapseBuild("9");
    });
    expect([...result.current.expandedBuilds]).toEqual(["1"]);
  });
});
