import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { buildRow, renderMain, settle, throwing, toasts } from "../test/renderMain";
import { LINES_PER_BLOCK, logBlocks } from "./LogPanel";
import { build } from "../test/records";

const BUILDS = [build({ project: "A", id: "0.0.3", status: "building" }), build({ project: "A", id: "0.0.2" })];
const RUNNING = { list_builds: () => BUILDS, active_build: () => ({ project: "A", id: "0.0.3" }) };

const logPanel = () => screen.getByText("Log", { selector: ".label" }).closest(".panel") as HTMLElement;
const pre = () => logPanel().querySelector(".log") as HTMLPreElement | null;
const caption = () => logPanel().querySelector(".panel-h .mid")?.textContent ?? null;

describe("Log panel", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it("invites the user while there is no log text", async () => {
    await renderMain();
    expect(pre()!.textContent).toBe("Build output appears here. Use View log on any build to read its saved log.");
    expect(caption()).toBeNull();
    expect(within(logPanel()).getByText("Copy").getAttribute("data-tip")).toBe("Copy all the log text");
    expect(within(logPanel()).getByText(".txt").getAttribute("data-tip")).toBe("Open all the log text in Notepad");
  });

  it("shows the live log of the build running here, in batches, at its end", async () => {
    const { shell } = await renderMain(RUNNING);
    expect(caption()).toBe("live · 0.0.3");
    const scrollHeight = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(5000);
    act(() => {
      shell.emit("build-log", { project: "A", id: "0.0.3", line: "> npm install" });
      shell.emit("build-log", { project: "A", id: "0.0.3", line: "added 312 packages" });
    });
    expect(pre()!.textContent).toContain("Build output appears here");
    await act(async () => vi.advanceTimersByTime(150));
    expect(pre()!.textContent).toBe("> npm install\nadded 312 packages");
    expect(pre()!.scrollTop).toBe(5000);
    scrollHeight.mockRestore();
  });

  it("shows a long live log in blocks that read as the whole text", async () => {
    const { shell } = await renderMain(RUNNING);
    const lines = Array.from({ length: 250 }, (_, i) => (i % 50 === 0 ? "" : `line ${i}`));
    act(() => lines.forEach((line) => shell.emit("build-log", { project: "A", id: "0.0.3", line })));
    await act(async () => vi.advanceTimersByTime(150));
    expect(pre()!.firstElementChild!.children).toHaveLength(3);
    expect(pre()!.textContent).toBe(lines.join("\n"));
  });

  it("opens a saved log: shown even when hidden, outlined for 900 ms, brought into view", async () => {
    const scroll = vi.fn();
    HTMLElement.prototype.scrollIntoView = scroll;
    const { shell } = await renderMain({ list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }], read_log: () => "" });
    fireEvent.click(within(logPanel()).getByText("Hide"));
    expect(pre()).toBeNull();
    expect(within(logPanel()).getByText("Show")).toBeTruthy();
    fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
    fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
    await settle();
    expect(shell.calls.at(-1)).toEqual({ command: "read_log", args: { project: "A", id: "0.0.2" } });
    expect(pre()!.textContent).toBe("(this build has no log)");
    expect(caption()).toBe("build 0.0.2");
    expect(logPanel().style.outline).toBe("2px solid var(--cyan, #19e6ff)");
    await act(async () => vi.advanceTimersByTime(50));
    expect(scroll).toHaveBeenCalledWith({ behavior: "smooth", block: "nearest" });
    await act(async () => vi.advanceTimersByTime(850));
    expect(logPanel().style.outline).toBe("");
  });

  it("shows a failed read and keeps what was shown", async () => {
    await renderMain({ list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }], read_log: throwing("Build 0.0.2 not found") });
    fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
    fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
    await settle();
    expect(caption()).toBeNull();
    expect(toasts()).toEqual([["error", "Build 0.0.2 not found"]]);
  });

  it("switches between a saved log and the live log of the build running here", async () => {
    const files = [{ rel: "build.log", size: 3 }];
    const { shell } = await renderMain({
      list_builds: () => BUILDS.map((b) => ({ ...b, files })),
      active_build: () => ({ project: "A", id: "0.0.3" }),
      read_log: (a) => `saved ${String(a.id)}`,
    });
    act(() => shell.emit("build-log", { project: "A", id: "0.0.3", line: "live line" }));
    await act(async () => vi.advanceTimersByTime(150));
    fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
    fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
    await settle();
    expect([caption(), pre()!.textContent]).toEqual(["build 0.0.2", "saved 0.0.2"]);
    fireEvent.click(buildRow("0.0.3").querySelector(".build-h")!);
    fireEvent.click(within(buildRow("0.0.3")).getByText("View"));
    await settle();
    expect([caption(), pre()!.textContent]).toEqual(["live · 0.0.3", "live line"]);
  });

  describe("Copy", () => {
    it("warns when there is nothing to copy", async () => {
      await renderMain();
      fireEvent.click(within(logPanel()).getByText("Copy"));
      await settle();
      expect(toasts()).toEqual([["error", "There is no log text to copy yet"]]);
    });

    it("copies through the web view's clipboard", async () => {
      const writeText = vi.fn(async () => {});
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
      await renderMain({ list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }], read_log: () => "a\nb" });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
      await settle();
      fireEvent.click(within(logPanel()).getByText("Copy"));
      await settle();
      expect(writeText).toHaveBeenCalledWith("a\nb");
      expect(toasts()).toEqual([["info", "Log copied to the clipboard"]]);
    });

    it("falls back to the copy command when the clipboard is refused", async () => {
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: () => Promise.reject(new Error("denied")) } });
      const copied: string[] = [];
      document.execCommand = vi.fn(() => {
        copied.push((document.body.lastElementChild as HTMLTextAreaElement).value);
        return true;
      });
      await renderMain({ list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }], read_log: () => "fallback text" });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
      await settle();
      fireEvent.click(within(logPanel()).getByText("Copy"));
      await settle();
      expect(document.execCommand).toHaveBeenCalledWith("copy");
      expect(copied).toEqual(["fallback text"]);
      expect(document.querySelector("textarea[style*='opacity']")).toBeNull();
      expect(toasts()).toEqual([["info", "Log copied to the clipboard"]]);
    });
  });

  describe(".txt", () => {
    it("warns when there is nothing to open", async () => {
      const { shell } = await renderMain();
      fireEvent.click(within(logPanel()).getByText(".txt"));
      await settle();
      expect(shell.commands()).not.toContain("open_text");
      expect(toasts()).toEqual([["error", "There is no log text to open yet"]]);
    });

    it.each([
      ["the live build's id", RUNNING, null, "Pelk-Builder-log-0.0.3"],
      ["the saved log's id", { list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }], read_log: () => "x" }, "0.0.2", "Pelk-Builder-log-0.0.2"],
    ])("names the file after %s", async (_, handlers, view, name) => {
      const { shell } = await renderMain({ ...handlers, open_text: () => null });
      if (view) {
        fireEvent.click(buildRow(view).querySelector(".build-h")!);
        fireEvent.click(within(buildRow(view)).getByText("View"));
        await settle();
      } else {
        act(() => shell.emit("build-log", { project: "A", id: "0.0.3", line: "l" }));
        await act(async () => vi.advanceTimersByTime(150));
      }
      fireEvent.click(within(logPanel()).getByText(".txt"));
      await settle();
      expect(shell.calls.at(-1)!.args).toEqual({ text: view ? "x" : "l", name });
    });

    it("shows Notepad's failure", async () => {
      await renderMain({
        list_builds: () => [{ ...BUILDS[1], files: [{ rel: "build.log", size: 3 }] }],
        read_log: () => "x",
        open_text: throwing("Could not start Notepad"),
      });
      fireEvent.click(buildRow("0.0.2").querySelector(".build-h")!);
      fireEvent.click(within(buildRow("0.0.2")).getByText("View"));
      await settle();
      fireEvent.click(within(logPanel()).getByText(".txt"));
      await settle();
      expect(toasts()).toEqual([["error", "Could not start Notepad"]]);
    });
  });

  it("hides to its header and shows again", async () => {
    await renderMain();
    const grid = logPanel().parentElement!;
    expect(grid.style.gridTemplateRows).toBe("minmax(0, 1fr) 250px");
    fireEvent.click(within(logPanel()).getByText("Hide"));
    expect(grid.style.gridTemplateRows).toBe("minmax(0, 1fr) auto");
    expect(pre()).toBeNull();
    fireEvent.click(within(logPanel()).getByText("Show"));
    expect(pre()).not.toBeNull();
  });
});

// Blocks end after a line break, hold at most LINES_PER_BLOCK lines and join back to the text.
describe("logBlocks", () => {
  const lines = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `l${from + i}`).join("\n");
  it.each([
    ["one line", "just one", 1],
    ["a full block", lines(LINES_PER_BLOCK), 1],
    ["one line more", lines(LINES_PER_BLOCK + 1), 2],
    ["a final line break, which makes no line of its own", lines(LINES_PER_BLOCK) + "\n", 1],
    ["empty lines at a block's edge", lines(LINES_PER_BLOCK - 1) + "\n\n\n" + lines(3), 2],
    ["only line breaks", "\n".repeat(2 * LINES_PER_BLOCK), 2],
    ["4,000 lines", lines(4000), 40],
  ])("%s", (_, text, count) => {
    const blocks = logBlocks(text);
    expect(blocks).toHaveLength(count);
    expect(blocks.join("")).toBe(text);
    for (const block of blocks.slice(0, -1)) {
      expect(block.endsWith("\n")).toBe(true);
      expect(block.split("\n")).toHaveLength(LINES_PER_BLOCK + 1);
    }
    expect(blocks.at(-1)!.split("\n").length).toBeLessThanOrEqual(LINES_PER_BLOCK + 1);
  });
});
