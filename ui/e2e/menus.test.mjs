import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { box, gone, shot, withPage } from "./harness.mjs";
import { library } from "./records.mjs";

const W = 1000;
const H = 640;

async function menuBox(page) {
  await page.waitForSelector(".ctx");
  return box(page, ".ctx");
}

describe("context menus near the window's edges", () => {
  it("stay fully inside the window, 4 px from the edges", async () => {
    await withPage({ answers: library({ count: 12 }), lastProject: "Pelk Decoder", width: W, height: H }, async (page) => {
      await page.waitForSelector(".build");
      await page.getByRole("button", { name: "Hide" }).click();
      // The rows take the log's room.
      await gone(page.locator(".log"));
      const rows = page.locator(".build-h");
      const last = await rows.nth(await page.evaluate(() => {
        // The lowest row header still fully in view.
        const all = [...document.querySelectorAll(".build-h")];
        const body = document.querySelector(".panel-b:has(.dropzone)").getBoundingClientRect();
        return all.reduce((best, el, i) => (el.getBoundingClientRect().bottom <= body.bottom ? i : best), 0);
      })).boundingBox();

      // A right-click near the bottom-right corner, on the row's duration.
      const duration = await page.evaluate(() => {
        const cells = [...document.querySelectorAll(".build-h")].map((h) => h.querySelectorAll(".build-when > .dim"));
        return cells[0][cells[0].length - 1].getBoundingClientRect().right - 4;
      });
      const x = Math.round(duration);
      const y = Math.round(last.y + last.height / 2);
      assert.ok(x + 220 > W - 4, "the menu would not fit right of the pointer");
      await page.mouse.click(x, y, { button: "right" });
      const m = await menuBox(page);
      assert.equal(await page.evaluate(() => document.querySelector(".app").scrollLeft + document.querySelector(".app").scrollTop), 0, "the frame did not scroll");
      assert.ok(y + m.height > H - 4, "the menu would not fit below the pointer");
      assert.equal(Math.round(m.x + m.width), W - 4);
      assert.equal(Math.round(m.y + m.height), H - 4);
      await shot(page, "menu-bottom-right");

      // Escape closes it; the web view's own menu never showed (the page got the right-click).
      await page.keyboard.press("Escape");
      await gone(page.locator(".ctx"));

      // Near the top-left: at the pointer.
      const p = await page.locator(".proj").first().boundingBox();
      await page.mouse.click(p.x + 10, p.y + 10, { button: "right" });
      const pm = await menuBox(page);
      assert.ok(Math.abs(pm.x - (p.x + 10)) <= 1 && Math.abs(pm.y - (p.y + 10)) <= 1, "the menu opens at the pointer");
      await shot(page, "menu-project");

      // A press outside closes it without doing anything else.
      await page.mouse.click(W / 2, 20);
      await gone(page.locator(".ctx"));
    });
  });

  it("a file menu opened in a row does not also open the build's", async () => {
    await withPage({ answers: library(), lastProject: "Pelk Decoder", width: W, height: H }, async (page) => {
      await page.waitForSelector(".build");
      await page.locator(".chip-exe").first().click({ button: "right" });
      await page.waitForSelector(".ctx");
      assert.equal(await page.locator(".ctx").count(), 1);
      assert.equal(await page.locator(".ctx-item").first().textContent(), "Open");
      assert.equal(await page.locator(".build-body").count(), 0, "the right-click did not toggle the row");
    });
  });
});
