import { afterEach, describe, expect, it } from "vitest";
import { readLastProject, storeLastProject } from "./lastProject";
import { breakStorageCalls, removeStorage } from "../test/failingStorage";

describe("last project", () => {
  it("reads back what was stored under pelkb.lastProject", () => {
    storeLastProject("Pelk Decoder");
    expect(window.localStorage.getItem("pelkb.lastProject")).toBe("Pelk Decoder");
    expect(readLastProject()).toBe("Pelk Decoder");
  });

  it("reads none when nothing is stored", () => {
    expect(readLastProject()).toBeNull();
  });

  it("ignores storage calls that throw", () => {
    breakStorageCalls();
    expect(() => storeLastProject("Pelk Decoder")).not.toThrow();
    expect(readLastProject()).toBeNull();
  });

  describe("without local storage", () => {
    let restore = () => {};
    afterEach(() => restore());

    it("reads none and stores nothing, without failing", () => {
      restore = removeStorage();
      expect(() => storeLastProject("P")).not.toThrow();
      expect(readLastProject()).toBeNull();
    });
  });
});
