import { describe, expect, it, vi } from "vitest";
import {
  addToBuild,
  copyFilesToClipboard,
  copyPathToClipboard,
  dropIntoNewBuild,
  handleDrop,
  pasteAsNewBuild,
  pasteIntoBuild,
  type TransferContext,
} from "./transfers";
import { installFakeShell } from "../test/fakeShell";
import { meta } from "../test/records";
import { toastStore } from "../toasts/showToast";
import type { DropResult, PiEnvStatus } from "../types";

type Handler = (args: Record<string, unknown>) => unknown;

function context() {
  const log: string[] = [];
  const ctx: TransferContext = {
    expandBuild: vi.fn((id) => void log.push(`expand ${id}`)),
    reloadBuilds: vi.fn(async (p) => void log.push(`builds ${p}`)),
    reloadProjects: vi.fn(async () => void log.push("projects")),
    clearLogBuffer: vi.fn(() => void log.push("clear buffer")),
    followNewBuild: vi.fn((p, id) => void log.push(`follow ${p} ${id}`)),
    requestPiSetup: vi.fn(() => void log.push("pi setup")),
  };
  return { ctx, log };
}

const toasts = () => toastStore.list().map((t) => [t.kind, t.msg]);
const dropAnswer = (over: Partial<DropResult> = {}): DropResult => ({
  meta: meta({ id: "0.0.79", status: "building" }),
  building: true,
  extraZips: 0,
  idNote: null,
  needsSetup: null,
  ...over,
});
const NOT_READY: PiEnvStatus = {
  distroName: "Ubuntu-24.04",
  wsl: true,
  distro: false,
  docker: "unknown",
  missingTools: [],
  missing: ["Ubuntu-24.04 is not installed."],
  ready: false,
  unreachable: false,
};
const throwing = (text: string) => () => {
  throw text;
};

describe("handleDrop", () => {
  it("only warns when no project is selected", async () => {
    const shell = installFakeShell();
    const { ctx, log } = context();
    await handleDrop(ctx, null, ["C:\\a.zip"], "newbuild");
    expect(shell.calls).toEqual([]);
    expect(log).toEqual([]);
    expect(toasts()).toEqual([["warn", "Select or create a project first"]]);
  });

  it.each([
    ["the drop zone", "newbuild", "drop_files", { project: "P", paths: ["C:\\a.zip"] }],
    ["no target", null, "drop_files", { project: "P", paths: ["C:\\a.zip"] }],
    ["another marked element", "elsewhere", "drop_files", { project: "P", paths: ["C:\\a.zip"] }],
    ["a build row", "build:0.0.7", "add_files", { project: "P", id: "0.0.7", paths: ["C:\\a.zip"], moveFromLibrary: false }],
    ["a build row with a dotted id", "build:1.2.3.4", "add_files", { project: "P", id: "1.2.3.4", paths: ["C:\\a.zip"], moveFromLibrary: false }],
  ])("on %s sends %s", async (_, target, command, args) => {
    const shell = installFakeShell({ drop_files: () => dropAnswer(), add_files: () => ["a.zip"] });
    await handleDrop(context().ctx, "P", ["C:\\a.zip"], target);
    expect(shell.calls).toEqual([{ command, args }]);
  });
});

