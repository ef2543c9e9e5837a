import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { box, emit, gone, sent, settlesTo, shot, soon, withPage } from "./harness.mjs";
import { library, settings } from "./records.mjs";

const THEMES = ["dark", "light", "neon"];

const NOT_READY = {
  distroName: "Ubuntu-24.04",
  wsl: false,
  distro: false,
  docker: "unknown",
  missingTools: [],
  missing: ["Linux (Ubuntu-24.04) on WSL, Windows' built-in Linux support", "Docker (builds the image) with Pi emulation"],
  ready: false,
  unreachable: false,
};
const READY = { ...NOT_READY, wsl: true, distro: true, docker: "ok", missing: [], ready: true };
const NEEDS_SETUP = {
  meta: { id: "0.0.1", project: "Corvane Image", createdTs: 0, status: "manual", zipName: null, appName: null, appVersion: null, durationSecs: null, note: "", outputs: [], error: null },
  building: false,
  extraZips: 0,
  idNote: null,
  needsSetup: NOT_READY,
};
const PI_ZIP = { type: "drop", paths: ["C:\\Users\\me\\Downloads\\corvane-image-1.4.0.zip"], position: { x: 700, y: 200 } };

const TOOLS = [
  { id: "node", name: "Node.js (LTS)", installed: "20.11.1", latest: "22.12.0", status: "update", note: "Runs npm and every web build" },
  { id: "npm", name: "npm", installed: "10.9.2", latest: "10.9.2", status: "ok", note: "Installs each project's packages" },
  { id: "rust", name: "Rust (stable)", installed: "1.83.0", latest: null, status: "unknown", note: "Compiles the Tauri apps" },
  { id: "apt", name: "Linux packages (Ubuntu-24.04)", installed: "out of date", latest: "3 update(s)", status: "update", note: "Used by Raspberry Pi image builds" },
  { id: "python", name: "Python", installed: "3.12.4", latest: null, status: "info", note: "Used by Python image makers (for example Lintelbox)" },
  { id: "java", name: "Java", installed: null, latest: null, status: "missing", note: "Android builds on this PC need JDK 17" },
  { id: "docker", name: "Docker", installed: "27.3.1", latest: null, status: "info", note: "Update it from inside Docker Desktop" },
];

const focused = (page) => page.evaluate(() => document.activeElement?.textContent ?? null);
const zIndexOf = (page, text) =>
  page.evaluate((t) => {
    const title = [...document.querySelectorAll(".panel-h .label")].find((el) => el.textContent === t);
    return getComputedStyle(title.closest(".scrim")).zIndex;
  }, text);

/** Sends n log lines and answers whether the log box comes to show its last line. */
async function logScrolledDown(page, event, n) {
  await page.evaluate(
    ([e, count]) => {
      for (let i = 1; i <= count; i++) window.__fake.emit(e, `${e} line ${i}: Setting up package ${i} ...`);
    },
    [event, n],
  );
  await page.getByText(`${event} line ${n}:`, { exact: false }).waitFor();
  const atEnd = () =>
    page.evaluate(() => {
      const log = document.querySelector(".modal pre.log");
      return log.scrollHeight > log.clientHeight && Math.abs(log.scrollTop + log.clientHeight - log.scrollHeight) <= 1;
    });
  return soon(atEnd, (shown) => shown);
}

