import { describe, expect, it } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { menuLabels, projectRow, renderMain, settle, throwing, toasts } from "../test/renderMain";
import { build, project } from "../test/records";
import { deferred } from "../test/fakeShell";
import type { ProjectSummary } from "../types";

describe("Projects panel", () => {
  it("lists each project with its line; the separators keep their two blanks", async () => {
    await renderMain({ active_build: () => ({ project: "B", id: "0.0.1" }) });
    const subs = [...document.querySelectorAll(".proj .sub")].map((s) => s.textContent);
    expect(subs).toEqual([
      "2 builds  ·  last 05 Mar 2025, 14:07",
      "1 build  ·  last 05 Mar 2025, 14:07  ·  BUILDING",
      "0 builds",
    ]);
    expect(projectRow("B").className).toBe("proj sel");
  });

  it("wraps a project's line only after a dot, so no line of it starts with one", async () => {
    await renderMain({ active_build: () => ({ project: "B", id: "0.0.1" }) });
    // A part never breaks inside; the line may break between parts.
    const parts = [...projectRow("B").querySelectorAll(".sub > span")].map((s) => s.textContent);
    expect(parts).toEqual(["1 build  ·", "last 05 Mar 2025, 14:07  ·", "BUILDING"]);
  });

  it.each([
    ["a click", (row: HTMLElement) => fireEvent.click(row)],
    ["Enter", (row: HTMLElement) => fireEvent.keyDown(row, { key: "Enter" })],
    ["Space", (row: HTMLElement) => fireEvent.keyDown(row, { key: " " })],
  ])("selects a project on %s", async (_, press) => {
    const { shell } = await renderMain();
    press(projectRow("C"));
    await settle();
    expect(projectRow("C").className).toBe("proj sel");
    expect(screen.getByText("C", { selector: ".panel-h .label" })).toBeTruthy();
    expect(shell.calls.at(-1)).toEqual({ command: "list_builds", args: { project: "C" } });
  });

  it("invites the first project when the library is empty", async () => {
    await renderMain({ list_projects: () => [] });
    expect(
      screen.getByText("No projects yet. Click + New to add your first one (for example Pelk Decoder), then drop its zip in.").className,
    ).toBe("dim");
    expect(screen.getByText("Select a project on the left, or create one.")).toBeTruthy();
  });

  describe("the new-project box", () => {
    const box = () => screen.getByPlaceholderText("Project name (e.g. Pelk Decoder)") as HTMLInputElement;

    it("creates the project as typed and selects the cleaned name the core answers", async () => {
      let list = [project("A", 2), project("B", 1), project("C")];
      const { shell } = await renderMain({
        list_projects: () => list,
        create_project: (a) => {
          list = [...list, project("Pelk Decoder")];
          return project(String(a.name).trim().replace(/\.+$/, ""));
        },
      });
      fireEvent.click(screen.getByText("+ New"));
      expect(document.activeElement).toBe(box());
      fireEvent.change(box(), { target: { value: "  Pelk Decoder.. " } });
      fireEvent.keyDown(box(), { key: "Enter" });
      await settle();
      expect(shell.calls.find((c) => c.command === "create_project")!.args).toEqual({ name: "  Pelk Decoder.. ", startBuild: null });
      expect(screen.queryByPlaceholderText("Project name (e.g. Pelk Decoder)")).toBeNull();
      expect(projectRow("Pelk Decoder").className).toBe("proj sel");
    });

    it("keeps the box and the text when the core refuses", async () => {
      await renderMain({ create_project: throwing("Name cannot be empty") });
      fireEvent.click(screen.getByText("+ New"));
      fireEvent.change(box(), { target: { value: "  " } });
      fireEvent.click(screen.getByText("Create"));
      await settle();
      expect(box().value).toBe("  ");
      expect(toasts()).toEqual([["error", "Name cannot be empty"]]);
    });

    it("empties an open box on + New and closes on Cancel", async () => {
      await renderMain({ list_projects: () => [] });
      fireEvent.click(screen.getByText("+ New"));
      expect(screen.queryByText(/No projects yet/)).toBeNull();
      fireEvent.change(box(), { target: { value: "half" } });
      fireEvent.click(screen.getByText("+ New"));
      expect(box().value).toBe("");
      fireEvent.click(screen.getByText("Cancel"));
      expect(screen.queryByPlaceholderText("Project name (e.g. Pelk Decoder)")).toBeNull();
    });
  });

  describe("the project menu", () => {
    it("opens below the options button without selecting the project", async () => {
      await renderMain();
      const button = within(projectRow("B")).getByLabelText("Options for B");
      expect(button.getAttribute("data-tip")).toBe("Project options");
      button.getBoundingClientRect = () => ({ left: 250, bottom: 130, top: 104, right: 276, width: 26, height: 26, x: 250, y: 104, toJSON: () => 0 });
      fireEvent.click(button);
      const menu = document.querySelector(".ctx") as HTMLElement;
      expect([menu.style.left, menu.style.top]).toEqual(["250px", "132px"]);
      expect(menuLabels()).toEqual(["Rename", "Open folder", "Android options (APK, AAB, Google Play)...", "---", "Delete project..."]);
      expect(projectRow("A").className).toBe("proj sel");
    });

    it("opens at the pointer on a right-click, with the building project's changes disabled", async () => {
      await renderMain({ active_build: () => ({ project: "A", id: "0.0.2" }) });
      fireEvent.contextMenu(projectRow("A"), { clientX: 40, clientY: 90 });
      const menu = document.querySelector(".ctx") as HTMLElement;
      expect([menu.style.left, menu.style.top]).toEqual(["40px", "90px"]);
      expect(menuLabels()).toEqual([
        "(Rename)",
        "Open folder",
        "(Android options (APK, AAB, Google Play)...)",
        "---",
        "(Delete project...)",
      ]);
    });

    it("opens the folder, and shows a failure", async () => {
      const { shell } = await renderMain({ open_path: throwing("Project 'B' not found") });
      fireEvent.contextMenu(projectRow("B"));
      fireEvent.click(screen.getByText("Open folder"));
      await settle();
      expect(shell.calls.at(-1)).toEqual({ command: "open_path", args: { project: "B", id: null, rel: null, reveal: false } });
      expect(toasts()).toEqual([["error", "Project 'B' not found"]]);
      expect(document.querySelector(".ctx")).toBeNull();
    });
  });

  describe("renaming", () => {
    const rename = async (name: string, value: string) => {
      fireEvent.contextMenu(projectRow(name));
      fireEvent.click(screen.getByText("Rename"));
      expect(screen.getByText("Rename project")).toBeTruthy();
      const field = screen.getByDisplayValue(name);
      fireEvent.change(field, { target: { value } });
      fireEvent.click(screen.getByText("Rename", { selector: ".btn-primary" }));
      await settle();
    };

    it("renames the selected project, selects the new name and says so", async () => {
      let list = [project("A", 2), project("B", 1)];
      const { shell } = await renderMain({
        list_projects: () => list,
        rename_project: () => {
          list = [project("B", 1), project("Zed", 2)];
          return project("Zed", 2);
        },
      });
      await rename("A", " Zed ");
      expect(shell.calls.find((c) => c.command === "rename_project")!.args).toEqual({ oldName: "A", newName: " Zed " });
      expect(projectRow("Zed").className).toBe("proj sel");
      expect(toasts()).toEqual([["info", "Renamed to Zed"]]);
      expect(document.querySelector(".scrim")).toBeNull();
    });

    it("keeps the selection when another project is renamed", async () => {
      await renderMain({ rename_project: () => project("Bee", 1) });
      await rename("B", "Bee");
      expect(projectRow("A").className).toBe("proj sel");
    });

    it("sends nothing for the same name with blanks around it", async () => {
      const { shell } = await renderMain();
      await rename("B", "  B  ");
      expect(shell.commands()).not.toContain("rename_project");
      expect(toasts()).toEqual([]);
      expect(document.querySelector(".scrim")).toBeNull();
    });

    it("closes before sending and shows the refusal", async () => {
      await renderMain({ rename_project: throwing("A build of this project is running. Wait for it to finish or cancel it first.") });
      await rename("B", "New");
      expect(document.querySelector(".scrim")).toBeNull();
      expect(toasts()).toEqual([["error", "A build of this project is running. Wait for it to finish or cancel it first."]]);
    });
  });

  describe("deleting", () => {
    const ask = (name: string) => {
      fireEvent.contextMenu(projectRow(name));
      fireEvent.click(screen.getByText("Delete project..."));
      return document.querySelector(".modal") as HTMLElement;
    };

    it.each([
      ["A", "This permanently removes the project folder and all 2 builds in it: zips, installers, exes, documents and logs. It cannot be undone."],
      ["B", "This permanently removes the project folder and all 1 build in it: zips, installers, exes, documents and logs. It cannot be undone."],
      ["C", "This permanently removes the project folder: zips, installers, exes, documents and logs. It cannot be undone."],
    ])("asks about %s", async (name, text) => {
      await renderMain();
      const dialog = ask(name);
      expect(within(dialog).getByText("Delete project?")).toBeTruthy();
      expect(within(dialog).getByText(name, { selector: ".mid" })).toBeTruthy();
      expect(dialog.textContent).toContain(`Are you sure you want to delete ${name}?`);
      expect(within(dialog).getByText(text).className).toBe("dim");
      expect(within(dialog).getByText("Delete project").className).toBe("btn btn-danger");
    });

    it.each([
      ["the selected project", "A", "B"],
      ["another project", "B", "A"],
    ])("deleting %s then selects %s", async (_, name, selected) => {
      let list: ProjectSummary[] = [project("A", 2), project("B", 1), project("C")];
      const { shell } = await renderMain({
        list_projects: () => list,
        delete_project: (a) => {
          list = list.filter((p) => p.name !== a.name);
          return null;
        },
      });
      fireEvent.click(within(ask(name)).getByText("Delete project"));
      expect(document.querySelector(".scrim")).toBeNull();
      await settle();
      expect(shell.calls.find((c) => c.command === "delete_project")!.args).toEqual({ name });
      expect(projectRow(selected).className).toBe("proj sel");
      expect(screen.queryByText(name, { selector: ".proj .name" })).toBeNull();
      expect(toasts()).toEqual([["info", `Deleted project ${name}`]]);
    });

    it("selects nothing after deleting the last project", async () => {
      let list = [project("A")];
      await renderMain({
        list_projects: () => list,
        delete_project: () => {
          list = [];
          return null;
        },
      });
      fireEvent.click(within(ask("A")).getByText("Delete project"));
      await settle();
      expect(document.querySelector(".proj")).toBeNull();
      expect(screen.getByText("Select a project on the left, or create one.")).toBeTruthy();
    });

    it("shows a refusal and keeps the list", async () => {
      await renderMain({ delete_project: throwing("Could not delete the project (busy). Close any Explorer window or program using its folder and try again.") });
      fireEvent.click(within(ask("A")).getByText("Delete project"));
      await settle();
      expect(projectRow("A").className).toBe("proj sel");
      expect(toasts()).toEqual([
        ["error", "Could not delete the project (busy). Close any Explorer window or program using its folder and try again."],
      ]);
    });

    it("after a delete that stopped part-way, shows the error and what is left of the project", async () => {
      const error = "Could not delete the project (0.0.2 could not be removed: Permission denied). Close any Explorer window or program using its folder and try again.";
      let list = [project("A", 2), project("B", 1), project("C")];
      let builds = [build({ id: "0.0.2", project: "A" }), build({ id: "0.0.1", project: "A" })];
      const { shell } = await renderMain({
        list_projects: () => list,
        list_builds: () => builds,
        delete_project: () => {
          list = [project("A", 1), project("B", 1), project("C")];
          builds = [builds[0]];
          throw error;
        },
      });
      fireEvent.click(within(ask("A")).getByText("Delete project"));
      await settle();
      expect(shell.commands().slice(-3)).toEqual(["delete_project", "list_projects", "list_builds"]);
      expect(projectRow("A").querySelector(".sub")!.textContent).toBe("1 build  ·  last 05 Mar 2025, 14:07");
      expect([...document.querySelectorAll(".build .build-id")].map((b) => b.textContent)).toEqual(["0.0.2"]);
      expect(toasts()).toEqual([["error", error]]);
    });

    it("does nothing on Cancel", async () => {
      const { shell } = await renderMain();
      fireEvent.click(within(ask("A")).getByText("Cancel"));
      expect(document.querySelector(".scrim")).toBeNull();
      expect(shell.commands()).not.toContain("delete_project");
    });

    it("a list answer that comes late still lands", async () => {
      const later = deferred<ProjectSummary[]>();
      let calls = 0;
      await renderMain({ list_projects: () => (++calls === 1 ? [project("A"), project("B")] : later.promise), delete_project: () => null });
      fireEvent.click(within(ask("A")).getByText("Delete project"));
      await settle();
      later.resolve([project("B")]);
      await settle();
      expect(projectRow("B").className).toBe("proj sel");
    });
  });
});
