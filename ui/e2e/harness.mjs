import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { chromium } from "playwright-core";
import { installFakeBridge } from "./fakeBridge.mjs";

// Debian's own browser; the flags keep it off the network and out of any profile.
const CHROMIUM = process.env.PELK_CHROMIUM ?? "/usr/bin/chromium";
const ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const PAGE_URL = process.env.PELK_E2E_URL;
export const SHOTS = process.env.PELK_E2E_SHOTS ?? "/tmp";

/**
 * Opens the built page in a fresh browser profile with the fake bridge in place.
 * `answers` and `errors` give the commands' answers; returns the page and its closer.
 */
export async function openPage({ answers = {}, errors = {}, theme, lastProject, dpr = 1, width = 1280, height = 800, demo = false } = {}) {
  if (!PAGE_URL) throw new Error("PELK_E2E_URL is not set: run the end-to-end tests through e2e/run.mjs");
  const profile = mkdtempSync(join(tmpdir(), "pelk-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width, height },
    deviceScaleFactor: dpr,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(5000);
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  // With `demo`, no bridge: the page answers from its own demo backend, as in a plain browser.
  if (!demo) await page.addInitScript(installFakeBridge, { answers, errors, theme, lastProject });
  await page.goto(PAGE_URL);
  await page.waitForSelector(".topbar");
  return {
    page,
    pageErrors,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Runs a test body with a page and always closes it. */
export async function withPage(options, body) {
  const opened = await openPage(options);
  try {
    await body(opened.page, opened);
    if (opened.pageErrors.length) throw new Error(`page errors: ${opened.pageErrors.join("; ")}`);
  } finally {
    await opened.close();
  }
}

export const box = (page, selector) => page.locator(selector).first().boundingBox();

export const sent = (page, command) => page.evaluate((c) => window.__fake.sent(c), command);

export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);

export const shot = (page, name) => page.screenshot({ path: join(SHOTS, `pelk-e2e-${name}.png`) });

/**
 * What read() answers once check(value) holds, or its last answer after five seconds: a read
 * right after an action may come before the page has drawn what the action brings. The caller
 * asserts on the value, so a page that never gets there fails showing what it had.
 */
export async function soon(read, check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (check(value) || Date.now() > end) return value;
    await new Promise((wake) => setTimeout(wake, 25));
  }
}

/** Asserts that read() comes to answer expected (compared deeply). */
export async function settlesTo(read, expected, message) {
  assert.deepEqual(await soon(read, (value) => isDeepStrictEqual(value, expected)), expected, message);
}

/** Waits until nothing matches the locator: what an action closed is gone. */
export const gone = (locator) => locator.first().waitFor({ state: "detached" });

/** Waits for the fonts the page uses so far: text widths are read as they will stay. */
export const fontsLoaded = (page) => page.evaluate(() => document.fonts.ready.then(() => undefined));