describe("Raspberry Pi set-up dialog", () => {
  for (const theme of THEMES) {
    it(`${theme}: a pi-gen zip on a PC that is not ready, set up from the dialog`, async () => {
      await withPage({ answers: { ...library(), drop_files: NEEDS_SETUP }, theme, lastProject: "Corvane Image" }, async (page) => {
        await page.waitForSelector(".proj.sel");
        await emit(page, "window:drag-drop", PI_ZIP);
        await page.getByText("Raspberry Pi image: set up this PC").waitFor();
        assert.equal((await box(page, ".modal")).width, 640);
        assert.equal(await zIndexOf(page, "Raspberry Pi image: set up this PC"), "85");
        assert.equal(await focused(page), "Install automatically");
        await page.getByText(NOT_READY.missing[0]).waitFor();
        await shot(page, `pi-setup-${theme}-ask`);

        await page.evaluate(() => window.__fake.hold("pi_install"));
        await page.getByRole("button", { name: "Install automatically" }).click();
        await page.getByText("Installing... please keep this window open.").waitFor();
        await page.getByText("Starting...").waitFor();
        assert.equal(await logScrolledDown(page, "pi-setup-log", 40), true, "the log shows its newest line");
        await page.keyboard.press("Escape");
        await page.mouse.click(8, 400);
        assert.equal(await page.getByText("Installing... please keep this window open.").count(), 1, "nothing closes it while installing");
        await shot(page, `pi-setup-${theme}-installing`);

        await page.evaluate(
          (env) => window.__fake.release("pi_install", { ok: true, restartNeeded: false, message: "Everything is installed. You can build Pi images now.", env }),
          READY,
        );
        await page.getByText("All set.").waitFor();
        assert.equal(await focused(page), "Build now");
        await shot(page, `pi-setup-${theme}-done`);
        await page.getByRole("button", { name: "Build now" }).click();
        const drops = await soon(() => sent(page, "drop_files"), (calls) => calls.length === 2);
        assert.equal(drops.length, 2);
        assert.deepEqual(drops[1], drops[0]);
      });
    });
  }

  for (const theme of THEMES) {
    it(`${theme}: a failed install shows apt's last lines one per line, inside the dialog`, async () => {
      const last = [
        "Err:1 http://archive.ubuntu.com/ubuntu noble InRelease",
        "  Temporary failure resolving 'archive.ubuntu.com'",
        "W: " + "w".repeat(197) + "...",
        "E: Unable to locate package qemu-user-static",
        "E: Unable to locate package binfmt-support",
      ];
      const message =
        "Installing the Linux tools failed (exit code 100). The log above shows why; most often there is no internet connection. Last lines from apt:\n" +
        last.join("\n");
      await withPage({ answers: { ...library(), drop_files: NEEDS_SETUP }, theme, lastProject: "Corvane Image" }, async (page) => {
        await page.waitForSelector(".proj.sel");
        await emit(page, "window:drag-drop", PI_ZIP);
        await page.getByText("Raspberry Pi image: set up this PC").waitFor();
        await page.evaluate(() => window.__fake.hold("pi_install"));
        await page.getByRole("button", { name: "Install automatically" }).click();
        await page.getByText("Installing... please keep this window open.").waitFor();
        await page.evaluate(
          ([m, env]) => window.__fake.release("pi_install", { ok: false, restartNeeded: false, message: m, env }),
          [message, NOT_READY],
        );
        await page.getByText("Setup did not finish.").waitFor();
        await page.getByRole("button", { name: "Try again" }).waitFor();
        const shown = page.getByText("Installing the Linux tools failed", { exact: false });
        const [modal, text] = [await box(page, ".modal"), await shown.boundingBox()];
        assert.ok(text.x >= modal.x && text.x + text.width <= modal.x + modal.width, "the message stays inside the dialog");
        const lineHeight = await shown.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight));
        assert.ok(text.height >= (2 + last.length) * lineHeight, "each of apt's lines starts a line of its own");
        await shot(page, `pi-setup-${theme}-apt-failed`);
      });
    });
  }

  it("lies above a toast and a context menu", async () => {
    const answers = { ...library(), drop_files: NEEDS_SETUP };
    await withPage({ answers, errors: { open_path: "Cannot use library folder C:\\Pelk Builder: denied" }, lastProject: "Corvane Image" }, async (page) => {
      await page.waitForSelector(".proj.sel");
      await page.locator('[data-tip="Open the build library folder"]').click();
      await page.waitForSelector(".toast");
      await page.locator(".proj").nth(1).click({ button: "right" });
      await page.waitForSelector(".ctx");
      await emit(page, "window:drag-drop", PI_ZIP);
      await page.getByText("Raspberry Pi image: set up this PC").waitFor();
      const covered = await page.evaluate(() =>
        [".toast", ".ctx"].map((selector) => {
          const r = document.querySelector(selector).getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return top.closest(".scrim")?.querySelector(".label")?.textContent ?? null;
        }),
      );
      assert.deepEqual(covered, ["Raspberry Pi image: set up this PC", "Raspberry Pi image: set up this PC"]);
      await shot(page, "pi-setup-over-toast-and-menu");
    });
  });
});

