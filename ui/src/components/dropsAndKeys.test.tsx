import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { buildRow, byTip, projectRow, renderMain, settle, throwing, toasts } from "../test/renderMain";
import { build, meta } from "../test/records";
import { MainView } from "./MainView";
import type { PiSetupSlot } from "./dialogSlots";
import type { DropResult, PiEnvStatus } from "../types";

const BUILDS = [build({ project: "A", id: "0.0.2" }), build({ project: "A", id: "0.0.1" })];
const started = (over: Partial<DropResult> = {}): DropResult => ({
  meta: meta({ project: "A", id: "0.0.3", status: "building" }),
  building: true,
  extraZips: 0,
  idNote: null,
  needsSetup: null,
  ...over,
});

/** Puts `selector`'s element under every point, as the web view's hit test would. */
function pointAt(selector: string | null) {
  const spy = vi.fn(() => (selector ? document.querySelector(selector) : null));
  document.elementFromPoint = spy;
  return spy;
}

afterEach(() => {
  Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 1 });
});

describe("files dragged over the window", () => {
  it.each([
    ["the drop zone", ".dropzone", ".dropzone", "dropzone hot"],
    ["a build row's button", '[data-drop="build:0.0.1"] .btn', '[data-drop="build:0.0.1"]', "build hot"],
    ["the log", ".log", null, null],
  ])("highlight %s, and stop on leave", async (_, under, hotSel, cls) => {
    const { shell } = await renderMain({ list_builds: () => BUILDS });
    pointAt(under);
    act(() => shell.emit("window:drag-drop", { type: "enter", paths: ["C:\\a.zip"], position: { x: 10, y: 10 } }));
    if (hotSel) expect(document.querySelector(hotSel)!.className).toBe(cls);
    expect(document.querySelectorAll(".hot")).toHaveLength(hotSel ? 1 : 0);
    act(() => shell.emit("window:drag-drop", { type: "leave" }));
    expect(document.querySelectorAll(".hot")).toHaveLength(0);
  });

  it("follow the pointer on over, in page pixels at the device pixel ratio", async () => {
    Object.defineProperty(window, "devicePixelRatio", { configurable: true, value: 2 });
    const { shell } = await renderMain({ list_builds: () => BUILDS });
    const spy = pointAt('[data-drop="build:0.0.2"]');
    act(() => shell.emit("window:drag-drop", { type: "over", position: { x: 600, y: 300 } }));
    expect(spy).toHaveBeenLastCalledWith(300, 150);
    expect(buildRow("0.0.2").className).toBe("build hot");
    pointAt(".dropzone");
    act(() => shell.emit("window:drag-drop", { type: "over", position: { x: 10, y: 10 } }));
    expect(buildRow("0.0.2").className).toBe("build");
    expect(document.querySelector(".dropzone")!.className).toBe("dropzone hot");
  });
});

