import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { shot, withPage } from "./harness.mjs";
import { build, filesOf, library, project } from "./records.mjs";
import { measureContrast } from "./contrast.mjs";

const THEMES = ["dark", "light", "neon"];
const NEWER = { check_update: { current: "0.0.23", latest: "0.0.24", available: true, url: "https://example.com/" } };
const RUNNING = { ...library({ count: 4, building: true }), ...NEWER, cancel_build: null, pi_cache_info: { present: true, bytes: 0 } };

async function readable(page, selector, where) {
  const measured = await page.evaluate(measureContrast, selector);
  const low = measured.filter((m) => m.ratio < 4.5);
  assert.deepEqual(low, [], `${where}: labels under 4.5:1`);
  return measured;
}

describe("every button's label reads at 4.5:1 or more", () => {
  for (const theme of THEMES) {
    it(theme, async () => {
      await withPage({ answers: RUNNING, theme, lastProject: "Pelk Decoder" }, async (page) => {
        await page.getByRole("button", { name: "Cancel build" }).waitFor();
        // An open row shows its file buttons; they are measured as they show on hover.
        await page.locator(".build-h .build-id").nth(1).click();
        await page.waitForSelector(".build-body");
        const main = await readable(page, "button, [role=button]", "main view");
        const seen = main.map((m) => m.text);
        for (const label of ["Cancel build", "⬇ Update available", theme, "Delete build 0.0.73", "Show", "+ New"])
          assert.ok(seen.includes(label), `${label} was measured`);
        await shot(page, `legible-${theme}-main`);

        await page.getByRole("button", { name: "Delete build 0.0.73" }).click();
        await page.getByRole("button", { name: "Delete build", exact: true }).waitFor();
        const confirm = await readable(page, ".modal button", "delete question");
        assert.deepEqual(
          confirm.map((m) => [m.text, m.cls]),
          [
            ["Cancel", "btn"],
            ["Delete build", "btn btn-danger"],
          ],
        );
        await shot(page, `legible-${theme}-confirm`);
        await page.getByRole("button", { name: "Cancel", exact: true }).click();

        await page.locator(".file").first().click({ button: "right" });
        await page.waitForSelector(".ctx");
        assert.ok((await readable(page, ".ctx-item", "file menu")).length >= 5);
        await page.keyboard.press("Escape");

        await page.getByRole("button", { name: "Settings" }).click();
        await page.getByText("Raspberry Pi images (WSL + Docker)").waitFor();
        const settings = await readable(page, ".modal button, .modal select", "Settings");
        assert.ok(settings.some((m) => m.cls === "btn btn-primary" && m.text === "Save"));
      });
    });
  }
});

describe("choice lists in Settings", () => {
  for (const theme of THEMES) {
    it(`${theme}: drawn by the page in the theme's colours, closed and open`, async () => {
      await withPage({ answers: RUNNING, theme }, async (page) => {
        await page.getByRole("button", { name: "Settings" }).click();
        const select = page.getByRole("combobox").first();
        await select.waitFor();
        const closed = await select.evaluate((el) => {
          const s = getComputedStyle(el);
          const bodyBg = getComputedStyle(document.body).backgroundColor;
          return { appearance: s.appearance, image: s.backgroundImage, arrow: getComputedStyle(el).getPropertyValue("--text-mid"), bodyBg, text: el.selectedOptions[0].textContent };
        });
        assert.equal(closed.appearance, "none", "no native box");
        assert.match(closed.image, /linear-gradient/, "the arrow is drawn");
        assert.equal(closed.text, "32-bit (every Pi)");
        await readable(page, ".modal select", "closed choice lists");

        await select.click();
        const list = page.locator(".choice-list");
        await list.waitFor();
        const [field, drawn] = [await select.boundingBox(), await list.boundingBox()];
        assert.equal(drawn.x, field.x);
        assert.equal(drawn.width, field.width);
        assert.equal(drawn.y, field.y + field.height + 2, "right under the field");
        const items = await readable(page, ".choice-item", "open choice list");
        assert.deepEqual(
          items.map((i) => i.text),
          ["32-bit (every Pi)", "64-bit (Pi 3/4/5)"],
        );
        const layer = await list.evaluate((el) => getComputedStyle(el).zIndex);
        assert.equal(layer, "100");
        await shot(page, `choice-${theme}-open`);

        // The keys pick a choice; Escape then closes only the list, not the dialog.
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        assert.equal(await list.count(), 0);
        assert.equal(await select.evaluate((el) => el.selectedOptions[0].textContent), "64-bit (Pi 3/4/5)");
        await select.click();
        await list.waitFor();
        await page.keyboard.press("Escape");
        assert.equal(await list.count(), 0);
        await page.getByText("Raspberry Pi images (WSL + Docker)").waitFor();
      });
    });
  }
});

