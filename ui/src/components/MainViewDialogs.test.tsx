import { describe, expect, it, vi } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { byTip, projectRow, renderMain, settle, throwing, toasts } from "../test/renderMain";
import { project, settingsRecord } from "../test/records";
import type { AndroidOptionsSlot, MainViewDialogs, PiSetupSlot } from "./dialogSlots";
import type { PiEnvStatus, Settings } from "../types";

const ENV: PiEnvStatus = {
  distroName: "Ubuntu-24.04",
  wsl: true,
  distro: true,
  docker: "down",
  missingTools: ["kpartx"],
  missing: ["Docker is not running."],
  ready: false,
  unreachable: false,
};

describe("Settings dialog in the main view", () => {
  const open = () => fireEvent.click(screen.getByText("Settings", { selector: ".topbar .btn" }));

  it("saves: takes the answer, closes, selects no project, reloads the list, then says so", async () => {
    const { shell } = await renderMain({
      set_settings: (a) => ({ ...(a.settings as Settings), libraryRoot: "C:\\Pelk Builder" }),
      pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }),
    });
    open();
    fireEvent.change(screen.getByDisplayValue("C:\\Pelk Builder"), { target: { value: "" } });
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(shell.calls.find((c) => c.command === "set_settings")!.args).toEqual({ settings: settingsRecord({ libraryRoot: "" }) });
    expect(document.querySelector(".scrim")).toBeNull();
    expect(document.querySelector(".proj.sel")).toBeNull();
    expect(screen.getByText("Select a project on the left, or create one.")).toBeTruthy();
    expect(shell.commands().slice(-1)).toEqual(["list_projects"]);
    expect(toasts()).toEqual([["info", "Settings saved"]]);
  });

  it("says Settings saved also after a failed reload, whose error comes first", async () => {
    let calls = 0;
    await renderMain({
      set_settings: (a) => a.settings,
      pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }),
      list_projects: () => {
        if (++calls > 1) throw "Cannot create library folder: denied";
        return [project("A")];
      },
    });
    open();
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(toasts()).toEqual([
      ["error", "Cannot create library folder: denied"],
      ["info", "Settings saved"],
    ]);
  });

  it("stays open with the edits when saving is refused", async () => {
    await renderMain({
      set_settings: throwing("Wait for the running build to finish before changing settings"),
      pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }),
    });
    open();
    fireEvent.change(screen.getByDisplayValue("Ubuntu-24.04"), { target: { value: "Debian" } });
    fireEvent.click(screen.getByText("Save"));
    await settle();
    expect(screen.getByDisplayValue("Debian")).toBeTruthy();
    expect(projectRow("A").className).toBe("proj sel");
    expect(toasts()).toEqual([["error", "Wait for the running build to finish before changing settings"]]);
  });

  it("starts each opening from the page's settings", async () => {
    await renderMain({ pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }) });
    open();
    fireEvent.change(screen.getByDisplayValue("Ubuntu-24.04"), { target: { value: "Edited" } });
    fireEvent.click(screen.getByText("Cancel"));
    open();
    expect(screen.getByDisplayValue("Ubuntu-24.04")).toBeTruthy();
  });

  it("does not open before the settings are loaded", async () => {
    await renderMain({ get_settings: throwing("settings.json is locked") });
    open();
    expect(document.querySelector(".scrim")).toBeNull();
  });

  it("runs the Pi check on the saved settings and hands its answer to the set-up dialog", async () => {
    const piSetup = vi.fn((p: PiSetupSlot) => <div data-testid="pi">{p.fromDrop ? "from drop" : "from settings"}</div>);
    const { shell } = await renderMain({ pi_check: () => ENV, pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }) }, { piSetup });
    open();
    fireEvent.change(screen.getByDisplayValue("Ubuntu-24.04"), { target: { value: "Lost edit" } });
    fireEvent.click(screen.getByText("Check this PC / install what is missing"));
    expect(document.querySelector(".modal")).toBeNull();
    await settle();
    expect(shell.commands()).not.toContain("set_settings");
    expect(screen.getByTestId("pi").textContent).toBe("from settings");
    expect(piSetup.mock.calls.at(-1)![0].env).toEqual(ENV);
    piSetup.mock.calls.at(-1)![0].onClose();
    await settle();
    expect(screen.queryByTestId("pi")).toBeNull();
  });

  it("shows a failed Pi check", async () => {
    await renderMain({ pi_check: throwing("wsl.exe was not found"), pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }) });
    open();
    fireEvent.click(screen.getByText("Check this PC / install what is missing"));
    await settle();
    expect(toasts()).toEqual([["error", "wsl.exe was not found"]]);
  });

  it("hands the guide and the tools dialog to their slots", async () => {
    const dialogs: MainViewDialogs = {
      openAndroidGuide: vi.fn(),
      tools: (close) => (
        <button type="button" onClick={close}>
          close tools
        </button>
      ),
    };
    await renderMain({ pi_cache_info: () => ({ present: false, bytes: null, unreachable: false }) }, dialogs);
    open();
    fireEvent.click(screen.getByText("First-time set-up guide (.txt)"));
    expect(dialogs.openAndroidGuide).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("Check for updates"));
    fireEvent.click(screen.getByText("close tools"));
    expect(screen.queryByText("close tools")).toBeNull();
    expect(screen.getByText("Save")).toBeTruthy();
  });
});

