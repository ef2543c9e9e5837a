import { describe, expect, it } from "vitest";
import { appendLogLines, bannerFor, finishedToast, followBuild, withProgress, withStage, type LiveBuild } from "./liveBuildRules";
import { meta } from "../test/records";

const live: LiveBuild = { project: "P", id: "0.0.2", stage: "npm install", pct: 40, startedAt: 1000 };

describe("followBuild", () => {
  it("starts at 0 % with the given stage", () => {
    expect(followBuild("P", "0.0.2", "Starting", 5)).toEqual({ project: "P", id: "0.0.2", stage: "Starting", pct: 0, startedAt: 5 });
  });
});

describe("withStage", () => {
  it.each([
    ["the live build", { project: "P", id: "0.0.2", stage: "Collecting files" }, "Collecting files"],
    ["another build number", { project: "P", id: "0.0.3", stage: "Collecting files" }, "npm install"],
    ["another project", { project: "Q", id: "0.0.2", stage: "Collecting files" }, "npm install"],
  ])("for %s", (_, ev, stage) => {
    expect(withStage(live, ev)?.stage).toBe(stage);
  });

  it("changes nothing without a live build", () => {
    expect(withStage(null, { project: "P", id: "0.0.2", stage: "x" })).toBeNull();
  });
});

describe("withProgress", () => {
  it.each([
    ["a higher percentage", { project: "P", id: "0.0.2", pct: 41.5 }, 41.5],
    ["a lower percentage", { project: "P", id: "0.0.2", pct: 12 }, 40],
    ["an equal percentage", { project: "P", id: "0.0.2", pct: 40 }, 40],
    ["a null percentage", { project: "P", id: "0.0.2", pct: null }, 40],
    ["another build number", { project: "P", id: "0.0.3", pct: 90 }, 40],
    ["another project", { project: "Q", id: "0.0.2", pct: 90 }, 40],
  ])("for %s", (_, ev, pct) => {
    expect(withProgress(live, ev)?.pct).toBe(pct);
  });

  it("keeps the same record when nothing changes", () => {
    expect(withProgress(live, { project: "P", id: "0.0.2", pct: 10 })).toBe(live);
  });

  it("changes nothing without a live build", () => {
    expect(withProgress(null, { project: "P", id: "0.0.2", pct: 50 })).toBeNull();
  });
});

describe("appendLogLines", () => {
  const lines = (from: number, n: number) => Array.from({ length: n }, (_, i) => `line ${from + i}`);

  it.each([
    ["below the limit", 10, 5, 15, "line 0"],
    ["up to the limit exactly", 3990, 10, 4000, "line 0"],
    ["past the limit", 3990, 20, 4000, "line 10"],
    ["a batch bigger than the limit", 0, 4500, 4000, "line 500"],
  ])("%s", (_, have, add, length, first) => {
    const result = appendLogLines(lines(0, have), lines(have, add));
    expect(result).toHaveLength(length);
    expect(result[0]).toBe(first);
    expect(result[result.length - 1]).toBe(`line ${have + add - 1}`);
  });
});

describe("bannerFor", () => {
  it.each([
    ["success", live, 100],
    ["failed", live, 40],
    ["cancelled", live, 40],
    ["failed", null, 0],
    ["success", null, 100],
  ] as const)("a %s build with live build %j shows %i %%", (status, liveBuild, pct) => {
    expect(bannerFor(meta({ project: "P", id: "0.0.2", status }), liveBuild)).toEqual({ project: "P", id: "0.0.2", status, pct });
  });
});

describe("finishedToast", () => {
  it.each([
    [{ status: "success", outputs: ["a.exe", "a.msi"] }, "Build 0.0.78 finished: a.exe, a.msi", "info"],
    [{ status: "success", outputs: [] }, "Build 0.0.78 finished: ", "info"],
    [{ status: "cancelled" }, "Build 0.0.78 cancelled", "warn"],
    [{ status: "failed", error: "`npm install` failed (exit code 1)" }, "Build 0.0.78 failed: `npm install` failed (exit code 1)", "error"],
    [{ status: "failed", error: null }, "Build 0.0.78 failed: see log", "error"],
    [{ status: "interrupted", error: null }, "Build 0.0.78 failed: see log", "error"],
  ] as const)("%j", (over, msg, kind) => {
    expect(finishedToast(meta({ ...over, outputs: [...("outputs" in over ? over.outputs : [])] }))).toEqual({ msg, kind });
  });
});
