import { describe, expect, it } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { App } from "./App";
import { pageShell, settle } from "./test/pageShell";
import { projectRow, throwing, toasts } from "./test/renderMain";
import { AndroidSetupGuide } from "./android/androidSetupGuide";
import type { AndroidOpts, PiEnvStatus, ToolInfo } from "./types";

type Handler = (args: Record<string, unknown>) => unknown;

const NOT_READY: PiEnvStatus = {
  distroName: "Ubuntu-24.04",
  wsl: false,
  distro: false,
  docker: "unknown",
  missingTools: [],
  missing: ["Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support", "Docker (builds the image) with Pi emulation"],
  ready: false,
  unreachable: false,
};
const TOOLS: ToolInfo[] = [{ id: "node", name: "Node.js (LTS)", installed: "20.11.1", latest: "22.12.0", status: "update", note: "Runs npm and every web build" }];

async function renderApp(handlers: Record<string, Handler> = {}) {
  const shell = pageShell({ pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }), ...handlers });
  render(<App />);
  await settle();
  return shell;
}

const openSettings = () => fireEvent.click(screen.getByText("Settings", { selector: ".topbar .btn" }));

describe("the page's dialogs", () => {
  it("opens the set-up dialog with the missing list when a pi-gen zip needs it", async () => {
    const shell = await renderApp({
      drop_files: () => ({ meta: null, building: false, extraZips: 0, idNote: null, needsSetup: NOT_READY }),
    });
    document.elementFromPoint = () => document.querySelector(".dropzone");
    act(() => shell.emit("window:drag-drop", { type: "drop", paths: ["C:\\corvane.zip"], position: { x: 1, y: 1 } }));
    await settle();
    expect(screen.getByText("Raspberry Pi image: set up this PC")).toBeTruthy();
    expect(screen.getByText("This zip builds a Raspberry Pi image, but", { exact: false })).toBeTruthy();
    for (const sentence of NOT_READY.missing) expect(screen.getByText(sentence)).toBeTruthy();
    expect(toasts()).toEqual([]);
  });

  it("shows the tools dialog over Settings; Escape closes only the tools dialog", async () => {
    await renderApp({ tools_check: () => TOOLS });
    openSettings();
    fireEvent.change(screen.getByDisplayValue("Ubuntu-24.04"), { target: { value: "Debian" } });
    fireEvent.click(screen.getByText("Check for updates"));
    await settle();
    expect(screen.getByText("Tools Pelk Builder relies on")).toBeTruthy();
    expect(screen.getByText("Update available")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText("Tools Pelk Builder relies on")).toBeNull();
    expect(screen.getByDisplayValue("Debian")).toBeTruthy();
  });

  it("saves a project's Android options and reads them again on the next opening", async () => {
    let stored: AndroidOpts = { buildApk: true, buildAab: true, submit: false, track: "internal", releaseStatus: "draft", lastSubmittedCode: 0 };
    const shell = await renderApp({
      get_android_options: () => stored,
      set_android_options: (a) => (stored = a.options as AndroidOpts),
    });
    const openOptions = async () => {
      fireEvent.contextMenu(projectRow("B"));
      fireEvent.click(screen.getByText("Android options (APK, AAB, Google Play)..."));
      await settle();
    };
    await openOptions();
    fireEvent.click(screen.getByText("Send the AAB to Google Play after it builds"));
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(screen.queryByText("Android options: B")).toBeNull();
    expect(toasts()).toEqual([["info", "Android options saved"]]);
    await openOptions();
    expect((screen.getByText("Send the AAB to Google Play after it builds").closest("label")!.querySelector("input") as HTMLInputElement).checked).toBe(true);
    expect(shell.calls.filter((c) => c.command === "get_android_options").map((c) => c.args)).toEqual([{ project: "B" }, { project: "B" }]);
  });

  it("opens the guide and shows nothing when that fails", async () => {
    const shell = await renderApp({ open_text: throwing("Could not start Notepad") });
    openSettings();
    fireEvent.click(screen.getByText("First-time set-up guide (.txt)"));
    await settle();
    expect(shell.calls.at(-1)).toEqual({
      command: "open_text",
      args: { text: AndroidSetupGuide, name: "Pelk-Builder-Android-first-time-setup" },
    });
    expect(toasts()).toEqual([]);
  });
});
