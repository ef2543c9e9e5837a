import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { box, emit, sent, settlesTo, shot, withPage } from "./harness.mjs";
import { library } from "./records.mjs";

const START = { meta: { id: "0.0.74", project: "Pelk Decoder", status: "building" }, building: true, extraZips: 0, idNote: null, needsSetup: null };

/** The centre of an element in physical pixels of the web view. */
async function physicalCentre(page, selector, ratio) {
  const b = await box(page, selector);
  return { x: Math.round((b.x + b.width / 2) * ratio), y: Math.round((b.y + b.height / 2) * ratio) };
}

// The lit drop targets; the page lights them a moment after an event is sent.
const hot = (page) => page.locator(".hot").evaluateAll((els) => els.map((e) => e.getAttribute("data-drop")));

describe("drop targeting at a device pixel ratio of 2", () => {
  it("highlights what lies under the pointer and files the drop there", async () => {
    const answers = { ...library(), drop_files: START };
    await withPage({ answers, lastProject: "Pelk Decoder", dpr: 2 }, async (page) => {
      await page.waitForSelector(".build");
      assert.equal(await page.evaluate(() => window.devicePixelRatio), 2);
      assert.equal(await page.evaluate(() => window.__fake.listening("window:drag-drop")), 1);

      const row = await physicalCentre(page, '[data-drop="build:0.0.72"] .build-h', 2);
      await emit(page, "window:drag-drop", { type: "enter", paths: ["C:\\notes.md"], position: row });
      await settlesTo(() => hot(page), ["build:0.0.72"]);
      await shot(page, "drop-hot-row-dpr2");

      // The CSS position of the same row would point elsewhere: the ratio matters.
      const zone = await physicalCentre(page, ".dropzone", 2);
      await emit(page, "window:drag-drop", { type: "over", position: zone });
      await settlesTo(() => hot(page), ["newbuild"]);
      await shot(page, "drop-hot-zone-dpr2");

      await emit(page, "window:drag-drop", { type: "drop", paths: ["C:\\notes.md"], position: row });
      await page.waitForFunction(() => window.__fake.sent("add_files").length === 1);
      assert.deepEqual(await sent(page, "add_files"), [
        { project: "Pelk Decoder", id: "0.0.72", paths: ["C:\\notes.md"], moveFromLibrary: false },
      ]);
      await settlesTo(() => hot(page), []);
      await page.getByText("Filed 1 item under build 0.0.72").waitFor();

      const log = await physicalCentre(page, ".log", 2);
      await emit(page, "window:drag-drop", { type: "over", position: log });
      await settlesTo(() => hot(page), []);
      await emit(page, "window:drag-drop", { type: "drop", paths: ["C:\\Pelk-Decoder-0.0.74.zip"], position: log });
      await page.waitForSelector(".dropzone.busy.stuck");
      assert.deepEqual(await sent(page, "drop_files"), [{ project: "Pelk Decoder", paths: ["C:\\Pelk-Decoder-0.0.74.zip"] }]);
      await page.getByText("Starting...").waitFor();
      await page.getByText("live · 0.0.74").waitFor();
      await shot(page, "drop-started-dpr2");
    });
  });

  it("a drag that leaves the window clears the highlight", async () => {
    await withPage({ answers: library(), lastProject: "Pelk Decoder", dpr: 2 }, async (page) => {
      await page.waitForSelector(".build");
      await emit(page, "window:drag-drop", { type: "enter", paths: ["C:\\a"], position: await physicalCentre(page, ".dropzone", 2) });
      await settlesTo(() => hot(page), ["newbuild"]);
      await emit(page, "window:drag-drop", { type: "leave" });
      await settlesTo(() => hot(page), []);
    });
  });
});
