import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fontsLoaded, gone, settlesTo, shot, soon, withPage } from "./harness.mjs";
import { build, filesOf, library, project } from "./records.mjs";
import { measureContrast } from "./contrast.mjs";

const THEMES = ["dark", "light", "neon"];
const NEWER = { check_update: { current: "0.0.23", latest: "0.0.24", available: true, url: "https://example.com/" } };
const RUNNING = { ...library({ count: 4, building: true }), ...NEWER, cancel_build: null, pi_cache_info: { present: true, bytes: 0, unreachable: false } };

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
        // The update check answers on its own.
        await page.getByRole("button", { name: "Update available" }).waitFor();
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
        await gone(list);
        await settlesTo(() => select.evaluate((el) => el.selectedOptions[0].textContent), "64-bit (Pi 3/4/5)");
        await select.click();
        await list.waitFor();
        await page.keyboard.press("Escape");
        await gone(list);
        await page.getByText("Raspberry Pi images (WSL + Docker)").waitFor();
      });
    });
  }
});

// Each check box as the page draws it, with the theme's colours it should use.
const boxLooks = (page) =>
  page.locator(".modal .check input").evaluateAll((els) => {
    const probe = document.body.appendChild(document.createElement("i"));
    const colour = (css) => {
      probe.style.color = css;
      return getComputedStyle(probe).color;
    };
    const theme = { bg0: colour("var(--bg-0)"), tint: colour("var(--accent-2)") };
    const looks = els.map((b) => {
      const s = getComputedStyle(b);
      const tick = decodeURIComponent(s.backgroundImage).match(/stroke='(#[0-9a-f]+)'/i);
      return {
        checked: b.checked,
        disabled: b.disabled,
        appearance: s.appearance,
        size: [b.getBoundingClientRect().width, b.getBoundingClientRect().height],
        ground: s.backgroundColor,
        edge: s.borderTopColor,
        tick: tick ? colour(tick[1]) : null,
        opacity: s.opacity,
        ...theme,
      };
    });
    probe.remove();
    return looks;
  });

// How well a colour reads on another, measured by the page's own rule.
const tickContrast = async (page, tick, fill) => {
  await page.evaluate(([ink, ground]) => {
    const s = document.body.appendChild(document.createElement("span"));
    s.id = "tick-probe";
    s.textContent = "✓";
    s.style.cssText = `position: fixed; left: 0; top: 0; color: ${ink}; background: ${ground}`;
  }, [tick, fill]);
  const [m] = await page.evaluate(measureContrast, "#tick-probe");
  await page.evaluate(() => document.getElementById("tick-probe").remove());
  return m.ratio;
};

const edgesReadable = async (page, selector, ink, where) => {
  const measured = await page.evaluate(measureContrast, { selector, ink, behind: true });
  assert.ok(measured.length > 0, `${where}: nothing measured`);
  for (const m of measured) assert.ok(m.ratio >= 3, `${where}: ${m.ratio}:1`);
};

