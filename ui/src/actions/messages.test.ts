// @vitest-environment node
import { describe, expect, it } from "vitest";
import { copiedToast, dropToast, filedToast, pastedToast, pathCopiedToast } from "./messages";
import { meta } from "../test/records";

const drop = (building: boolean, extraZips: number, idNote: string | null) => ({
  meta: meta({ id: "0.0.79" }),
  building,
  extraZips,
  idNote,
  needsSetup: null,
});
const NOTE = "Build 0.0.78 already exists, so this was filed as 0.0.79";

describe("toast texts", () => {
  it.each([
    [true, 0, null, "Build 0.0.79 started", "info"],
    [true, 1, null, "Build 0.0.79 started. 1 other zip was filed but not built", "warn"],
    [true, 3, null, "Build 0.0.79 started. 3 other zips were filed but not built", "warn"],
    [true, 0, NOTE, `Build 0.0.79 started. ${NOTE}`, "warn"],
    [true, 2, NOTE, `Build 0.0.79 started. 2 other zips were filed but not built. ${NOTE}`, "warn"],
    [false, 0, null, "Filed as build 0.0.79. No zip in the drop, so nothing to build", "info"],
    [false, 0, NOTE, `Filed as build 0.0.79. No zip in the drop, so nothing to build. ${NOTE}`, "info"],
  ])("a drop (building %s, %i more zips, note %j) toasts %j as %s", (building, extra, note, msg, kind) => {
    expect(dropToast(drop(building, extra, note))).toEqual({ msg, kind });
  });

  it.each([
    [filedToast(1, "0.0.7"), "Filed 1 item under build 0.0.7"],
    [filedToast(0, "0.0.7"), "Filed 0 items under build 0.0.7"],
    [filedToast(2, "0.0.7"), "Filed 2 items under build 0.0.7"],
    [pastedToast(1, "1.2"), "Pasted 1 item into build 1.2"],
    [pastedToast(5, "1.2"), "Pasted 5 items into build 1.2"],
    [copiedToast(1, false), "Copied 1 file. Paste in Explorer, an upload box, or into another build"],
    [copiedToast(2, false), "Copied 2 files. Paste in Explorer, an upload box, or into another build"],
    [copiedToast(1, true), "Cut 1 file. Paste in Explorer, an upload box, or into another build"],
    [copiedToast(3, true), "Cut 3 files. Paste in Explorer, an upload box, or into another build"],
    [pathCopiedToast("C:\\Pelk Builder\\P\\0.0.1"), "Path copied: C:\\Pelk Builder\\P\\0.0.1"],
  ])("%j", (text, expected) => {
    expect(text).toBe(expected);
  });
});
