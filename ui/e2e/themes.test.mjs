import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { settlesTo, shot, withPage } from "./harness.mjs";
import { library, settings } from "./records.mjs";

const THEMES = [
  { theme: "dark", bg0: "rgb(4, 7, 13)", size: "13.5px", font: /Rajdhani/, radius: "4px", topbar: 50 },
  { theme: "light", bg0: "rgb(238, 240, 250)", size: "13px", font: /Segoe UI Variable/, radius: "6px", topbar: 52 },
  { theme: "neon", bg0: "rgb(3, 6, 13)", size: "12.5px", font: /JetBrains Mono/, radius: "3px", topbar: 52 },
];

const NEWER = { check_update: { current: "0.0.23", latest: "0.0.24", available: true, url: "https://example.com/" } };

describe("themes", () => {
  for (const t of THEMES) {
    it(`${t.theme}: colours, fonts, sizes and every part of the view`, async () => {
      const answers = { ...library({ count: 4 }), ...NEWER, read_log: "===== npm install =====\nadded 312 packages\n===== BUILD OK =====" };
      await withPage({ answers, theme: t.theme, lastProject: "Pelk Decoder" }, async (page) => {
        await page.waitForSelector(".build");
        const look = await page.evaluate(() => {
          const body = getComputedStyle(document.body);
          const root = getComputedStyle(document.documentElement);
          return {
            attr: document.documentElement.getAttribute("data-theme"),
            bg0: body.backgroundColor,
            size: body.fontSize,
            font: body.fontFamily,
            radius: root.getPropertyValue("--radius").trim(),
            topbar: document.querySelector(".topbar").getBoundingClientRect().height,
            labelGlow: getComputedStyle(document.querySelector(".label")).textShadow,
          };
        });
        assert.equal(look.attr, t.theme);
        assert.equal(look.bg0, t.bg0);
        assert.equal(look.size, t.size);
        assert.match(look.font, t.font);
        assert.equal(look.radius, t.radius);
        assert.equal(look.topbar, t.topbar);
        if (t.theme === "light") assert.equal(look.labelGlow, "none");

        // An open row with its files, a saved log, a toast and the update button.
        await page.locator(".build-h .build-id").first().click();
        await page.getByRole("button", { name: "View", exact: true }).first().click();
        await page.getByText("===== BUILD OK =====", { exact: false }).waitFor();
        await page.locator(".file").nth(1).click();
        await page.evaluate(() => window.__fake.emit("window:drag-drop", { type: "over", position: { x: 700, y: 140 } }));
        await shot(page, `theme-${t.theme}`);

        await page.getByRole("button", { name: "Settings" }).click();
        await page.getByText("Raspberry Pi images (WSL + Docker)").waitFor();
        await shot(page, `theme-${t.theme}-settings`);
      });
    });
  }

  it("switches live, without a reload, and remembers the choice", async () => {
    await withPage({ answers: library() }, async (page) => {
      await page.waitForSelector(".proj");
      for (const t of THEMES) {
        await page.getByRole("button", { name: t.theme, exact: true }).click();
        await settlesTo(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor), t.bg0);
        await settlesTo(() => page.evaluate(() => localStorage.getItem("pelk-builder-theme")), t.theme);
      }
    });
  });

  it("the first run's welcome dialog", async () => {
    const answers = {
      ...library(),
      get_settings: settings({ setupDone: false }),
      get_setup_info: { defaultLibrary: "C:\\Pelk Builder", previousLibrary: "D:\\Old Pelk Builder" },
    };
    await withPage({ answers }, async (page) => {
      await page.getByText("Welcome to Pelk Builder").waitFor();
      const focused = await page.evaluate(() => document.activeElement.textContent);
      assert.equal(focused, "Use this folder");
      const panel = await page.locator(".modal").boundingBox();
      assert.equal(panel.width, 620);
      await shot(page, "welcome");
      await page.keyboard.press("Escape");
      await page.mouse.click(20, 20);
      await page.getByText("Welcome to Pelk Builder").waitFor();
    });
  });
});
