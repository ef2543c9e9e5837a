import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { buildRow, projectRow, renderMain } from "../../test/renderMain";
import { meta } from "../../test/records";
import { SHOW_TIP_AFTER_MS } from "./TooltipLayer";

const BUILDS = [{ meta: meta({ project: "A", id: "0.0.2" }), files: [{ rel: "output/app.exe", size: 3 }] }];
const CHIP_TIP = "output/app.exe  (click to show, right-click for more)";

const tip = () => document.querySelector(".tip") as HTMLElement | null;
const chip = () => within(buildRow("0.0.2")).getByText("▣ app.exe");
const rest = (el: Element, x = 100, y = 200) => fireEvent.mouseMove(el, { clientX: x, clientY: y });
const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

describe("Tooltips", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it("the page sets no title: the web view never draws a tooltip of its own", async () => {
    await renderMain({ list_builds: () => BUILDS });
    fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
    fireEvent.click(screen.getByText("Settings"));
    expect(document.querySelectorAll("[data-tip]").length).toBeGreaterThan(8);
    expect(document.querySelectorAll("[title]")).toHaveLength(0);
  });

  it("shows an element's tip once the pointer has rested on it, below the pointer", async () => {
    await renderMain({ list_builds: () => BUILDS });
    rest(chip(), 100, 200);
    await wait(SHOW_TIP_AFTER_MS - 50);
    expect(tip()).toBeNull();
    rest(chip(), 102, 200); // moving on the same element does not start again
    await wait(50);
    expect(tip()!.textContent).toBe(CHIP_TIP);
    expect(tip()!.getAttribute("role")).toBe("tooltip");
    expect([tip()!.style.left, tip()!.style.top]).toEqual(["102px", "218px"]);
    rest(document.querySelector(".build-id")!);
    expect(tip()).toBeNull();
  });

  it.each([
    ["a press", (el: Element) => fireEvent.mouseDown(el)],
    ["a key", (el: Element) => fireEvent.keyDown(el, { key: "Shift" })],
    ["the wheel", (el: Element) => fireEvent.wheel(el)],
  ])("%s ends the tip, and it stays away while the pointer stays", async (_, act) => {
    await renderMain({ list_builds: () => BUILDS });
    rest(chip());
    await wait(SHOW_TIP_AFTER_MS);
    expect(tip()).not.toBeNull();
    act(chip());
    expect(tip()).toBeNull();
    rest(chip(), 110, 200);
    await wait(SHOW_TIP_AFTER_MS * 2);
    expect(tip()).toBeNull();
  });

  it("a right-click that comes before the tip cancels it: the menu opens without one", async () => {
    await renderMain({ list_builds: () => BUILDS });
    rest(chip());
    await wait(100);
    fireEvent.mouseDown(chip(), { button: 2 });
    fireEvent.contextMenu(chip());
    expect(document.querySelector(".ctx")).not.toBeNull();
    await wait(SHOW_TIP_AFTER_MS * 2);
    expect(tip()).toBeNull();
  });

  it("no tip shows while a menu is open, and tips come back once it is closed", async () => {
    await renderMain({ list_builds: () => BUILDS });
    const options = within(projectRow("A")).getByLabelText("Options for A");
    rest(options);
    fireEvent.click(options);
    expect(document.querySelector(".ctx")).not.toBeNull();
    rest(chip());
    await wait(SHOW_TIP_AFTER_MS * 2);
    expect(tip()).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".ctx")).toBeNull();
    rest(options);
    await wait(SHOW_TIP_AFTER_MS);
    expect(tip()!.textContent).toBe("Project options");
  });

  it("a tip due for an element that has gone does not show", async () => {
    const { shell } = await renderMain({ list_builds: () => BUILDS });
    rest(chip());
    shell.answer("list_builds", () => []);
    fireEvent.click(projectRow("B"));
    await wait(SHOW_TIP_AFTER_MS);
    expect(buildRow("0.0.2")).toBeNull();
    expect(tip()).toBeNull();
  });
});
