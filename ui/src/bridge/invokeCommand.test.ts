import { describe, expect, it } from "vitest";
import { invokeCommand } from "./invokeCommand";
import { inShell } from "./shellBridge";
import { pickFolder } from "./pickFolder";
import { installFakeShell } from "../test/fakeShell";

describe("inShell", () => {
  it("is true only while the shell's bridge is on the window", () => {
    expect(inShell()).toBe(false);
    installFakeShell();
    expect(inShell()).toBe(true);
  });
});

describe("invokeCommand", () => {
  it("sends an empty object for a command without arguments", async () => {
    const shell = installFakeShell({ list_projects: () => [] });
    await invokeCommand("list_projects");
    expect(shell.calls).toEqual([{ command: "list_projects", args: {} }]);
  });

  it("resolves with the JSON answer, null included", async () => {
    installFakeShell({ active_build: () => null, read_log: () => "line 1\nline 2" });
    await expect(invokeCommand("active_build")).resolves.toBeNull();
    await expect(invokeCommand("read_log", { project: "P", id: "1" })).resolves.toBe("line 1\nline 2");
  });

  it("rejects with the shell's text for an unknown command", async () => {
    installFakeShell();
    await expect(invokeCommand("listProjects")).rejects.toBe("Command listProjects not found");
  });

  it("turns a bridge that throws at once into a rejection", async () => {
    window.__PELK__ = {
      invoke: () => {
        throw "bridge gone";
      },
      listen: () => Promise.resolve(() => {}),
    };
    await expect(invokeCommand("get_settings")).rejects.toBe("bridge gone");
  });

  it("answers from the demo backend outside the shell", async () => {
    const settings = await invokeCommand<{ libraryRoot: string }>("get_settings");
    expect(settings.libraryRoot).toBeTruthy();
    await expect(invokeCommand("no_such_command")).resolves.toBeNull();
  });
});

describe("pickFolder", () => {
  it("calls the shell's folder picker with its options", async () => {
    const shell = installFakeShell({ "plugin:dialog|open": () => "D:\\Builds" });
    await expect(pickFolder("C:\\Pelk Builder", "Choose where Pelk Builder saves your builds")).resolves.toBe("D:\\Builds");
    expect(shell.calls[0]).toEqual({
      command: "plugin:dialog|open",
      args: { options: { directory: true, defaultPath: "C:\\Pelk Builder", title: "Choose where Pelk Builder saves your builds" } },
    });
  });

  it.each([
    ["a cancel", () => null],
    ["an answer that is not text", () => ["D:\\a", "D:\\b"]],
    [
      "a failure",
      () => {
        throw "dialog failed";
      },
    ],
  ])("answers null for %s", async (_, handler) => {
    installFakeShell({ "plugin:dialog|open": handler });
    await expect(pickFolder("C:\\", "t")).resolves.toBeNull();
  });
});