describe("check boxes", () => {
  const OPTIONS = { buildApk: true, buildAab: false, submit: false, track: "internal", releaseStatus: "draft", lastSubmittedCode: 0 };
  for (const theme of THEMES) {
    it(`${theme}: drawn by the page, checked, unchecked, focused and disabled`, async () => {
      await withPage({ answers: { ...library(), pi_cache_info: { present: false, bytes: null, unreachable: false }, get_android_options: OPTIONS }, theme }, async (page) => {
        await page.getByRole("button", { name: "Settings" }).click();
        const boxes = page.locator(".modal .check input");
        await boxes.first().waitFor();
        const [reuse, keep] = await boxLooks(page);
        for (const box of [reuse, keep]) {
          assert.equal(box.appearance, "none", "no native box");
          assert.deepEqual(box.size, [14, 14]);
          assert.equal(box.edge, box.tint, "the edge is the theme's tint");
        }
        // Unchecked: the theme's own ground (the engine's was white in every theme).
        assert.deepEqual([keep.checked, keep.ground, keep.tick], [false, keep.bg0, null]);
        // Checked: filled with the tint, with a tick that reads on it.
        assert.deepEqual([reuse.checked, reuse.ground], [true, reuse.tint]);
        assert.ok((await tickContrast(page, reuse.tick, reuse.ground)) >= 3, `${theme}: the tick is faint`);
        await edgesReadable(page, ".modal .check input", "borderTopColor", `${theme}: box edges`);
        await edgesReadable(page, ".modal .check input:checked", "backgroundColor", `${theme}: a checked box`);

        // A press checks the box and it looks checked.
        await boxes.nth(1).click();
        const pressed = await soon(async () => (await boxLooks(page))[1], (look) => look.checked);
        assert.deepEqual([pressed.checked, pressed.ground, pressed.tick], [true, pressed.tint, reuse.tick]);

        // Reached by the keyboard: a ring in the accent that stands out.
        await page.keyboard.press("Shift+Tab");
        await page.keyboard.press("Tab");
        const ring = () =>
          page.evaluate(() => {
            const s = getComputedStyle(document.activeElement);
            return [document.activeElement.type, s.outlineStyle, s.outlineWidth];
          });
        await settlesTo(ring, ["checkbox", "solid", "2px"]);
        await edgesReadable(page, ".modal .check input:focus", "outlineColor", `${theme}: the focus ring`);
        await shot(page, `checks-${theme}-settings`);
        await page.getByRole("button", { name: "Cancel", exact: true }).click();

        // Disabled: faded, and a press changes nothing.
        await page.locator(".proj", { hasText: "Pelk Decoder" }).click({ button: "right" });
        await page.getByText("Android options (APK, AAB, Google Play)...").click();
        await page.getByText("Send the AAB to Google Play after it builds").waitFor();
        const submit = (await boxLooks(page))[2];
        assert.deepEqual([submit.checked, submit.disabled, submit.opacity, submit.ground], [false, true, "0.4", submit.bg0]);
        await page.getByText("Send the AAB to Google Play after it builds").click({ force: true });
        assert.equal((await boxLooks(page))[2].checked, false);
        const cursor = await page.locator(".modal .check").nth(2).evaluate((el) => getComputedStyle(el).cursor);
        assert.equal(cursor, "default", "the line does not offer a press");
        const words = await page.locator(".modal .check").nth(2).evaluate((el) => getComputedStyle(el.querySelector("span")).opacity);
        assert.equal(words, "0.55", "the caption and hint fade with the box");
        await shot(page, `checks-${theme}-android`);
      });
    });
  }
});

// Two output files, as an installer build leaves them; the newest build has a third.
const twoOutputs = (id) => [...filesOf(id), { rel: `output/Pelk Decoder_${id}_x64_en-US.msi`, size: 4_500_000 }];
const threeOutputs = (id) => [...twoOutputs(id), { rel: `output/Pelk Decoder_${id}_portable.zip`, size: 4_100_000 }];
const WITH_OUTPUTS = {
  ...library(),
  list_builds: [
    build("0.0.73", {}, threeOutputs("0.0.73")),
    build("0.0.72", {}, twoOutputs("0.0.72")),
    // Filed by hand: no app name, version or zip.
    build("0.0.71", { status: "manual", appName: null, appVersion: null, zipName: null }, twoOutputs("0.0.71")),
  ],
};

// One header's parts: the middle text, the area it shares with the chips, the chips'
// boxes, the count of chips without room, and the date and duration.
const header = (page, n = 0) =>
  page.locator(".build-h").nth(n).evaluate((h) => {
    const r = (el) => el.getBoundingClientRect();
    const sum = r(h.querySelector(".build-sum"));
    const mid = h.querySelector(".mid");
    const zip = mid.querySelector(".dim");
    const more = h.querySelector(".chip-more");
    const [date, duration] = [...h.querySelectorAll(".build-when > .dim")].map(r);
    return {
      headerRight: r(h).right,
      sum: { left: sum.left, right: sum.right, top: sum.top, bottom: sum.bottom, width: sum.width },
      mid: { width: r(mid).width, bottom: r(mid).bottom, cut: mid.scrollWidth > mid.clientWidth, text: mid.textContent },
      // How much of the separator and zip name shows.
      zipShown: zip ? Math.min(r(mid).right, r(zip).right) - r(zip).left : 0,
      chips: [...h.querySelectorAll(".chip-exe")].map((c) => {
        const b = r(c);
        // Shortened by the layout: cut, and narrower than the chip's own 260 px limit.
        return { left: b.left, right: b.right, top: b.top, bottom: b.bottom, cut: c.scrollWidth > c.clientWidth && b.width < 259.5, name: c.textContent };
      }),
      more: more && { text: more.textContent, tip: more.dataset.tip, left: r(more).left, right: r(more).right, top: r(more).top, bottom: r(more).bottom },
      date: { left: date.left, right: date.right, top: date.top, bottom: date.bottom },
      duration: { left: duration.left, right: duration.right, top: duration.top, width: duration.width },
      last: r(h.lastElementChild).right,
      rowHeight: r(h).height,
    };
  });