describe("a drop", () => {
  it("on a build row adds to that build, also while a build runs", async () => {
    const { shell } = await renderMain({
      list_builds: () => BUILDS,
      active_build: () => ({ project: "B", id: "0.0.9" }),
      add_files: () => ["notes.md", "shot.png"],
    });
    fireEvent.click(projectRow("A"));
    await settle();
    pointAt('[data-drop="build:0.0.1"] .build-id');
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\notes.md", "C:\\shot.png"], position: { x: 5, y: 5 } }));
    await settle();
    expect(document.querySelectorAll(".hot")).toHaveLength(0);
    expect(shell.calls.find((c) => c.command === "add_files")!.args).toEqual({
      project: "A",
      id: "0.0.1",
      paths: ["C:\\notes.md", "C:\\shot.png"],
      moveFromLibrary: false,
    });
    expect(buildRow("0.0.1").querySelector(".build-body")).not.toBeNull();
    expect(toasts()).toEqual([["info", "Filed 2 items under build 0.0.1"]]);
    expect(shell.commands().at(-1)).toBe("list_builds");
  });

  it.each([
    ["the drop zone", ".dropzone"],
    ["the Projects panel", ".proj"],
    ["the log", ".log"],
    ["nothing", null],
  ])("on %s starts a new build and follows it live", async (_, under) => {
    const { shell } = await renderMain({ list_builds: () => BUILDS, drop_files: () => started({ extraZips: 1 }) });
    pointAt(under);
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\a-0.0.3.zip", "C:\\b.zip"], position: { x: 1, y: 1 } }));
    await settle();
    expect(shell.calls.find((c) => c.command === "drop_files")!.args).toEqual({ project: "A", paths: ["C:\\a-0.0.3.zip", "C:\\b.zip"] });
    const zone = document.querySelector(".dropzone") as HTMLElement;
    expect(zone.className).toBe("dropzone busy stuck");
    expect(within(zone).getByText("Starting...")).toBeTruthy();
    expect(screen.getByText("live · 0.0.3")).toBeTruthy();
    expect(toasts()).toEqual([["warn", "Build 0.0.3 started. 1 other zip was filed but not built"]]);
    expect(shell.commands().slice(-2)).toEqual(["list_builds", "list_projects"]);
  });

  it("that starts a build clears the old log, the saved log and the result banner", async () => {
    const { shell } = await renderMain({
      list_builds: () => [{ ...BUILDS[0], files: [{ rel: "build.log", size: 1 }] }],
      active_build: () => ({ project: "A", id: "0.0.2" }),
      read_log: () => "saved",
      drop_files: () => started(),
    });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      act(() => shell.emit("build-log", { project: "A", id: "0.0.2", line: "old line" }));
      await act(async () => vi.advanceTimersByTime(150));
      act(() => shell.emit("build-finished", meta({ project: "A", id: "0.0.2", status: "failed", error: "boom" })));
      await settle();
      expect(screen.getByText("failed", { selector: ".dropzone .status" })).toBeTruthy();
      act(() => shell.emit("build-log", { project: "A", id: "0.0.2", line: "buffered, never shown" }));
      pointAt(".dropzone");
      act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\a.zip"], position: { x: 1, y: 1 } }));
      await settle();
      await act(async () => vi.advanceTimersByTime(300));
      expect(document.querySelector(".dropzone .status")).toBeNull();
      expect(document.querySelector(".log")!.textContent).toBe(
        "Build output appears here. Use View log on any build to read its saved log.",
      );
    } finally {
      vi.useRealTimers();
    }
  });

  it("with no project selected only warns", async () => {
    const { shell } = await renderMain({ list_projects: () => [] });
    const before = shell.calls.length;
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\a.zip"], position: { x: 1, y: 1 } }));
    await settle();
    expect(shell.calls).toHaveLength(before);
    expect(toasts()).toEqual([["warn", "Select or create a project first"]]);
  });

  it("uses the project selected at the moment of the drop", async () => {
    const { shell } = await renderMain({ drop_files: () => started({ building: false }) });
    fireEvent.click(projectRow("C"));
    await settle();
    pointAt(null);
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\x.md"], position: { x: 1, y: 1 } }));
    await settle();
    expect(shell.calls.find((c) => c.command === "drop_files")!.args).toEqual({ project: "C", paths: ["C:\\x.md"] });
    expect(toasts()).toEqual([["info", "Filed as build 0.0.3. No zip in the drop, so nothing to build"]]);
  });

  it("of a pi-gen zip on a PC that is not ready opens the set-up, whose Build now drops again", async () => {
    const env: PiEnvStatus = { distroName: "Ubuntu-24.04", wsl: false, distro: false, docker: "unknown", missingTools: [], missing: ["WSL is not installed."], ready: false, unreachable: false };
    let ready = false;
    const piSetup = vi.fn((p: PiSetupSlot) => <div data-testid="pi">{String(p.fromDrop)}</div>);
    const { shell } = await renderMain({ drop_files: () => (ready ? started() : started({ needsSetup: env })) }, { piSetup });
    pointAt(".dropzone");
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\corvane.zip"], position: { x: 1, y: 1 } }));
    await settle();
    expect(screen.getByTestId("pi").textContent).toBe("true");
    expect(piSetup.mock.calls.at(-1)![0].env).toEqual(env);
    expect(toasts()).toEqual([]);
    ready = true;
    act(() => piSetup.mock.calls.at(-1)![0].onBuildNow());
    await settle();
    expect(screen.queryByTestId("pi")).toBeNull();
    expect(shell.calls.filter((c) => c.command === "drop_files").map((c) => c.args)).toEqual([
      { project: "A", paths: ["C:\\corvane.zip"] },
      { project: "A", paths: ["C:\\corvane.zip"] },
    ]);
    expect(toasts()).toEqual([["info", "Build 0.0.3 started"]]);
  });

  it("is refused while another build runs: the core's sentence is shown", async () => {
    const { shell } = await renderMain({ drop_files: throwing("A build is already running. Wait for it to finish before dropping another zip") });
    pointAt(".dropzone");
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\a.zip"], position: { x: 1, y: 1 } }));
    await settle();
    expect(toasts()).toEqual([["error", "A build is already running. Wait for it to finish before dropping another zip"]]);
    expect(document.querySelector(".dropzone")!.className).toBe("dropzone");
  });

  it("ends its subscription when the view goes", async () => {
    const { shell, view } = await renderMain();
    expect(shell.listenerCount("window:drag-drop")).toBe(1);
    view.unmount();
    expect(shell.listenerCount("window:drag-drop")).toBe(0);
  });
});