describe("tools dialog", () => {
  for (const theme of THEMES) {
    it(`${theme}: over Settings, updates, and Escape closes only the tools dialog`, async () => {
      const answers = { ...library(), tools_check: TOOLS, pi_cache_info: { present: true, bytes: 2_400_000_000, unreachable: false } };
      await withPage({ answers, theme }, async (page) => {
        await page.getByRole("button", { name: "Settings" }).click();
        const wsl = page.locator(".modal label", { hasText: "Linux (WSL) name" }).locator("input");
        await wsl.fill("Debian");
        await page.getByRole("button", { name: "Check for updates" }).click();
        await page.getByText("Tools Pelk Builder relies on").waitFor();
        await page.getByText("Linux packages (Ubuntu-24.04)", { exact: true }).waitFor();
        const panels = await page.locator(".modal").evaluateAll((els) => els.map((el) => el.getBoundingClientRect().width));
        assert.deepEqual(panels, [520, 720]);
        assert.equal(await zIndexOf(page, "Tools Pelk Builder relies on"), "90");
        await page.getByText(/^Update will run: Node\.js \(LTS\), Linux packages \(Ubuntu-24\.04\)\./).waitFor();
        // The four columns line up from row to row.
        const columns = await page.evaluate(() =>
          [...[...document.querySelectorAll(".modal")].at(-1).querySelectorAll(".outcard > div")].map((row) => [...row.children].map((c) => Math.round(c.getBoundingClientRect().left))),
        );
        assert.equal(columns.length, TOOLS.length);
        assert.equal(new Set(columns.map((c) => c.join())).size, 1);
        await shot(page, `tools-${theme}`);

        await page.evaluate(() => window.__fake.hold("tools_update"));
        await page.getByRole("button", { name: "Update everything out of date" }).click();
        await page.getByRole("button", { name: "Updating..." }).waitFor();
        assert.equal(await logScrolledDown(page, "tools-log", 40), true, "the log shows its newest line");
        assert.equal(await page.getByRole("button", { name: "Close" }).last().isDisabled(), true);
        await page.keyboard.press("Escape");
        assert.equal(await page.getByText("Tools Pelk Builder relies on").count(), 1, "nothing closes it while updating");
        await page.evaluate(() =>
          window.__fake.release("tools_update", [
            { id: "node", name: "Node.js (LTS)", ok: true, message: "Updated" },
            { id: "apt", name: "Linux packages", ok: false, message: "apt stopped with code 100" },
          ]),
        );
        await page.getByText("Node.js was updated: restart Pelk Builder so it uses the new one.").waitFor();
        assert.deepEqual(await sent(page, "tools_update"), [{ ids: ["node", "apt"] }]);
        await shot(page, `tools-${theme}-done`);

        await page.keyboard.press("Escape");
        await gone(page.getByText("Tools Pelk Builder relies on"));
        assert.equal(await page.locator(".modal").count(), 1);
        assert.equal(await wsl.inputValue(), "Debian");
      });
    });
  }
});