// A header once its count stands for the chips outside its line: the page measures them in the
// frame after the line changes.
const counted = (page, n) =>
  soon(
    () => header(page, n),
    (h) => {
      const outside = h.chips.filter((c) => !(c.top < h.sum.bottom && c.bottom > h.sum.top)).length;
      return (h.more?.text ?? "") === (outside ? `+${outside}` : "");
    },
  );

// The date and duration on one line, or the duration under the date, both at the right.
const stacked = (h) => {
  if (Math.abs(h.duration.top - h.date.top) < 1) {
    assert.ok(h.duration.left >= h.date.right + 9.5, "side by side, 10 px apart");
    return false;
  }
  assert.ok(h.duration.top >= h.date.bottom - 0.5, "the duration stands under the date");
  assert.ok(Math.abs(h.duration.right - h.date.right) < 0.5, "both keep to the right");
  return true;
};

// The chips that show in a header's line, and a check that every output shows: as a chip, or
// in the count after the first chip, whose tooltip names those without room.
function shownOutputs(h, outputs, where) {
  const inside = h.chips.filter((c) => c.top < h.sum.bottom && c.bottom > h.sum.top);
  const hidden = h.chips.filter((c) => !inside.includes(c)).map((c) => c.name.slice(2));
  assert.equal(inside.length + hidden.length, outputs, `${where}: one chip per output`);
  if (!hidden.length) {
    assert.equal(h.more, null, `${where}: a count with every chip in view`);
    return inside;
  }
  assert.ok(h.more, `${where}: ${hidden.length} chips without room and no count`);
  assert.equal(h.more.text, `+${hidden.length}`);
  assert.equal(h.more.tip, `More output files: ${hidden.join(", ")}  (click to list them)`);
  // The count stands whole in the line, right after the first chip.
  assert.ok(h.more.left >= inside[0].right && h.more.left - inside[0].right < 10.5, `${where}: the count is not beside the first chip`);
  assert.ok(h.more.right <= h.sum.right + 0.5 && h.more.top >= h.sum.top - 0.5 && h.more.bottom <= h.sum.bottom + 0.5, `${where}: the count is cut off`);
  return inside;
}

