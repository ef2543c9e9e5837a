// @vitest-environment node
import { describe, expect, it } from "vitest";
import { piCacheText } from "./piCacheText";

describe("the pi-gen cache line", () => {
  it.each([
    [null, "Checking..."],
    [{ present: false, bytes: null, unreachable: false }, "Nothing saved yet. The first Pi build saves the base so later ones are quicker."],
    [{ present: false, bytes: 5_000_000_000, unreachable: false }, "Nothing saved yet. The first Pi build saves the base so later ones are quicker."],
    [{ present: true, bytes: 6_400_000_000, unreachable: false }, "Saved base: 6.4 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 2_469_606_195, unreachable: false }, "Saved base: 2.5 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 1, unreachable: false }, "Saved base: 0.0 GB. Pi builds only redo your project part."],
    [{ present: true, bytes: 0, unreachable: false }, "Saved base: size unknown. Pi builds only redo your project part."],
    [{ present: true, bytes: null, unreachable: false }, "Saved base: size unknown. Pi builds only redo your project part."],
    [{ present: false, bytes: null, unreachable: true }, "The cache size could not be read because Linux (WSL) did not answer."],
    // Waiting for its own task in Linux is not Linux failing to answer.
    [{ present: false, bytes: null, busy: true }, "The cache size could not be read yet because Pelk Builder is still busy with another task in Linux (WSL)."],
  ])("%j reads %j", (info, text) => {
    expect(piCacheText(info)).toBe(text);
  });
});
