import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { gone, shot, withPage } from "./harness.mjs";

// The page in a plain browser, answered by its demo backend.
const openSettings = async (page) => {
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByText("Raspberry Pi images (WSL + Docker)").waitFor();
};

describe("the demo page's dialogs", () => {
  it("sets up this PC for Raspberry Pi images, after which it is ready", async () => {
    await withPage({ demo: true }, async (page) => {
      await openSettings(page);
      await page.getByRole("button", { name: "Check this PC / install what is missing" }).click();
      await page.getByText("To build Raspberry Pi images, this PC is missing some things:").waitFor();
      await page.getByRole("button", { name: "Install automatically" }).click();
      await page.getByText("Installing... please keep this window open.").waitFor();
      await page.getByText("Linux is already installed.", { exact: false }).waitFor();
      await page.getByText("All set.").waitFor({ timeout: 10_000 });
      await page.getByText("Everything is installed. You can build Pi images now.").waitFor();
      await shot(page, "demo-pi-setup-done");
      await page.getByRole("button", { name: "Close" }).click();
      await gone(page.locator(".modal"));

      await openSettings(page);
      await page.getByRole("button", { name: "Check this PC / install what is missing" }).click();
      await page.getByText("This PC is ready to build Raspberry Pi images.").waitFor();
      assert.deepEqual(await page.locator(".modal button").allTextContents(), ["Close"]);
    });
  });

  it("lists the tools, updates those out of date and shows the results", async () => {
    await withPage({ demo: true }, async (page) => {
      await openSettings(page);
      await page.getByRole("button", { name: "Check for updates" }).click();
      await page.getByText(/^Update will run: /).waitFor();
      await page.getByRole("button", { name: "Update everything out of date" }).click();
      await page.getByText("Node.js (LTS): done", { exact: false }).waitFor({ timeout: 10_000 });
      await page.getByText("✓ Linux packages: Updated").waitFor({ timeout: 10_000 });
      await page.getByText("✓ Node.js (LTS): Updated").waitFor();
      await page.getByText("Node.js was updated: restart Pelk Builder so it uses the new one.").waitFor();
      await shot(page, "demo-tools-done");
      await page.getByRole("button", { name: "Check again" }).click();
      // Nothing is left to update, but Docker reads "Not found": not "Everything is up to date."
      await page.locator(".modal .btn-primary:disabled", { hasText: "Update everything out of date" }).waitFor();
      await page.getByRole("button", { name: "Check again", disabled: false }).waitFor();
      assert.equal(await page.getByText("Everything is up to date.").count(), 0);
      assert.equal(await page.locator(".modal pre.log").count(), 0);
    });
  });

  it("saves a project's Android options and shows them when opened again", async () => {
    await withPage({ demo: true }, async (page) => {
      const open = async () => {
        await page.locator(".proj", { hasText: "Tally Notes" }).click({ button: "right" });
        await page.getByText("Android options (APK, AAB, Google Play)...").click();
        await page.getByText("Android options: Tally Notes").waitFor();
      };
      await open();
      await page.getByText("Send the AAB to Google Play after it builds").click();
      await page.locator(".modal select").first().selectOption("production");
      await page.getByRole("button", { name: "Save" }).click();
      await page.getByText("Android options saved").waitFor();
      await gone(page.locator(".modal"));
      await open();
      assert.equal(await page.locator(".modal label", { hasText: "Send the AAB" }).locator("input").isChecked(), true);
      assert.equal(await page.locator(".modal select").first().inputValue(), "production");
    });
  });
});
