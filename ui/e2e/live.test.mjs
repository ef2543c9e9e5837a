import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { box, emit, gone, shot, soon, withPage } from "./harness.mjs";
import { library } from "./records.mjs";

const RUNNING = { ...library({ count: 14, building: true }), cancel_build: null };
const LIVE = { project: "Pelk Decoder", id: "0.0.84" };

describe("a running build", () => {
  it("keeps its drop zone stuck at the top of the builds while the rows scroll under it", async () => {
    await withPage({ answers: RUNNING, lastProject: "Corvane Image" }, async (page) => {
      await page.waitForSelector(".dropzone.busy.stuck");
      const body = page.locator(".panel-b:has(.dropzone)");
      const before = await box(page, ".dropzone");
      const bodyBox = await body.boundingBox();
      await body.evaluate((el) => el.scrollTo(0, el.scrollHeight));
      assert.ok((await body.evaluate((el) => el.scrollTop)) > 300, "the rows scrolled");
      const after = await box(page, ".dropzone");
      assert.equal(after.y, before.y, "the zone stays where it was");
      assert.ok(after.y >= bodyBox.y && after.y <= bodyBox.y + 12);
      // The zone lies over the rows that pass behind it.
      const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).closest(".dropzone, .build")?.className, {
        x: after.x + after.width / 2,
        y: after.y + after.height / 2,
      });
      assert.equal(hit, "dropzone busy stuck");
      const style = await page.locator(".dropzone").evaluate((el) => {
        const s = getComputedStyle(el);
        return { position: s.position, z: s.zIndex, border: s.borderTopStyle, shadow: s.boxShadow };
      });
      assert.deepEqual([style.position, style.z, style.border], ["sticky", "20", "solid"]);
      assert.match(style.shadow, /0px -10px 0px 0px.*0px 12px 0px 0px/);
      await shot(page, "sticky-drop-zone");

      // A dialog's backdrop lies over the stuck zone, the toasts over the backdrop.
      await page.locator(".build").nth(3).getByRole("button", { name: /Delete build/ }).click();
      await page.getByRole("button", { name: "Delete build", exact: true }).waitFor();
      const z = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).className, { x: after.x + 5, y: after.y + 5 });
      assert.equal(z, "scrim");
    });
  });

  it("shows its log live and keeps the end in view", async () => {
    await withPage({ answers: RUNNING }, async (page) => {
      await page.waitForSelector(".dropzone.busy.stuck");
      await page.getByText("live · 0.0.84").waitFor();
      await emit(page, "build-stage", { ...LIVE, stage: "npm install" });
      await emit(page, "build-progress", { ...LIVE, pct: 37.4 });
      await page.evaluate((live) => {
        for (let i = 1; i <= 400; i++) window.__fake.emit("build-log", { ...live, line: `line ${i} ${"=".repeat(i % 90)}` });
      }, LIVE);
      await page.waitForFunction(() => document.querySelector(".log").textContent.includes("line 400"));
      // The log follows its end as its blocks are measured, a frame or more after the text arrives.
      const atEnd = () =>
        soon(
          () => page.locator(".log").evaluate((el) => ({ gap: el.scrollHeight - el.clientHeight - el.scrollTop, tall: el.scrollHeight > el.clientHeight })),
          (end) => end.tall && end.gap <= 1,
        );
      let end = await atEnd();
      assert.ok(end.tall);
      assert.ok(end.gap <= 1, `the log shows its end (${end.gap} px short)`);
      await page.getByText("npm install...").waitFor();
      await page.getByText("37%").waitFor();
      await shot(page, "live-log");

      // Read back up, then more lines arrive: the view goes to the end again.
      await page.locator(".log").evaluate((el) => el.scrollTo(0, 0));
      await emit(page, "build-log", { ...LIVE, line: "line 401" });
      await page.waitForFunction(() => document.querySelector(".log").textContent.endsWith("line 401"));
      end = await atEnd();
      assert.ok(end.gap <= 1, `the log went back to its end (${end.gap} px short)`);

      // Hidden and shown again: still at the end.
      const logButton = (name) => page.locator(".panel:has(.label:text-is('Log')) .panel-h button", { hasText: name });
      await logButton("Hide").click();
      await gone(page.locator(".log"));
      const log = await box(page, ".panel:has(.label:text-is('Log'))");
      assert.ok(log.height < 60, "a hidden log panel is only as high as its header");
      await logButton("Show").click();
      end = await atEnd();
      assert.ok(end.gap <= 1);

      // The build ends: the result banner and the toast.
      await emit(page, "build-finished", {
        id: "0.0.84",
        project: "Pelk Decoder",
        createdTs: 1_741_183_620,
        status: "success",
        zipName: null,
        appName: null,
        appVersion: null,
        durationSecs: 412,
        note: "",
        outputs: ["app.exe"],
        error: null,
      });
      await page.getByText("build complete").waitFor();
      await page.getByText("Build 0.0.84 finished: app.exe").waitFor();
      await shot(page, "build-complete");
    });
  });
});
