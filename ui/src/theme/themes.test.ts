import { afterEach, describe, expect, it } from "vitest";
import { applyTheme, readTheme, THEMES } from "./themes";
import { breakStorageCalls, removeStorage } from "../test/failingStorage";

const KEY = "pelk-builder-theme";

describe("readTheme", () => {
  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["neon", "neon"],
    ["Light", "dark"],
    ["solarized", "dark"],
    ["", "dark"],
  ])("stored %j reads as %j", (stored, theme) => {
    window.localStorage.setItem(KEY, stored);
    expect(readTheme()).toBe(theme);
  });

  it("reads dark when nothing is stored", () => {
    expect(readTheme()).toBe("dark");
  });

  it("reads dark when local storage throws", () => {
    breakStorageCalls();
    expect(readTheme()).toBe("dark");
  });

  describe("without local storage", () => {
    let restore = () => {};
    afterEach(() => restore());

    it("reads dark and applies without failing", () => {
      restore = removeStorage();
      expect(readTheme()).toBe("dark");
      expect(() => applyTheme("neon")).not.toThrow();
      expect(document.documentElement.getAttribute("data-theme")).toBe("neon");
    });
  });
});

describe("applyTheme", () => {
  it.each(THEMES.map((t) => [t]))("sets data-theme and stores %s", (theme) => {
    applyTheme(theme);
    expect(document.documentElement.getAttribute("data-theme")).toBe(theme);
    expect(window.localStorage.getItem(KEY)).toBe(theme);
  });

  it("still sets the theme when storing fails", () => {
    breakStorageCalls();
    applyTheme("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });

  it("lists the themes in their order", () => {
    expect(THEMES).toEqual(["dark", "light", "neon"]);
  });
});