describe("Welcome dialog in the main view", () => {
  const FIRST_RUN = { get_settings: () => settingsRecord({ setupDone: false }) };

  it("shows over the loaded library on the first run, the setup info asked before the projects", async () => {
    const { shell } = await renderMain({ ...FIRST_RUN, get_setup_info: () => ({ defaultLibrary: "D:\\Pelk Builder", previousLibrary: "E:\\Old" }) });
    expect(shell.commands().filter((c) => c !== "check_update").slice(0, 3)).toEqual(["get_settings", "get_setup_info", "list_projects"]);
    expect(screen.getByText("Welcome to Pelk Builder")).toBeTruthy();
    expect(screen.getByDisplayValue("D:\\Pelk Builder")).toBeTruthy();
    expect(screen.getByText("E:\\Old").className).toBe("mid");
    expect(projectRow("A")).toBeTruthy();
  });

  it("saves the chosen folder, closes, and selects the last project of the new library", async () => {
    window.localStorage.setItem("pelkb.lastProject", "New B");
    let libraryRoot = "C:\\Pelk Builder";
    const { shell } = await renderMain({
      ...FIRST_RUN,
      set_settings: (a) => {
        libraryRoot = (a.settings as Settings).libraryRoot;
        return a.settings;
      },
      list_projects: () => (libraryRoot === "C:\\Pelk Builder" ? [project("A"), project("New B")] : [project("New A"), project("New B")]),
    });
    fireEvent.change(screen.getByDisplayValue("C:\\Pelk Builder"), { target: { value: " D:\\Lib " } });
    fireEvent.click(screen.getByText("Use this folder"));
    await settle();
    expect(shell.calls.find((c) => c.command === "set_settings")!.args).toEqual({
      settings: settingsRecord({ setupDone: true, libraryRoot: "D:\\Lib" }),
    });
    expect(screen.queryByText("Welcome to Pelk Builder")).toBeNull();
    expect(projectRow("New B").className).toBe("proj sel");
    expect(screen.getByText("D:\\Lib", { selector: ".chip" })).toBeTruthy();
  });

  it("stays open after a refusal, and the folder can be chosen again", async () => {
    let fail = true;
    await renderMain({
      ...FIRST_RUN,
      set_settings: (a) => {
        if (fail) throw "Cannot use that folder: Access is denied. (os error 5)";
        return a.settings;
      },
    });
    fireEvent.click(screen.getByText("Use this folder"));
    await settle();
    expect(screen.getByText("Welcome to Pelk Builder")).toBeTruthy();
    expect(toasts()).toEqual([["error", "Cannot use that folder: Access is denied. (os error 5)"]]);
    fail = false;
    fireEvent.click(screen.getByText("Use this folder"));
    await settle();
    expect(screen.queryByText("Welcome to Pelk Builder")).toBeNull();
  });

  it("closes before a failed project list, selecting nothing", async () => {
    let calls = 0;
    await renderMain({
      ...FIRST_RUN,
      set_settings: (a) => a.settings,
      list_projects: () => {
        if (++calls > 1) throw "Cannot create library folder: denied";
        return [project("A")];
      },
    });
    fireEvent.click(screen.getByText("Use this folder"));
    await settle();
    expect(screen.queryByText("Welcome to Pelk Builder")).toBeNull();
    expect(document.querySelector(".proj.sel")).toBeNull();
    expect(toasts()).toEqual([["error", "Cannot create library folder: denied"]]);
  });
});

