import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { box, shot, withPage } from "./harness.mjs";
import { library } from "./records.mjs";

describe("layout", () => {
  it("puts the top bar over a 290 px project column and the builds over a 250 px log", async () => {
    await withPage({ answers: library(), lastProject: "Pelk Decoder" }, async (page) => {
      await page.waitForSelector(".build");
      await shot(page, "layout-dark");
      const top = await box(page, ".topbar");
      assert.equal(top.y, 0);
      assert.equal(top.height, 50, "the dark top bar is 50 px high");
      const [projects, builds, log] = await page.locator(".main > *").evaluateAll((els) => {
        const p = els[0].getBoundingClientRect();
        const right = els[1].children;
        return [p, right[0].getBoundingClientRect(), right[1].getBoundingClientRect()].map((r) => ({
          x: r.x,
          y: r.y,
          width: r.width,
          height: r.height,
        }));
      });
      assert.equal(projects.width, 290);
      assert.equal(projects.x, 12);
      assert.equal(builds.x, 12 + 290 + 12);
      assert.equal(builds.width, 1280 - 12 - 290 - 12 - 12);
      assert.equal(log.height, 250);
      assert.equal(log.y, builds.y + builds.height + 12);
      assert.equal(log.y + log.height, 800 - 12);
    });
  });
});