describe("dropIntoNewBuild", () => {
  it("follows a started build, expands it, toasts, then reloads builds before projects", async () => {
    installFakeShell({ drop_files: () => dropAnswer() });
    const { ctx, log } = context();
    await dropIntoNewBuild(ctx, "P", ["C:\\p-0.0.79.zip"]);
    expect(log).toEqual(["clear buffer", "expand 0.0.79", "follow P 0.0.79", "builds P", "projects"]);
    expect(toasts()).toEqual([["info", "Build 0.0.79 started"]]);
  });

  it("files a drop without a zip and follows nothing", async () => {
    installFakeShell({ drop_files: () => dropAnswer({ building: false, idNote: "No version number found in the file names, so this is build 0.0.79" }) });
    const { ctx, log } = context();
    await dropIntoNewBuild(ctx, "P", ["C:\\notes.md"]);
    expect(log).toEqual(["clear buffer", "expand 0.0.79", "builds P", "projects"]);
    expect(toasts()).toEqual([
      ["info", "Filed as build 0.0.79. No zip in the drop, so nothing to build. No version number found in the file names, so this is build 0.0.79"],
    ]);
  });

  it("holds a pi-gen drop back for the set-up, with its project and paths", async () => {
    installFakeShell({ drop_files: () => dropAnswer({ needsSetup: NOT_READY }) });
    const { ctx, log } = context();
    await dropIntoNewBuild(ctx, "P", ["C:\\corvane.zip"]);
    expect(ctx.requestPiSetup).toHaveBeenCalledWith({ env: NOT_READY, drop: { project: "P", paths: ["C:\\corvane.zip"] } });
    expect(log).toEqual(["clear buffer", "pi setup"]);
    expect(toasts()).toEqual([]);
  });

  it("shows the core's refusal; only the buffer was emptied", async () => {
    installFakeShell({ drop_files: throwing("A build is already running. Wait for it to finish before dropping another zip") });
    const { ctx, log } = context();
    await expect(dropIntoNewBuild(ctx, "P", ["C:\\a.zip"])).resolves.toBeUndefined();
    expect(log).toEqual(["clear buffer"]);
    expect(toasts()).toEqual([["error", "A build is already running. Wait for it to finish before dropping another zip"]]);
  });
});

describe("adding and pasting into a build", () => {
  it.each([
    [["a.md"], "Filed 1 item under build 0.0.7"],
    [["a.md", "b"], "Filed 2 items under build 0.0.7"],
    [[], "Filed 0 items under build 0.0.7"],
  ])("adding answered %j toasts %j, expands and reloads only the builds", async (names, msg) => {
    installFakeShell({ add_files: () => names });
    const { ctx, log } = context();
    await addToBuild(ctx, "P", "0.0.7", ["C:\\a.md", "C:\\b"]);
    expect(toasts()).toEqual([["info", msg]]);
    expect(log).toEqual(["expand 0.0.7", "builds P"]);
  });

  it("shows a failed add and reads the build list again", async () => {
    installFakeShell({ add_files: throwing("Build 0.0.7 not found") });
    const { ctx, log } = context();
    await addToBuild(ctx, "P", "0.0.7", ["C:\\a.md"]);
    expect(log).toEqual(["builds P"]);
    expect(toasts()).toEqual([["error", "Build 0.0.7 not found"]]);
  });

  it.each([
    [false, false],
    [true, true],
  ])("pastes clipboard files cut=%s with moveFromLibrary=%s", async (cut, move) => {
    const files = ["C:\\Pelk Builder\\P\\0.0.6\\output\\a.exe", "D:\\b.md"];
    const shell = installFakeShell({ clipboard_read: () => ({ cut, files }), add_files: () => ["a.exe", "b.md"] });
    const { ctx, log } = context();
    await pasteIntoBuild(ctx, "P", "0.0.7");
    expect(shell.calls[1]).toEqual({ command: "add_files", args: { project: "P", id: "0.0.7", paths: files, moveFromLibrary: move } });
    expect(toasts()).toEqual([["info", "Pasted 2 items into build 0.0.7"]]);
    expect(log).toEqual(["expand 0.0.7", "builds P"]);
  });

  it("warns when the clipboard holds no files", async () => {
    const shell = installFakeShell({ clipboard_read: () => ({ cut: true, files: [] }) });
    await pasteIntoBuild(context().ctx, "P", "0.0.7");
    expect(shell.commands()).toEqual(["clipboard_read"]);
    expect(toasts()).toEqual([["warn", "Nothing to paste. Copy files in Explorer, or right-click a file here and choose Copy"]]);
  });

  it.each([
    ["the read", { clipboard_read: throwing("Could not read the clipboard: denied") }, "Could not read the clipboard: denied", []],
    [
      "the add",
      { clipboard_read: () => ({ cut: false, files: ["C:\\gone.txt"] }), add_files: throwing("Could not copy gone.txt") },
      "Could not copy gone.txt",
      ["builds P"],
    ],
    [
      "a move whose source stayed",
      {
        clipboard_read: () => ({ cut: true, files: ["C:\\Pelk Builder\\P\\0.0.6\\output\\a.exe"] }),
        add_files: throwing("Added to build 0.0.7, but C:\\Pelk Builder\\P\\0.0.6\\output\\a.exe stayed where it was"),
      },
      "Added to build 0.0.7, but C:\\Pelk Builder\\P\\0.0.6\\output\\a.exe stayed where it was",
      ["builds P"],
    ],
  ] as [string, Record<string, Handler>, string, string[]][])("shows a failure of %s", async (_, handlers, text, reloads) => {
    installFakeShell(handlers);
    const { ctx, log } = context();
    await pasteIntoBuild(ctx, "P", "0.0.7");
    expect(toasts()).toEqual([["error", text]]);
    expect(log).toEqual(reloads);
  });
});