describe("update dialog", () => {
  const NEWER = { check_update: () => ({ current: "0.0.23", latest: "0.0.24", available: true, url: "" }) };

  it("opens from the top bar; Yes closes it and opens the download page", async () => {
    const { shell } = await renderMain({ ...NEWER, open_download_page: throwing("Could not start the browser") });
    fireEvent.click(screen.getByText("⬇ Update available"));
    expect(screen.getByText("Do you want to update to the latest version (0.0.24)?")).toBeTruthy();
    fireEvent.click(screen.getByText("Yes"));
    expect(document.querySelector(".scrim")).toBeNull();
    await settle();
    expect(shell.commands().at(-1)).toBe("open_download_page");
    expect(toasts()).toEqual([["error", "Could not start the browser"]]);
  });

  it("No closes it and sends nothing", async () => {
    const { shell } = await renderMain(NEWER);
    fireEvent.click(screen.getByText("⬇ Update available"));
    fireEvent.click(screen.getByText("No"));
    expect(document.querySelector(".scrim")).toBeNull();
    expect(shell.commands()).not.toContain("open_download_page");
  });
});

describe("Android options slot", () => {
  it("opens from the project menu with whether a token is set, and reports its outcome", async () => {
    const slot = vi.fn((p: AndroidOptionsSlot) => <div data-testid="android">{p.project}</div>);
    await renderMain({ get_settings: () => settingsRecord({ expoToken: "tok" }) }, { androidOptions: slot });
    fireEvent.contextMenu(projectRow("B"));
    fireEvent.click(screen.getByText("Android options (APK, AAB, Google Play)..."));
    expect(screen.getByTestId("android").textContent).toBe("B");
    const props = slot.mock.calls.at(-1)![0];
    expect(props.hasToken).toBe(true);
    props.onError("Project 'B' not found");
    await settle();
    expect(screen.getByTestId("android")).toBeTruthy();
    slot.mock.calls.at(-1)![0].onSaved();
    await settle();
    expect(screen.queryByTestId("android")).toBeNull();
    expect(toasts()).toEqual([
      ["error", "Project 'B' not found"],
      ["info", "Android options saved"],
    ]);
  });
});

describe("Android options token", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["\t\n", false],
    ["tok", true],
    [" tok ", true],
  ])("a stored token %j counts as set: %s", async (expoToken, hasToken) => {
    const slot = vi.fn((p: AndroidOptionsSlot) => <div data-testid="android">{p.project}</div>);
    await renderMain({ get_settings: () => settingsRecord({ expoToken }) }, { androidOptions: slot });
    fireEvent.contextMenu(projectRow("A"));
    fireEvent.click(screen.getByText("Android options (APK, AAB, Google Play)..."));
    expect(slot.mock.calls.at(-1)![0].hasToken).toBe(hasToken);
  });
});

describe("the library chip", () => {
  it("shows a failure to open the library", async () => {
    await renderMain({ open_path: throwing("Cannot use library folder C:\\Pelk Builder: denied") });
    fireEvent.click(byTip("Open the build library folder"));
    await settle();
    expect(toasts()).toEqual([["error", "Cannot use library folder C:\\Pelk Builder: denied"]]);
    expect(within(document.querySelector(".topbar") as HTMLElement).getByText("C:\\Pelk Builder")).toBeTruthy();
  });
});
