// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { buildMenu, dropZoneMenu, fileMenu, projectMenu } from "./menus";
import type { MenuItem } from "./menuItems";
import { build } from "../../test/records";
import type { BuildStatus, FileEntry } from "../../types";

const shape = (items: MenuItem[]) => items.map((i) => (i.sep ? "---" : i.disabled ? `(${i.label})` : i.label));
const actions = <K extends string>(...names: K[]) =>
  Object.fromEntries(names.map((n) => [n, vi.fn<(...args: unknown[]) => void>()])) as Record<K, ReturnType<typeof vi.fn<(...args: unknown[]) => void>>>;
const run = (items: MenuItem[], label: string) => items.find((i) => i.label === label)!.onClick!();

describe("menus", () => {
  it.each([
    [false, ["Rename", "Open folder", "Android options (APK, AAB, Google Play)...", "---", "Delete project..."]],
    [true, ["(Rename)", "Open folder", "(Android options (APK, AAB, Google Play)...)", "---", "(Delete project...)"]],
  ])("the project menu while running %s", (running, expected) => {
    const a = actions("rename", "openFolder", "androidOptions", "remove");
    const items = projectMenu(running, a);
    expect(shape(items)).toEqual(expected);
    run(items, "Open folder");
    run(items, "Delete project...");
    expect(a.openFolder).toHaveBeenCalledTimes(1);
    expect(a.remove).toHaveBeenCalledTimes(1);
  });

  it("the file menu", () => {
    const a = actions("open", "show", "cut", "copy", "copyPath", "paste");
    const items = fileMenu("0.0.78", a);
    expect(shape(items)).toEqual(["Open", "Show in folder", "---", "Cut", "Copy", "Copy file path", "---", "Paste into build 0.0.78"]);
    for (const [label, fn] of [
      ["Open", a.open],
      ["Show in folder", a.show],
      ["Cut", a.cut],
      ["Copy", a.copy],
      ["Copy file path", a.copyPath],
      ["Paste into build 0.0.78", a.paste],
    ] as const) {
      run(items, label);
      expect(fn).toHaveBeenCalledTimes(1);
    }
  });

  const files = (...rels: string[]): FileEntry[] => rels.map((rel) => ({ rel, size: 1 }));
  it.each([
    ["success", files("build.log", "docs/a.md", "output/b.exe", "source/s.zip"), false, false],
    ["success", files("build.log", "source/s.zip", "files/x"), true, false],
    ["manual", files(), true, false],
    ["building", files("source/s.zip"), true, true],
    ["failed", files("docs/readme.md"), false, false],
  ] as const)("the build menu of a %s build with %j", (status, list, uploadOff, deleteOff) => {
    const a = actions("openFolder", "copyPath", "copyUploadSet", "paste", "remove");
    const detail = { ...build({ id: "1.2.3", status: status as BuildStatus }), files: list };
    const items = buildMenu(detail, a);
    const upload = "Copy exe + docs (for uploading)";
    expect(shape(items)).toEqual([
      "Open build folder",
      "Copy build folder path",
      "---",
      uploadOff ? `(${upload})` : upload,
      "---",
      "Paste into build 1.2.3",
      "---",
      deleteOff ? "(Delete build...)" : "Delete build...",
    ]);
    run(items, upload);
    expect(a.copyUploadSet).toHaveBeenCalledWith(list.map((f) => f.rel).filter((r) => /^(output|docs)\//.test(r)));
  });

  it("the drop-zone menu", () => {
    const paste = vi.fn();
    const items = dropZoneMenu(paste);
    expect(shape(items)).toEqual(["Paste files as a new build"]);
    run(items, "Paste files as a new build");
    expect(paste).toHaveBeenCalledTimes(1);
  });
});