describe("outside the shell", () => {
  it("does not listen for drops; a click on the drop zone pretends a drop of a zip, md and html", async () => {
    render(<MainView />);
    await settle();
    const zone = document.querySelector(".dropzone") as HTMLElement;
    expect(within(zone).getByText("Demo: click here to simulate dropping a zip, md and html.").className).toBe("mid");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      fireEvent.click(zone);
      await settle();
      expect(toasts().at(-1)![1]).toMatch(/^Build [\d.]+ started/);
      expect(document.querySelector(".dropzone")!.className).toBe("dropzone busy stuck");
      // A second click while the pretend build runs does nothing.
      fireEvent.click(document.querySelector(".dropzone")!);
      await settle();
      expect(toasts()).toHaveLength(1);
      fireEvent.click(screen.getByText("Cancel build"));
      await settle();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("shortcut keys", () => {
  const HANDLERS = {
    list_builds: () => [{ ...BUILDS[0], files: [{ rel: "output/a.exe", size: 1 }] }, BUILDS[1]],
    clipboard_copy: () => null,
    clipboard_read: () => ({ cut: false, files: ["D:\\x.md"] }),
    add_files: () => ["x.md"],
  };
  const selectFile = () => {
    fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
    fireEvent.click(byTip("output/a.exe", buildRow("0.0.2")));
  };

  it.each([
    ["x", true],
    ["c", false],
  ])("Ctrl+%s copies the selected file, cut %s", async (key, cut) => {
    const { shell } = await renderMain(HANDLERS);
    selectFile();
    const e = fireEvent.keyDown(window, { key, ctrlKey: true });
    await settle();
    expect(e).toBe(false);
    expect(shell.calls.at(-1)).toEqual({ command: "clipboard_copy", args: { project: "A", id: "0.0.2", rels: ["output/a.exe"], cut } });
  });

  it("Ctrl+V pastes into the first build when nothing is selected", async () => {
    const { shell } = await renderMain(HANDLERS);
    fireEvent.keyDown(window, { key: "v", ctrlKey: true });
    await settle();
    expect(shell.calls.find((c) => c.command === "add_files")!.args).toMatchObject({ id: "0.0.2" });
  });

  it("Ctrl+V in a project without builds files the clipboard as a new build", async () => {
    const { shell } = await renderMain({ ...HANDLERS, list_builds: () => [], drop_files: () => started() });
    fireEvent.keyDown(window, { key: "v", ctrlKey: true });
    await settle();
    expect(shell.calls.find((c) => c.command === "drop_files")!.args).toEqual({ project: "A", paths: ["D:\\x.md"] });
  });

  it("leave a build's notes and the new-project box alone", async () => {
    const { shell } = await renderMain(HANDLERS);
    selectFile();
    const before = shell.calls.length;
    const note = within(buildRow("0.0.2")).getByPlaceholderText("What changed in this build, what to test...");
    expect(fireEvent.keyDown(note, { key: "c", ctrlKey: true })).toBe(true);
    fireEvent.click(screen.getByText("+ New"));
    fireEvent.keyDown(screen.getByPlaceholderText("Project name (e.g. Pelk Decoder)"), { key: "v", ctrlKey: true });
    await settle();
    expect(shell.calls).toHaveLength(before);
  });

  it("do nothing to the builds behind an open dialog", async () => {
    const { shell } = await renderMain(HANDLERS);
    selectFile();
    fireEvent.click(within(buildRow("0.0.1")).getByLabelText("Delete build 0.0.1"));
    const before = shell.calls.length;
    expect(fireEvent.keyDown(window, { key: "v", ctrlKey: true })).toBe(true);
    fireEvent.keyDown(window, { key: "x", ctrlKey: true });
    await settle();
    expect(shell.calls).toHaveLength(before);
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.keyDown(window, { key: "x", ctrlKey: true });
    await settle();
    expect(shell.commands().at(-1)).toBe("clipboard_copy");
  });

  it("act on the selection of the moment", async () => {
    const { shell } = await renderMain(HANDLERS);
    fireEvent.click(buildRow("0.0.1").querySelector(".build-h")!);
    fireEvent.keyDown(window, { key: "v", metaKey: true });
    await settle();
    expect(shell.calls.find((c) => c.command === "add_files")!.args).toMatchObject({ id: "0.0.1" });
  });
});
