// @vitest-environment node
import { describe, expect, it } from "vitest";
import { fileGroupKey, groupFiles, shownName, uploadSet } from "./fileGroups";

describe("file groups", () => {
  it.each([
    ["output/app.exe", "output", "app.exe"],
    ["output/win/app.exe", "output", "win/app.exe"],
    ["docs/Build log.md", "docs", "Build log.md"],
    ["source/p-0.0.78.zip", "source", "p-0.0.78.zip"],
    ["files/notes/a.txt", "files", "notes/a.txt"],
    ["build.log", "", "build.log"],
    ["android/notes.txt", "", "android/notes.txt"],
    ["Output/app.exe", "", "Output/app.exe"],
    ["outputs/app.exe", "", "outputs/app.exe"],
    ["output", "", "output"],
    ["/output/app.exe", "", "/output/app.exe"],
  ])("%s belongs to group %j and shows as %s", (rel, key, name) => {
    expect(fileGroupKey(rel)).toBe(key);
    expect(shownName(rel)).toBe(name);
  });

  it("lists the groups that have files in display order, each file once, in the order received", () => {
    const files = [
      { rel: "build.log", size: 1 },
      { rel: "source/b.zip", size: 2 },
      { rel: "output/z.exe", size: 3 },
      { rel: "android/x.txt", size: 4 },
      { rel: "output/a.msi", size: 5 },
    ];
    expect(groupFiles(files).map((g) => [g.title, g.files.map((f) => f.rel)])).toEqual([
      ["Output (installer / exe)", ["output/z.exe", "output/a.msi"]],
      ["Source zip", ["source/b.zip"]],
      ["Log", ["build.log", "android/x.txt"]],
    ]);
    expect(groupFiles([])).toEqual([]);
  });

  it("takes the files under output and docs as the upload set, in file order", () => {
    const rels = ["build.log", "docs/a.md", "files/x", "output/b.exe", "source/s.zip", "docsx/y"];
    expect(uploadSet(rels.map((rel) => ({ rel, size: 0 })))).toEqual(["docs/a.md", "output/b.exe"]);
  });
});