// Two output files, as an installer build leaves them.
const twoOutputs = (id) => [...filesOf(id), { rel: `output/Pelk Decoder_${id}_x64_en-US.msi`, size: 4_500_000 }];
const WITH_TWO_OUTPUTS = {
  ...library(),
  list_builds: ["0.0.73", "0.0.72", "0.0.71"].map((id) => build(id, {}, twoOutputs(id))),
};

// The header's parts: the middle text, the area it shares with the chips, and the chips' boxes.
const header = (page) =>
  page.locator(".build-h").first().evaluate((h) => {
    const r = (el) => el.getBoundingClientRect();
    const sum = r(h.querySelector(".build-sum"));
    const mid = h.querySelector(".mid");
    return {
      header: r(h).width,
      sum: { left: sum.left, right: sum.right, top: sum.top, bottom: sum.bottom, width: sum.width },
      mid: { width: r(mid).width, cut: mid.scrollWidth > mid.clientWidth, text: mid.textContent },
      chips: [...h.querySelectorAll(".chip-exe")].map((c) => {
        const b = r(c);
        // Shortened by the layout: cut, and narrower than the chip's own 260 px limit.
        return { left: b.left, right: b.right, top: b.top, bottom: b.bottom, cut: c.scrollWidth > c.clientWidth && b.width < 259.5 };
      }),
      rowHeight: r(h).height,
    };
  });

describe("a build row's app name, version and zip name", () => {
  for (const theme of THEMES) {
    it(`${theme}: keep their width; the output chips give way first, whole`, async () => {
      await withPage({ answers: WITH_TWO_OUTPUTS, theme, lastProject: "Pelk Decoder" }, async (page) => {
        await page.waitForSelector(".build .chip-exe");
        for (const [width, height] of [
          [1700, 900],
          [1280, 800],
          [980, 620],
        ]) {
          await page.setViewportSize({ width, height });
          const h = await header(page);
          assert.equal(h.mid.text, "Pelk Decoder 0.0.73  ·  Pelk-Decoder-0.0.73.zip");
          const inside = h.chips.filter((c) => c.top < h.sum.bottom && c.bottom > h.sum.top);
          // A chip's box shows whole in the line or not at all.
          for (const c of inside) assert.ok(c.left >= h.sum.left && c.right <= h.sum.right + 0.5 && c.bottom <= h.sum.bottom, `${theme} ${width}: a chip is cut off`);
          // The text has at least 160 px while any chip shows, and the whole line when none does.
          if (inside.length) assert.ok(h.mid.width >= 160, `${theme} ${width}: text ${h.mid.width} px beside ${inside.length} chips`);
          else assert.ok(Math.abs(h.mid.width - h.sum.width) < 1, `${theme} ${width}: the text has the whole line`);
          if (width === 1700) {
            assert.deepEqual(inside.map((c) => c.cut), [false, false], `${theme}: both chips show whole at 1700 px`);
          } else if (width === 1280) {
            assert.ok(inside.length >= 1, `${theme}: a chip shows at 1280 px`);
            // Only the first chip is ever shortened: the names differ at their ends.
            for (const c of inside.slice(1)) assert.equal(c.cut, false, `${theme}: a further chip is shortened`);
          } else {
            assert.equal(inside.length, 0, `${theme}: no chip at the minimum window`);
            assert.ok(h.mid.width >= 100, `${theme}: text ${h.mid.width} px at the minimum window`);
          }
          // The row stays one line high.
          assert.ok(h.rowHeight <= 40, `${theme} ${width}: header ${h.rowHeight} px high`);
          await shot(page, `row-${theme}-${width}`);
        }
      });
    });
  }
});