describe("pasting as a new build", () => {
  it("drops the clipboard's files, cut or not", async () => {
    const shell = installFakeShell({ clipboard_read: () => ({ cut: true, files: ["C:\\x.zip"] }), drop_files: () => dropAnswer() });
    await pasteAsNewBuild(context().ctx, "P");
    expect(shell.calls[1]).toEqual({ command: "drop_files", args: { project: "P", paths: ["C:\\x.zip"] } });
  });

  it("warns when there is nothing to paste", async () => {
    const shell = installFakeShell({ clipboard_read: () => ({ cut: false, files: [] }) });
    const { ctx, log } = context();
    await pasteAsNewBuild(ctx, "P");
    expect(shell.commands()).toEqual(["clipboard_read"]);
    expect(log).toEqual([]);
    expect(toasts()).toEqual([["warn", "Nothing to paste. Copy files in Explorer first"]]);
  });

  it("shows a failed read", async () => {
    installFakeShell({ clipboard_read: throwing("Could not start PowerShell: not found") });
    await pasteAsNewBuild(context().ctx, "P");
    expect(toasts()).toEqual([["error", "Could not start PowerShell: not found"]]);
  });
});

describe("copying to the clipboard", () => {
  it.each([
    [["output/a.exe"], false, "Copied 1 file. Paste in Explorer, an upload box, or into another build"],
    [["output/a.exe", "docs/b.md"], false, "Copied 2 files. Paste in Explorer, an upload box, or into another build"],
    [["output/a.exe"], true, "Cut 1 file. Paste in Explorer, an upload box, or into another build"],
  ])("files %j (cut %s)", async (rels, cut, msg) => {
    const shell = installFakeShell({ clipboard_copy: () => null });
    await copyFilesToClipboard("P", "0.0.7", rels, cut);
    expect(shell.calls).toEqual([{ command: "clipboard_copy", args: { project: "P", id: "0.0.7", rels, cut } }]);
    expect(toasts()).toEqual([["info", msg]]);
  });

  it.each([
    ["clipboard_copy", () => copyFilesToClipboard("P", "0.0.7", [], false), "Nothing selected"],
    ["copy_path", () => copyPathToClipboard("P", "0.0.7", "output/gone.exe"), "That file no longer exists"],
  ] as const)("shows the refusal of %s", async (command, call, text) => {
    installFakeShell({ [command]: throwing(text) });
    await call();
    expect(toasts()).toEqual([["error", text]]);
  });

  it.each([
    ["output/a.exe", "C:\\Pelk Builder\\P\\0.0.7\\output\\a.exe"],
    [null, "C:\\Pelk Builder\\P\\0.0.7"],
  ])("a path (rel %j)", async (rel, path) => {
    const shell = installFakeShell({ copy_path: () => path });
    await copyPathToClipboard("P", "0.0.7", rel);
    expect(shell.calls[0].args).toEqual({ project: "P", id: "0.0.7", rel });
    expect(toasts()).toEqual([["info", `Path copied: ${path}`]]);
  });
});
