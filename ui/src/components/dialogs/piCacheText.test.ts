// @vitest-environment node
import { describe, expect, it } from "vitest";
import { piCacheText } from "./piCacheText";

describe("the pi-gen cache line", () => {
  it.each([
    [null, "Checking..."],
    [{ present: false, bytes: null }, "Nothing saved yet. The first Pi build saves the base so later ones are quicker."],
    [{ present: false, bytes: 5_000_000_000 }, "Nothing saved yet. The first Pi build saves the base so later ones are quicker."],
    [{ present: true, bytes: 6_400_000_000 }, "Saved base: 6.4 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 2_469_606_195 }, "Saved base: 2.5 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 1 }, "Saved base: 0.0 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 0 }, "Saved base: size unknown. Pi builds only redo your project part."],
    [{ present: true, bytes: null }, "Saved base: size unknown. Pi builds only redo your project part."],
  ])("%j reads %j", (info, text) => {
    expect(piCacheText(info)).toBe(text);
  });
});