describe("the project list", () => {
  const LONG = "Pelk Decoder With A Name Far Too Long For The Column";
  const answers = {
    ...library(),
    list_projects: [project("Corvane Image", 1), project(LONG, 12), project("Site Scripts")],
    active_build: { project: LONG, id: "0.0.84" },
    list_builds: [build("0.0.84", { status: "building", durationSecs: null })],
  };
  for (const theme of THEMES) {
    it(`${theme}: cuts only the name; the running marker always shows`, async () => {
      await withPage({ answers, theme, lastProject: LONG }, async (page) => {
        await page.waitForSelector(".proj.sel");
        const rows = await page.locator(".proj").evaluateAll((els) =>
          els.map((row) => {
            const name = row.querySelector(".name");
            const sub = row.querySelector(".sub");
            const text = row.querySelector(".proj-text").getBoundingClientRect();
            const parts = [...sub.children].map((p) => {
              const b = p.getBoundingClientRect();
              return { text: p.textContent, inside: b.left >= text.left - 0.5 && b.right <= text.right + 0.5 };
            });
            const lineHeight = parseFloat(getComputedStyle(name).lineHeight);
            return {
              nameCut: name.scrollWidth > name.clientWidth,
              nameLines: Math.round(name.getBoundingClientRect().height / lineHeight),
              ellipsis: getComputedStyle(name).textOverflow,
              sub: sub.textContent,
              subCut: sub.scrollWidth > sub.clientWidth,
              parts,
            };
          }),
        );
        const long = rows[1];
        assert.equal(long.sub, "12 builds  ·  last 05 Mar 2025, 14:07  ·  BUILDING");
        assert.deepEqual([long.nameCut, long.nameLines, long.ellipsis], [true, 1, "ellipsis"]);
        for (const row of rows) {
          assert.equal(row.subCut, false, `${row.sub} is cut`);
          for (const part of row.parts) assert.ok(part.inside, `${part.text} shows whole`);
        }
        await shot(page, `projects-${theme}`);
      });
    });
  }
});

describe("small page items", () => {
  it("the Wi-Fi country field cleans a paste before it limits it", async () => {
    await withPage({ answers: RUNNING }, async (page) => {
      await page.getByRole("button", { name: "Settings" }).click();
      const field = page.locator("label:has-text('Wi-Fi country') input");
      await field.fill("");
      await page.keyboard.insertText("1gb");
      assert.equal(await field.inputValue(), "GB");
      await page.keyboard.type("x");
      assert.equal(await field.inputValue(), "GB", "a third letter is refused");
    });
  });

  it("no tooltip can cover a context menu: the page has none while one is open", async () => {
    await withPage({ answers: library(), lastProject: "Pelk Decoder" }, async (page) => {
      await page.locator(".build-h .build-id").first().click();
      const titled = () => page.evaluate(() => document.querySelectorAll("[title]").length);
      const before = await titled();
      assert.ok(before > 5);
      const name = page.locator(".file .fname").first();
      const tip = await name.getAttribute("title");
      assert.equal(tip, "output/Pelk Decoder_0.0.73_x64-setup.exe");
      await name.hover();
      await name.click({ button: "right" });
      await page.waitForSelector(".ctx");
      assert.equal(await titled(), 0);
      await page.keyboard.press("Escape");
      assert.equal(await titled(), before);
      assert.equal(await name.getAttribute("title"), tip);
    });
  });
});