describe("a set-up or tools update refused while a build runs", () => {
  const REFUSAL = "Wait for the running build to finish first";
  for (const theme of THEMES) {
    it(`${theme}: shows the refusal, and no log box still saying it starts`, async () => {
      const answers = { ...library(), tools_check: TOOLS, pi_check: NOT_READY, pi_cache_info: { present: true, bytes: 0, unreachable: false } };
      await withPage({ answers, errors: { pi_install: REFUSAL, tools_update: REFUSAL }, theme }, async (page) => {
        await page.getByRole("button", { name: "Settings" }).click();
        await page.getByRole("button", { name: "Check this PC / install what is missing" }).click();
        await page.getByRole("button", { name: "Install automatically" }).click();
        await page.getByText("Setup did not finish.").waitFor();
        await page.getByText(REFUSAL).waitFor();
        assert.equal(await page.locator(".modal pre.log").count(), 0);
        assert.equal(await page.getByText("Starting...").count(), 0);
        await shot(page, `refused-${theme}-pi-setup`);
        await page.getByRole("button", { name: "Close" }).click();

        // The set-up dialog took the place of Settings.
        await page.getByRole("button", { name: "Settings" }).click();
        await page.getByRole("button", { name: "Check for updates" }).click();
        await page.getByRole("button", { name: "Update everything out of date" }).click();
        await page.getByText(REFUSAL).waitFor();
        await page.getByRole("button", { name: "Check again", disabled: false }).waitFor();
        assert.equal(await page.locator(".modal pre.log").count(), 0);
        assert.equal(await page.getByText("Starting...").count(), 0);
        // Java reads "Not found" and Rust "Could not check": nothing says all is up to date.
        assert.equal(await page.getByText("Everything is up to date.").count(), 0);
        await shot(page, `refused-${theme}-tools`);
      });
    });
  }
});

describe("Android options dialog", () => {
  for (const theme of THEMES) {
    it(`${theme}: reads, edits and saves a project's options`, async () => {
      const stored = { buildApk: true, buildAab: true, submit: true, track: "alpha", releaseStatus: "completed", lastSubmittedCode: 17 };
      const answers = { ...library(), get_settings: settings({ expoToken: "tok" }), get_android_options: stored, set_android_options: stored };
      await withPage({ answers, theme }, async (page) => {
        await page.locator(".proj", { hasText: "Pelk Decoder" }).click({ button: "right" });
        await page.getByText("Android options (APK, AAB, Google Play)...").click();
        await page.getByText("Android options: Pelk Decoder").waitFor();
        assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "nothing takes the focus");
        assert.equal(await zIndexOf(page, "Android options: Pelk Decoder"), "50");
        const lists = await page.locator(".modal select").evaluateAll((els) => els.map((el) => el.getBoundingClientRect()));
        assert.equal(lists.length, 2);
        assert.equal(Math.round(lists[0].width), Math.round(lists[1].width));
        assert.equal(Math.round(lists[1].left - lists[0].right), 10);
        await page.getByText('Google Play: Closed testing (alpha), Completed" before it uploads.', { exact: false }).waitFor();
        await page.getByText("access token set in Settings").waitFor();
        await shot(page, `android-${theme}`);

        await page.getByText("Build AAB (profile production)").click();
        const send = page.locator(".modal label", { hasText: "Send the AAB to Google Play" }).locator("input");
        const list = page.locator(".modal select").first();
        // Send unchecked and off, and the track list off.
        await settlesTo(async () => [await send.isChecked(), await send.isDisabled(), await list.isDisabled()], [false, true, true]);
        await shot(page, `android-${theme}-no-aab`);

        await page.getByRole("button", { name: "Save" }).click();
        await page.getByText("Android options saved").waitFor();
        assert.deepEqual(await sent(page, "set_android_options"), [
          { project: "Pelk Decoder", options: { ...stored, buildAab: false, submit: false } },
        ]);
        await gone(page.locator(".modal"));
      });
    });
  }
});