describe("a build row's app name, version and zip name", () => {
  for (const theme of THEMES) {
    it(`${theme}: keep at least 160 px and share the rest with the first chip; further chips give way to a count, then the duration moves under the date and the chips under the text`, async () => {
      await withPage({ answers: WITH_OUTPUTS, theme, lastProject: "Pelk Decoder" }, async (page) => {
        await page.waitForSelector(".build .chip-exe");
        await fontsLoaded(page);
        for (const [width, height] of [
          [1700, 900],
          [1280, 800],
          [980, 620],
        ]) {
          await page.setViewportSize({ width, height });
          for (const [n, id, outputs] of [
            [0, "0.0.73", 3],
            [1, "0.0.72", 2],
          ]) {
            const h = await counted(page, n);
            const where = `${theme} ${width} ${id}`;
            assert.equal(h.mid.text, `Pelk Decoder ${id}  ·  Pelk-Decoder-${id}.zip`);
            const inside = shownOutputs(h, outputs, where);
            // A chip's box shows whole in the line or not at all.
            for (const c of inside) assert.ok(c.left >= h.sum.left && c.right <= h.sum.right + 0.5 && c.bottom <= h.sum.bottom, `${where}: a chip is cut off`);
            // The text has about 160 px at every size.
            assert.ok(h.mid.width >= 159.5, `${where}: text ${h.mid.width} px beside ${inside.length} chips`);
            // Nothing leaves the header.
            assert.ok(h.last <= h.headerRight - 9.5, `${where}: the delete button leaves the header`);
            const twoLines = stacked(h);
            // Only the first chip is ever shortened (the names differ at their ends), and a further
            // chip shows only beside the whole text and a whole first chip.
            for (const c of inside.slice(1)) assert.equal(c.cut, false, `${where}: a further chip is shortened`);
            if (inside.length > 1) assert.ok(!h.mid.cut && !inside[0].cut, `${where}: a further chip took the text's or the first chip's room`);
            if (width === 1700) {
              assert.equal(h.mid.cut, false, `${where}: the text is cut at 1700 px`);
            } else if (width === 1280) {
              // Beside the first chip, the zip name gets its share of the line: the separator and
              // about ten characters of it read in every theme.
              assert.ok(inside[0].top < h.mid.bottom, `${where}: the chip left the text's line`);
              assert.ok(h.zipShown >= 90, `${where}: ${h.zipShown} px of the zip name`);
            } else {
              // No room beside the text: the first chip, shortened, stands under it.
              assert.ok(inside[0].top >= h.mid.bottom - 0.5, `${where}: the chip stands under the text`);
              assert.ok(inside[0].right - inside[0].left >= 60, `${where}: the chip is too short to read`);
              assert.equal(twoLines, true, `${where}: the duration gives its room at the minimum window`);
            }
            // While a chip shows beside the text the date and duration keep one line, and the row
            // stays one line high.
            const chipBelow = inside[0].top >= h.mid.bottom - 0.5;
            if (!chipBelow) assert.equal(twoLines, false, `${where}: the duration moved while a chip shows`);
            assert.ok(h.rowHeight <= (chipBelow ? 60 : twoLines ? 50 : 40), `${where}: header ${h.rowHeight} px high`);
          }
          await page.locator(".build").first().scrollIntoViewIfNeeded();
          await shot(page, `row-${theme}-${width}`);
        }
        // A row without text keeps its date and duration side by side even here, and a chip
        // in its one line.
        const bare = await counted(page, 2);
        assert.equal(bare.mid.text, "");
        assert.equal(stacked(bare), false, `${theme}: a row without text gave up room for none`);
        const bareChips = shownOutputs(bare, 2, `${theme} bare`);
        assert.ok(bareChips.length >= 1 && bareChips[0].right - bareChips[0].left >= 60, `${theme}: a row without text shows no chip`);
        assert.ok(bare.rowHeight <= 40, `${theme}: a row without text is ${bare.rowHeight} px high`);

        // The count opens a closed row, where every output is listed; it does not close it again.
        await page.setViewportSize({ width: 1280, height: 800 });
        const count = page.locator(".build-h").first().locator(".chip-more");
        await count.hover();
        const tip = await page.locator(".tip").textContent({ timeout: 3000 });
        assert.match(tip, /^More output files: Pelk Decoder_0\.0\.73_\S+, Pelk Decoder_0\.0\.73_\S+ {2}\(click to list them\)$/);
        await shot(page, `row-${theme}-count-tip`);
        await count.click();
        await page.locator(".build-body").first().waitFor();
        assert.equal(await page.locator(".build-body .file .fname").filter({ hasText: /^Pelk Decoder_0\.0\.73_/ }).count(), 3);
        await count.click();
        assert.equal(await page.locator(".build-body").count(), 1, "the count closed the row");
        await shot(page, `row-${theme}-listed`);
      });
    });
  }

  it("a row without output files gives the text the whole line", async () => {
    const answers = { ...library(), list_builds: [build("0.0.73", {}, [{ rel: "build.log", size: 10 }])] };
    await withPage({ answers, lastProject: "Pelk Decoder" }, async (page) => {
      const h = await header(page);
      assert.equal(h.chips.length, 0);
      assert.ok(Math.abs(h.mid.width - h.sum.width) < 1, `text ${h.mid.width} px of ${h.sum.width}`);
    });
  });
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
        // The running build is known: the project's line shows it.
        await page.waitForSelector(".dropzone.busy");
        await fontsLoaded(page);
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
      await settlesTo(() => field.inputValue(), "GB");
      await page.keyboard.type("x");
      await settlesTo(() => field.inputValue(), "GB", "a third letter is refused");
    });
  });

  it("no tooltip can cover a context menu: the page's own tooltips never show while one is open", async () => {
    await withPage({ answers: library(), lastProject: "Pelk Decoder" }, async (page) => {
      await page.locator(".build-h .build-id").first().click();
      await page.waitForSelector(".build-body");
      // A title would make the engine draw a tooltip of its own, which the page cannot hide.
      assert.equal(await page.evaluate(() => document.querySelectorAll("[title]").length), 0);
      const name = page.locator(".file .fname").first();
      await name.hover();
      await settlesTo(() => page.locator(".tip").textContent(), "output/Pelk Decoder_0.0.73_x64-setup.exe");
      await name.click({ button: "right" });
      await page.waitForSelector(".ctx");
      await gone(page.locator(".tip"));
      await page.locator(".build-h .chip-exe").first().hover();
      await page.waitForTimeout(900);
      assert.equal(await page.locator(".tip").count(), 0, "no tooltip while the menu is open");
      await page.keyboard.press("Escape");
      await page.locator(".proj-opts").first().hover();
      await settlesTo(() => page.locator(".tip").textContent(), "Project options");
    });
  });
});
