import { describe, expect, it } from "vitest";
import { api } from "./api";
import { installFakeShell } from "../test/fakeShell";
import { settingsRecord } from "../test/records";

const settings = settingsRecord();
const opts = { buildApk: true, buildAab: false, submit: false, track: "beta", releaseStatus: "draft", lastSubmittedCode: 7 };

// method, its parameters, the command sent, the argument object (keys in order).
const TABLE: [keyof typeof api, unknown[], string, Record<string, unknown>][] = [
  ["getSettings", [], "get_settings", {}],
  ["setSettings", [settings], "set_settings", { settings }],
  ["getSetupInfo", [], "get_setup_info", {}],
  ["renameProject", ["Old", " New "], "rename_project", { oldName: "Old", newName: " New " }],
  ["deleteProject", ["P"], "delete_project", { name: "P" }],
  ["deleteBuild", ["P", "0.0.1"], "delete_build", { project: "P", id: "0.0.1" }],
  ["getAndroidOptions", ["P"], "get_android_options", { project: "P" }],
  ["setAndroidOptions", ["P", opts], "set_android_options", { project: "P", options: opts }],
  ["piCheck", [], "pi_check", {}],
  ["piCacheInfo", [], "pi_cache_info", {}],
  ["piCacheClear", [], "pi_cache_clear", {}],
  ["openText", ["log text", "Pelk-Builder-log-0.0.1"], "open_text", { text: "log text", name: "Pelk-Builder-log-0.0.1" }],
  ["toolsCheck", [], "tools_check", {}],
  ["toolsUpdate", [["node", "npm"]], "tools_update", { ids: ["node", "npm"] }],
  ["piInstall", [], "pi_install", {}],
  ["listProjects", [], "list_projects", {}],
  ["createProject", ["  Pelk Decoder.. "], "create_project", { name: "  Pelk Decoder.. ", startBuild: null }],
  ["listBuilds", ["P"], "list_builds", { project: "P" }],
  ["readLog", ["P", "0.0.1"], "read_log", { project: "P", id: "0.0.1" }],
  ["setNote", ["P", "0.0.1", " note "], "set_note", { project: "P", id: "0.0.1", note: " note " }],
  ["addFiles", ["P", "0.0.1", ["C:\\a.md"]], "add_files", { project: "P", id: "0.0.1", paths: ["C:\\a.md"], moveFromLibrary: false }],
  ["addFiles", ["P", "0.0.1", ["C:\\a.md"], true], "add_files", { project: "P", id: "0.0.1", paths: ["C:\\a.md"], moveFromLibrary: true }],
  ["dropFiles", ["P", ["C:\\p-0.0.78.zip"]], "drop_files", { project: "P", paths: ["C:\\p-0.0.78.zip"] }],
  ["clipboardCopy", ["P", "0.0.1", ["output/a.exe"], true], "clipboard_copy", { project: "P", id: "0.0.1", rels: ["output/a.exe"], cut: true }],
  ["clipboardRead", [], "clipboard_read", {}],
  ["copyPath", ["P", "0.0.1", "output/a.exe"], "copy_path", { project: "P", id: "0.0.1", rel: "output/a.exe" }],
  ["copyPath", ["P", "0.0.1", null], "copy_path", { project: "P", id: "0.0.1", rel: null }],
  ["createManualBuild", ["P"], "create_manual_build", { project: "P" }],
  ["checkUpdate", [], "check_update", {}],
  ["openDownloadPage", [], "open_download_page", {}],
  ["cancelBuild", [], "cancel_build", {}],
  ["activeBuild", [], "active_build", {}],
  ["openPath", [null, null, null, false], "open_path", { project: null, id: null, rel: null, reveal: false }],
  ["openPath", ["P", "0.0.1", "output/a.exe", true], "open_path", { project: "P", id: "0.0.1", rel: "output/a.exe", reveal: true }],
];

describe("api", () => {
  it.each(TABLE)("%s(%j) sends %s", async (method, params, command, args) => {
    const shell = installFakeShell({ [command]: () => "answer" });
    const call = api[method] as (...a: unknown[]) => Promise<unknown>;
    await expect(call(...params)).resolves.toBe("answer");
    expect(shell.calls).toHaveLength(1);
    expect(shell.calls[0].command).toBe(command);
    expect(shell.calls[0].args).toStrictEqual(args);
    expect(Object.keys(shell.calls[0].args)).toEqual(Object.keys(args));
  });

  it("has one method per command, 31 in all, named by the command in lowerCamelCase", () => {
    const commands = new Set(TABLE.map(([, , command]) => command));
    expect(commands.size).toBe(31);
    expect(Object.keys(api).sort()).toEqual(
      [...commands].map((c) => c.replace(/_([a-z])/g, (_, ch: string) => ch.toUpperCase())).sort(),
    );
  });

  it("turns optional arguments left undefined into null", async () => {
    const shell = installFakeShell({ copy_path: () => "C:\\lib" });
    await (api.copyPath as (...a: unknown[]) => Promise<unknown>)(undefined, undefined, undefined);
    expect(shell.calls[0].args).toStrictEqual({ project: null, id: null, rel: null });
  });

  it("passes the core's refusal through unchanged", async () => {
    installFakeShell({
      create_project: () => {
        throw "A project called 'Pelk Decoder' already exists";
      },
    });
    await expect(api.createProject("Pelk Decoder")).rejects.toBe("A project called 'Pelk Decoder' already exists");
  });
});
