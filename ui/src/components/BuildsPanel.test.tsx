import { describe, expect, it } from "vitest";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { buildRow, byTip, menuLabels, renderMain, settle, throwing, toasts } from "../test/renderMain";
import { meta } from "../test/records";
import type { BuildDetail, BuildMeta, FileEntry } from "../types";

const detail = (over: Partial<BuildMeta>, rels: string[] = []): BuildDetail => ({
  meta: meta({ project: "A", ...over }),
  files: rels.map((rel): FileEntry => ({ rel, size: 1536 })),
});

const BUILDS = [
  detail({ id: "0.0.3", status: "building" }, ["source/a-0.0.3.zip"]),
  detail({ id: "0.0.2", status: "success" }, ["build.log", "docs/readme.md", "output/A_0.0.2_x64-setup.exe", "output/A.msi"]),
  detail({ id: "0.0.1", status: "success" }, ["output/old.exe"]),
];

const zone = () => document.querySelector(".dropzone") as HTMLElement;

describe("Builds panel", () => {
  it("shows the project's name, its buttons, the drop zone and the builds", async () => {
    await renderMain({ list_builds: () => BUILDS });
    expect(screen.getByText("A", { selector: ".panel-h .label" })).toBeTruthy();
    expect(screen.getByText("+ Empty build")).toBeTruthy();
    expect(zone().className).toBe("dropzone");
    expect(zone().getAttribute("data-drop")).toBe("newbuild");
    expect(within(zone()).getByText("DROP ZIP + MD + HTML HERE").className).toBe("big");
    expect(
      within(zone()).getByText(
        "Drop the zip and any other files together. They are filed under the next build number, then the zip is built into an exe.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("(3)").parentElement!.textContent).toBe("Builds (3)");
    expect([...document.querySelectorAll(".build .build-id")].map((b) => b.textContent)).toEqual(["0.0.3", "0.0.2", "0.0.1"]);
  });

  it("without a project shows only the hint", async () => {
    await renderMain({ list_projects: () => [] });
    expect(screen.getByText("Builds", { selector: ".label" })).toBeTruthy();
    expect(screen.queryByText("+ Empty build")).toBeNull();
    expect(screen.queryByText("Project folder")).toBeNull();
    expect(document.querySelector(".dropzone")).toBeNull();
  });

  it("explains the numbering when there are no builds", async () => {
    await renderMain();
    expect(screen.getByText(/^No builds yet\. Drop a project zip above\./).textContent).toBe(
      "No builds yet. Drop a project zip above. The build number is taken from the zip's file name (for example Pelk-Decoder-0.0.78.zip is build 0.0.78). Or use + Empty build to file things you built elsewhere.",
    );
    expect(document.querySelector(".outcard")).toBeNull();
  });

  describe("latest-output card", () => {
    it("passes over a running build and lists the newest other build's output files", async () => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, clipboard_copy: () => null, copy_path: () => "C:\\x" });
      const card = document.querySelector(".outcard") as HTMLElement;
      expect(card.firstElementChild!.textContent).toBe("Latest output build 0.0.2");
      const lines = [...card.querySelectorAll(".outfile")];
      expect(lines.map((l) => l.querySelector(".fname")!.textContent)).toEqual(["A_0.0.2_x64-setup.exe", "A.msi"]);
      expect(lines[0].querySelector(".fname")!.getAttribute("data-tip")).toBe("output/A_0.0.2_x64-setup.exe");
      expect(within(lines[0] as HTMLElement).getByText("1.5 KB")).toBeTruthy();

      fireEvent.click(within(lines[1] as HTMLElement).getByText("Show"));
      fireEvent.doubleClick(lines[1]);
      fireEvent.click(within(lines[1] as HTMLElement).getByText("Copy"));
      fireEvent.click(within(lines[1] as HTMLElement).getByText("Copy path"));
      await settle();
      const args = shell.calls.slice(-4).map((c) => [c.command, c.args]);
      expect(args).toEqual([
        ["open_path", { project: "A", id: "0.0.2", rel: "output/A.msi", reveal: true }],
        ["open_path", { project: "A", id: "0.0.2", rel: "output/A.msi", reveal: true }],
        ["clipboard_copy", { project: "A", id: "0.0.2", rels: ["output/A.msi"], cut: false }],
        ["copy_path", { project: "A", id: "0.0.2", rel: "output/A.msi" }],
      ]);
    });

    it("opens the file menu on a right-click and selects that file", async () => {
      await renderMain({ list_builds: () => BUILDS });
      const line = document.querySelectorAll(".outcard .outfile")[0];
      fireEvent.contextMenu(line, { clientX: 5, clientY: 6 });
      expect(menuLabels()).toEqual([
        "Open",
        "Show in folder",
        "---",
        "Cut",
        "Copy",
        "Copy file path",
        "---",
        "Paste into build 0.0.2",
      ]);
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      // The toggle selected the build as a whole.
      expect(buildRow("0.0.2").className).toBe("build sel");
    });
  });

  describe("build rows", () => {
    it("toggle open and closed, selecting the build", async () => {
      await renderMain({ list_builds: () => BUILDS });
      const header = buildRow("0.0.2").querySelector(".build-h")!;
      fireEvent.click(header);
      expect(buildRow("0.0.2").querySelector(".build-body")).not.toBeNull();
      expect(buildRow("0.0.2").className).toBe("build sel");
      fireEvent.click(header);
      expect(buildRow("0.0.2").querySelector(".build-body")).toBeNull();
    });

    it("select a file, which marks only its line", async () => {
      await renderMain({ list_builds: () => BUILDS });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(byTip("docs/readme.md", buildRow("0.0.2")));
      expect(buildRow("0.0.2").className).toBe("build");
      expect(buildRow("0.0.2").querySelector(".file.sel .fname")!.textContent).toBe("readme.md");
    });

    it.each([
      ["Folder", null, false],
      ["Show", "output/A.msi", true],
      ["Open", "output/A.msi", false],
    ] as const)("send open_path for %s", async (button, rel, reveal) => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, open_path: throwing("That file no longer exists") });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      const scope = rel ? (byTip(rel, buildRow("0.0.2")).closest(".file") as HTMLElement) : (buildRow("0.0.2").querySelector(".build-h") as HTMLElement);
      fireEvent.click(within(scope).getByText(button));
      await settle();
      expect(shell.calls.at(-1)).toEqual({ command: "open_path", args: { project: "A", id: "0.0.2", rel, reveal } });
      expect(toasts()).toEqual([["error", "That file no longer exists"]]);
    });

    it("save a note, then reload the builds", async () => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, set_note: () => null });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      const field = within(buildRow("0.0.2")).getByPlaceholderText("What changed in this build, what to test...");
      fireEvent.change(field, { target: { value: "test it " } });
      fireEvent.blur(field);
      await settle();
      expect(shell.calls.slice(-2).map((c) => [c.command, c.args])).toEqual([
        ["set_note", { project: "A", id: "0.0.2", note: "test it " }],
        ["list_builds", { project: "A" }],
      ]);
    });

    it("show a failed note save and keep the text", async () => {
      await renderMain({ list_builds: () => BUILDS, set_note: throwing("Could not write meta.json") });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      const field = within(buildRow("0.0.2")).getByPlaceholderText("What changed in this build, what to test...") as HTMLTextAreaElement;
      fireEvent.change(field, { target: { value: "typed" } });
      fireEvent.blur(field);
      await settle();
      expect(field.value).toBe("typed");
      expect(toasts()).toEqual([["error", "Could not write meta.json"]]);
    });

    it("open the build menu on a right-click of the header and select the build", async () => {
      await renderMain({ list_builds: () => BUILDS });
      fireEvent.contextMenu(buildRow("0.0.3").querySelector(".build-h")!, { clientX: 300, clientY: 200 });
      expect(menuLabels()).toEqual([
        "Open build folder",
        "Copy build folder path",
        "---",
        "(Copy exe + docs (for uploading))",
        "---",
        "Paste into build 0.0.3",
        "---",
        "(Delete build...)",
      ]);
      expect(buildRow("0.0.3").className).toBe("build sel");
    });

    it("copy the upload set from the build menu", async () => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, clipboard_copy: () => null });
      fireEvent.contextMenu(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(screen.getByText("Copy exe + docs (for uploading)"));
      await settle();
      expect(shell.calls.at(-1)!.args).toEqual({
        project: "A",
        id: "0.0.2",
        rels: ["docs/readme.md", "output/A_0.0.2_x64-setup.exe", "output/A.msi"],
        cut: false,
      });
      expect(toasts()).toEqual([["info", "Copied 3 files. Paste in Explorer, an upload box, or into another build"]]);
    });

    it.each([
      ["Cut", "clipboard_copy", { project: "A", id: "0.0.2", rels: ["build.log"], cut: true }],
      ["Copy", "clipboard_copy", { project: "A", id: "0.0.2", rels: ["build.log"], cut: false }],
      ["Copy file path", "copy_path", { project: "A", id: "0.0.2", rel: "build.log" }],
      ["Open", "open_path", { project: "A", id: "0.0.2", rel: "build.log", reveal: false }],
      ["Show in folder", "open_path", { project: "A", id: "0.0.2", rel: "build.log", reveal: true }],
    ])("run the file menu's %s", async (label, command, args) => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, clipboard_copy: () => null, copy_path: () => "C:\\x" });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.contextMenu(byTip("build.log", buildRow("0.0.2")));
      expect(buildRow("0.0.2").querySelector(".file.sel .fname")!.textContent).toBe("build.log");
      fireEvent.click(screen.getByText(label, { selector: ".ctx-item" }));
      await settle();
      expect(shell.calls.at(-1)).toEqual({ command, args });
      expect(document.querySelector(".ctx")).toBeNull();
    });

    it("paste into the build from its menu", async () => {
      const { shell } = await renderMain({
        list_builds: () => BUILDS,
        clipboard_read: () => ({ cut: true, files: ["D:\\x.md"] }),
        add_files: () => ["x.md"],
      });
      fireEvent.contextMenu(buildRow("0.0.1").querySelector(".build-h")!);
      fireEvent.click(screen.getByText("Paste into build 0.0.1"));
      await settle();
      expect(shell.calls.find((c) => c.command === "add_files")!.args).toEqual({
        project: "A",
        id: "0.0.1",
        paths: ["D:\\x.md"],
        moveFromLibrary: true,
      });
      expect(buildRow("0.0.1").querySelector(".build-body")).not.toBeNull();
      expect(toasts()).toEqual([["info", "Pasted 1 item into build 0.0.1"]]);
    });

    it("view a saved log in the log panel", async () => {
      await renderMain({ list_builds: () => BUILDS, read_log: () => "line 1\nline 2" });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
      await settle();
      expect(document.querySelector(".log")!.textContent).toBe("line 1\nline 2");
      expect(screen.getByText("build 0.0.2", { selector: ".panel-h .mid" })).toBeTruthy();
    });
  });

  describe("deleting a build", () => {
    const ask = (id: string) => {
      fireEvent.click(within(buildRow(id)).getByLabelText(`Delete build ${id}`));
      return document.querySelector(".modal") as HTMLElement;
    };

    it.each([
      ["0.0.2", "This permanently removes its whole folder, all 4 files in it: the zip, installer and exe, documents, log and notes. It cannot be undone."],
      ["0.0.1", "This permanently removes its whole folder, all 1 file in it: the zip, installer and exe, documents, log and notes. It cannot be undone."],
      ["0.0.0", "This permanently removes its whole folder: the zip, installer and exe, documents, log and notes. It cannot be undone."],
    ])("asks about build %s", async (id, text) => {
      await renderMain({ list_builds: () => [...BUILDS, detail({ id: "0.0.0", status: "manual" })] });
      const dialog = ask(id);
      expect(within(dialog).getByText("Delete build?")).toBeTruthy();
      expect(dialog.textContent).toContain(`Are you sure you want to delete build ${id} of A?`);
      expect(within(dialog).getByText(text)).toBeTruthy();
    });

    it("deletes, forgets its selection, open row and saved log, reloads and says so", async () => {
      let list = BUILDS;
      const { shell } = await renderMain({
        list_builds: () => list,
        read_log: () => "saved",
        delete_build: () => {
          list = BUILDS.filter((b) => b.meta.id !== "0.0.2");
          return null;
        },
      });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
      await settle();
      fireEvent.click(within(ask("0.0.2")).getByText("Delete build"));
      expect(document.querySelector(".scrim")).toBeNull();
      await settle();
      expect(shell.calls.find((c) => c.command === "delete_build")!.args).toEqual({ project: "A", id: "0.0.2" });
      expect(shell.commands().slice(-2)).toEqual(["list_builds", "list_projects"]);
      expect(buildRow("0.0.2")).toBeNull();
      expect(document.querySelector(".log")!.textContent).toBe(
        "Build output appears here. Use View log on any build to read its saved log.",
      );
      expect(toasts()).toEqual([["info", "Deleted build 0.0.2"]]);
    });

    it("after a delete that stopped part-way, shows the error and what is left of the build", async () => {
      const error = "Could not delete build 0.0.2 (output/A.msi could not be removed: Permission denied). Close any Explorer window or program using its folder and try again.";
      let list = BUILDS;
      const { shell } = await renderMain({
        list_builds: () => list,
        delete_build: () => {
          list = [BUILDS[0], detail({ id: "0.0.2", status: "manual" }, ["output/A.msi"]), BUILDS[2]];
          throw error;
        },
      });
      fireEvent.click(within(ask("0.0.2")).getByText("Delete build"));
      await settle();
      expect(shell.commands().slice(-3)).toEqual(["delete_build", "list_builds", "list_projects"]);
      expect(within(buildRow("0.0.2")).getByText("filed")).toBeTruthy();
      expect([...buildRow("0.0.2").querySelectorAll(".chip-exe")].map((c) => c.textContent)).toEqual(["▣ A.msi"]);
      expect(toasts()).toEqual([["error", error]]);
    });

    it("shows the refusal of the running build", async () => {
      await renderMain({ list_builds: () => BUILDS, delete_build: throwing("That build is running. Cancel it first.") });
      fireEvent.contextMenu(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(screen.getByText("Delete build..."));
      fireEvent.click(screen.getByText("Delete build", { selector: ".btn-danger" }));
      await settle();
      expect(buildRow("0.0.2")).not.toBeNull();
      expect(toasts()).toEqual([["error", "That build is running. Cancel it first."]]);
    });
  });

  describe("+ Empty build and Project folder", () => {
    it("creates an empty build, reloads builds then projects, and opens its row", async () => {
      let list: BuildDetail[] = [];
      const { shell } = await renderMain({
        list_builds: () => list,
        create_manual_build: () => {
          list = [detail({ id: "0.0.0", status: "manual" })];
          return list[0].meta;
        },
      });
      fireEvent.click(screen.getByText("+ Empty build"));
      await settle();
      expect(shell.calls.slice(-3).map((c) => c.command)).toEqual(["create_manual_build", "list_builds", "list_projects"]);
      expect(buildRow("0.0.0").querySelector(".build-body")).not.toBeNull();
      expect(within(buildRow("0.0.0")).getByText("filed")).toBeTruthy();
      expect(toasts()).toEqual([]);
    });

    it.each([
      ["+ Empty build", "create_manual_build", "Project 'A' not found"],
      ["Project folder", "open_path", "Cannot use library folder X: denied"],
    ])("%s shows its failure", async (button, command, text) => {
      const { shell } = await renderMain({ [command]: throwing(text) });
      fireEvent.click(screen.getByText(button));
      await settle();
      expect(shell.calls.at(-1)!.command).toBe(command);
      if (command === "open_path") expect(shell.calls.at(-1)!.args).toEqual({ project: "A", id: null, rel: null, reveal: false });
      expect(toasts()).toEqual([["error", text]]);
    });
  });

  describe("the drop zone", () => {
    it("follows the running build of this project: id, stage, time, progress and Cancel build", async () => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, active_build: () => ({ project: "A", id: "0.0.3" }), cancel_build: throwing("taskkill failed") });
      expect(zone().className).toBe("dropzone busy stuck");
      expect(within(zone()).getByText("0.0.3").className).toBe("build-id");
      expect(within(zone()).getByText("Building...")).toBeTruthy();
      expect(within(zone()).getByText("0:00")).toBeTruthy();
      expect(within(zone()).getByRole("progressbar").className).toBe("pbar running");
      act(() => shell.emit("build-progress", { project: "A", id: "0.0.3", pct: 41.6 }));
      act(() => shell.emit("build-stage", { project: "A", id: "0.0.3", stage: "npm install" }));
      expect(within(zone()).getByText("npm install...")).toBeTruthy();
      expect(within(zone()).getByText("42%")).toBeTruthy();
      // The row of the live build shows the stage and a slim strip.
      expect(within(buildRow("0.0.3")).getByText("npm install").className).toBe("status building");
      expect(buildRow("0.0.3").querySelector(".pbar.slim")).not.toBeNull();
      fireEvent.click(within(zone()).getByText("Cancel build"));
      await settle();
      expect(shell.calls.at(-1)).toEqual({ command: "cancel_build", args: {} });
      expect(toasts()).toEqual([["error", "taskkill failed"]]);
    });

    it("tells about a build of another project", async () => {
      await renderMain({ active_build: () => ({ project: "B", id: "0.0.9" }) });
      fireEvent.click(document.querySelector('[aria-label="Options for A"]')!.closest(".proj")!);
      await settle();
      expect(zone().className).toBe("dropzone");
      expect(zone().textContent).toBe("Build 0.0.9 of B is running. Wait for it to finish before starting another.");
    });

    it.each([
      ["success", "build complete", "pbar success", "100%"],
      ["failed", "failed", "pbar failed", "37%"],
      ["cancelled", "cancelled", "pbar cancelled", "37%"],
    ] as const)("shows the result of a %s build", async (status, badge, bar, pct) => {
      const { shell } = await renderMain({ list_builds: () => BUILDS, active_build: () => ({ project: "A", id: "0.0.3" }) });
      act(() => shell.emit("build-progress", { project: "A", id: "0.0.3", pct: 37 }));
      act(() => shell.emit("build-finished", meta({ project: "A", id: "0.0.3", status })));
      await settle();
      expect(zone().className).toBe("dropzone");
      expect(within(zone()).getByText(badge).className).toBe(`status ${status}`);
      expect(within(zone()).getByRole("progressbar").className).toBe(bar);
      expect(within(zone()).getByText(pct)).toBeTruthy();
      expect(within(zone()).getByText("DROP ZIP + MD + HTML HERE")).toBeTruthy();
    });

    it("opens the drop-zone menu, which pastes as a new build", async () => {
      const { shell } = await renderMain({ clipboard_read: () => ({ cut: false, files: [] }) });
      fireEvent.contextMenu(zone(), { clientX: 400, clientY: 120 });
      expect(menuLabels()).toEqual(["Paste files as a new build"]);
      fireEvent.click(screen.getByText("Paste files as a new build"));
      await settle();
      expect(shell.commands().at(-1)).toBe("clipboard_read");
      expect(toasts()).toEqual([["warn", "Nothing to paste. Copy files in Explorer first"]]);
    });

    it("does nothing on a click inside the shell", async () => {
      const { shell } = await renderMain();
      const before = shell.calls.length;
      fireEvent.click(zone());
      await settle();
      expect(shell.calls).toHaveLength(before);
      expect(zone().textContent).not.toContain("Demo:");
    });
  });
});
