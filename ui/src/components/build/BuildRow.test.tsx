import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, within } from "@testing-library/react";
import { BuildRow, type BuildRowProps } from "./BuildRow";
import { build } from "../../test/records";
import { byTip } from "../../test/renderMain";
import type { BuildDetail, BuildMeta, FileEntry } from "../../types";

const FILES: FileEntry[] = [
  { rel: "android/notes.txt", size: 10 },
  { rel: "build.log", size: 2048 },
  { rel: "docs/Build log.md", size: 512 },
  { rel: "output/win/app.exe", size: 1536 },
  { rel: "source/p-0.0.78.zip", size: 3 * 1024 * 1024 },
];

function detail(over: Partial<BuildMeta> = {}, files: FileEntry[] = FILES): BuildDetail {
  return { ...build(over), files };
}

function renderRow(over: Partial<BuildRowProps> = {}) {
  const props: BuildRowProps = {
    detail: detail(),
    expanded: false,
    hot: false,
    selected: false,
    selectedRel: null,
    stage: null,
    pct: null,
    onToggle: vi.fn(),
    onBuildMenu: vi.fn(),
    onFileMenu: vi.fn(),
    onShow: vi.fn(),
    onOpen: vi.fn(),
    onSelectFile: vi.fn(),
    onFolder: vi.fn(),
    onDelete: vi.fn(),
    onLog: vi.fn(),
    onNote: vi.fn(),
    ...over,
  };
  const view = render(<BuildRow {...props} />);
  const row = view.container.firstElementChild as HTMLElement;
  return { props, row, header: row.querySelector(".build-h") as HTMLElement, rerender: (p: Partial<BuildRowProps>) => view.rerender(<BuildRow {...props} {...p} />) };
}

describe("BuildRow header", () => {
  it.each([
    ["building", "Starting", "Starting"],
    ["building", null, "building"],
    ["manual", null, "filed"],
    ["success", null, "success"],
    ["failed", null, "failed"],
    ["cancelled", null, "cancelled"],
    ["interrupted", null, "interrupted"],
  ] as const)("a %s build with stage %j shows the badge %j", (status, stage, text) => {
    const { row } = renderRow({ detail: detail({ status }), stage });
    const badge = row.querySelector(".status")!;
    expect(badge.className).toBe(`status ${status}`);
    expect(badge.textContent).toBe(text);
  });

  it.each([
    [{ appName: "Pelk Decoder", appVersion: "0.0.78", zipName: "p.zip" }, "Pelk Decoder 0.0.78  ·  p.zip"],
    [{ appName: "Pelk Decoder", appVersion: null, zipName: null }, "Pelk Decoder"],
    [{ appName: "", appVersion: "1.0", zipName: null }, "1.0"],
    [{ appName: null, appVersion: null, zipName: "p.zip" }, "p.zip"],
    [{ appName: null, appVersion: null, zipName: null }, ""],
  ])("describes %j as %j", (m, text) => {
    const { header } = renderRow({ detail: detail(m) });
    expect(header.querySelector(".mid")!.textContent).toBe(text);
  });

  it("shows the number, date, duration and one chip per output file", () => {
    const { header, props } = renderRow({ detail: detail({ id: "0.0.78", durationSecs: 412 }) });
    expect(header.querySelector(".build-id")!.textContent).toBe("0.0.78");
    expect(within(header).getByText("05 Mar 2025, 14:07")).toBeTruthy();
    expect(within(header).getByText("6m 52s")).toBeTruthy();
    const chip = within(header).getByText("▣ win/app.exe");
    expect(chip.className).toBe("chip chip-exe");
    expect(chip.getAttribute("data-tip")).toBe("output/win/app.exe  (click to show, right-click for more)");
    fireEvent.click(chip);
    expect(props.onShow).toHaveBeenCalledWith("output/win/app.exe");
    fireEvent.contextMenu(chip);
    expect(props.onFileMenu).toHaveBeenCalledWith(expect.anything(), "output/win/app.exe");
    // The chip's presses stay with the chip.
    expect(props.onToggle).not.toHaveBeenCalled();
    expect(props.onBuildMenu).not.toHaveBeenCalled();
  });

  it.each([
    [null, ""],
    [0, "0s"],
    [45, "45s"],
  ])("shows a duration of %j as %j", (secs, text) => {
    const { header } = renderRow({ detail: detail({ durationSecs: secs }) });
    const cells = [...header.querySelectorAll(".build-when > .dim")].map((c) => c.textContent);
    expect(cells.at(-1)).toBe(text);
  });

  it("toggles on a press, opens the build menu on a right-click, and keeps its buttons' presses", () => {
    const { header, props } = renderRow();
    fireEvent.click(header);
    expect(props.onToggle).toHaveBeenCalledTimes(1);
    fireEvent.contextMenu(header);
    expect(props.onBuildMenu).toHaveBeenCalledTimes(1);
    fireEvent.click(within(header).getByText("Folder"));
    fireEvent.click(within(header).getByLabelText("Delete build 0.0.78"));
    fireEvent.contextMenu(within(header).getByText("Folder"));
    expect(props.onFolder).toHaveBeenCalledTimes(1);
    expect(props.onDelete).toHaveBeenCalledTimes(1);
    expect(props.onToggle).toHaveBeenCalledTimes(1);
    expect(props.onBuildMenu).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["building", true, "Cancel the build before deleting it"],
    ["success", false, "Delete build 0.0.78"],
    ["manual", false, "Delete build 0.0.78"],
  ] as const)("a %s build's delete button: disabled %s, tooltip %j", (status, disabled, title) => {
    const { row } = renderRow({ detail: detail({ status }) });
    const trash = within(row).getByLabelText("Delete build 0.0.78") as HTMLButtonElement;
    expect(trash.disabled).toBe(disabled);
    expect(trash.dataset.tip).toBe(title);
    expect(trash.className).toBe("btn btn-sm btn-trash");
    expect(trash.querySelectorAll("path")).toHaveLength(4);
  });

  it.each([
    ["the live building row", "building", 42, true],
    ["a building row that is not live", "building", null, false],
    ["a finished row", "success", 42, false],
  ] as const)("%s has a progress strip: %s", (_, status, pct, strip) => {
    const { row } = renderRow({ detail: detail({ status }), pct, stage: pct === null ? null : "npm install" });
    const bar = row.querySelector(".pbar");
    expect(bar !== null).toBe(strip);
    if (bar) expect(bar.className).toBe("pbar running slim");
  });

  it.each([
    [{}, "build"],
    [{ hot: true }, "build hot"],
    [{ selected: true }, "build sel"],
    [{ selected: true, selectedRel: "build.log" }, "build"],
    [{ hot: true, selected: true }, "build hot sel"],
  ])("with %j is classed %j and is a drop target", (over, cls) => {
    const { row } = renderRow(over);
    expect(row.className).toBe(cls);
    expect(row.getAttribute("data-drop")).toBe("build:0.0.78");
  });

  it("marks whether it is expanded", () => {
    const { row, rerender } = renderRow();
    expect(row.querySelector(".build-h .dim")!.textContent).toBe("▶");
    expect(row.querySelector(".build-body")).toBeNull();
    rerender({ expanded: true });
    expect(row.querySelector(".build-h .dim")!.textContent).toBe("▼");
    expect(row.querySelector(".build-body")).not.toBeNull();
  });
});

describe("BuildRow count of output chips without room", () => {
  const OUTPUTS: FileEntry[] = [
    { rel: "build.log", size: 1 },
    { rel: "output/app-setup.exe", size: 1 },
    { rel: "output/app.msi", size: 1 },
    { rel: "output/win/app-portable.zip", size: 1 },
  ];

  // Lays the header's line out as the page would: 24 px high, with the chips of `cutOff`
  // wrapped onto the line under it, which the header cuts off.
  function laidOut(cutOff: string[]) {
    const box = (top: number) => ({ top, bottom: top + 24, left: 0, right: 100, width: 100, height: 24, x: 0, y: top }) as DOMRect;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const rel = (this as HTMLElement).dataset?.rel;
      return box(rel !== undefined && cutOff.includes(rel) ? 34 : 0);
    });
  }
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["every chip in view", [], null, null],
    ["the last chip cut off", ["output/win/app-portable.zip"], "+1", "More output files: win/app-portable.zip  (click to list them)"],
    [
      "both further chips cut off",
      ["output/app.msi", "output/win/app-portable.zip"],
      "+2",
      "More output files: app.msi, win/app-portable.zip  (click to list them)",
    ],
  ])("with %s, the count reads %j", (_, cutOff, count, tip) => {
    laidOut(cutOff);
    const { header } = renderRow({ detail: detail({}, OUTPUTS) });
    expect([...header.querySelectorAll(".chip-exe")].map((c) => c.textContent)).toEqual(["▣ app-setup.exe", "▣ app.msi", "▣ win/app-portable.zip"]);
    const more = header.querySelector(".chip-more") as HTMLElement | null;
    expect(more?.textContent ?? null).toBe(count);
    expect(more?.dataset.tip ?? null).toBe(tip);
    // It stands right after the first chip.
    if (more) expect(more.previousElementSibling!.textContent).toBe("▣ app-setup.exe");
  });

  it.each([
    [false, 1],
    [true, 0],
  ])("a press on the count of a row expanded %s toggles it %i times; a right-click opens the build menu", (expanded, toggles) => {
    laidOut(["output/app.msi", "output/win/app-portable.zip"]);
    const { header, props } = renderRow({ detail: detail({}, OUTPUTS), expanded });
    const more = within(header).getByLabelText("2 more output files");
    fireEvent.click(more);
    expect(props.onToggle).toHaveBeenCalledTimes(toggles);
    expect(props.onShow).not.toHaveBeenCalled();
    fireEvent.contextMenu(more);
    expect(props.onBuildMenu).toHaveBeenCalledTimes(1);
    expect(props.onFileMenu).not.toHaveBeenCalled();
  });
});

describe("BuildRow body", () => {
  it("lists the files by group with their names, sizes and buttons", () => {
    const { row } = renderRow({ expanded: true });
    const body = row.querySelector(".build-body")!;
    const groups = [...body.querySelectorAll(".group-h")].map((g) => g.textContent);
    expect(groups).toEqual(["Output (installer / exe) (1)", "Docs (md / html) (1)", "Source zip (1)", "Log (2)", "Notes"]);
    const lines = [...body.querySelectorAll(".file")].map((l) => [
      l.querySelector(".fname")!.textContent,
      l.querySelector(".fname")!.getAttribute("data-tip"),
      l.querySelector(":scope > .dim")!.textContent,
      [...l.querySelectorAll("button")].map((b) => b.textContent).join(","),
    ]);
    expect(lines).toEqual([
      ["win/app.exe", "output/win/app.exe", "1.5 KB", "Show,Open"],
      ["Build log.md", "docs/Build log.md", "512 B", "Show,Open"],
      ["p-0.0.78.zip", "source/p-0.0.78.zip", "3.0 MB", "Show,Open"],
      ["android/notes.txt", "android/notes.txt", "10 B", "Show,Open"],
      ["build.log", "build.log", "2.0 KB", "View,Show,Open"],
    ]);
    expect(within(body as HTMLElement).getByPlaceholderText("What changed in this build, what to test...")).toBeTruthy();
    expect(body.textContent).toContain(
      "Drop files onto this build to file them here. Right-click any file to cut, copy or copy its path.",
    );
  });

  it("reports presses on a file line and its buttons, each also selecting the file", () => {
    const { row, props } = renderRow({ expanded: true });
    const line = byTip("output/win/app.exe", row).closest(".file") as HTMLElement;
    fireEvent.click(line);
    expect(props.onSelectFile).toHaveBeenLastCalledWith("output/win/app.exe");
    fireEvent.doubleClick(line);
    expect(props.onOpen).toHaveBeenLastCalledWith("output/win/app.exe");
    fireEvent.contextMenu(line);
    expect(props.onFileMenu).toHaveBeenLastCalledWith(expect.anything(), "output/win/app.exe");
    fireEvent.click(within(line).getByText("Show"));
    expect(props.onShow).toHaveBeenLastCalledWith("output/win/app.exe");
    fireEvent.click(within(line).getByText("Open"));
    expect(props.onOpen).toHaveBeenCalledTimes(2);
    expect(props.onSelectFile).toHaveBeenCalledTimes(3);
    const log = byTip("build.log", row).closest(".file") as HTMLElement;
    fireEvent.click(within(log).getByText("View"));
    expect(props.onLog).toHaveBeenCalledTimes(1);
    expect(props.onSelectFile).toHaveBeenLastCalledWith("build.log");
    // The row itself never toggles from its body.
    expect(props.onToggle).not.toHaveBeenCalled();
  });

  it("marks only the selected file's line", () => {
    const { row } = renderRow({ expanded: true, selected: true, selectedRel: "docs/Build log.md" });
    expect([...row.querySelectorAll(".file.sel .fname")].map((f) => f.textContent)).toEqual(["Build log.md"]);
    expect(row.className).toBe("build");
  });

  it("shows the error with a View log button", () => {
    const { row, props } = renderRow({ expanded: true, detail: detail({ status: "failed", error: "`npm install` failed (exit code 1)" }) });
    expect(within(row).getByText("`npm install` failed (exit code 1)")).toBeTruthy();
    fireEvent.click(within(row).getByText("View log"));
    expect(props.onLog).toHaveBeenCalledTimes(1);
  });

  it("says so when nothing is filed", () => {
    const { row } = renderRow({ expanded: true, detail: detail({}, []) });
    expect(within(row).getByText("Nothing filed here yet. Drop files onto this row.")).toBeTruthy();
    expect(row.querySelectorAll(".group-h")).toHaveLength(1);
  });
});

describe("BuildRow note", () => {
  const field = (row: HTMLElement) => within(row).getByPlaceholderText("What changed in this build, what to test...") as HTMLTextAreaElement;

  it("sends the note as typed when the field loses the focus, and nothing when unchanged", () => {
    const { row, props } = renderRow({ expanded: true, detail: detail({ note: "old" }) });
    fireEvent.blur(field(row));
    expect(props.onNote).not.toHaveBeenCalled();
    fireEvent.change(field(row), { target: { value: "  test the installer  " } });
    expect(props.onNote).not.toHaveBeenCalled();
    fireEvent.blur(field(row));
    expect(props.onNote).toHaveBeenCalledWith("  test the installer  ");
  });

  it("keeps the typed text after a failed save, and takes a new stored note", () => {
    const { row, props, rerender } = renderRow({ expanded: true, detail: detail({ note: "old" }) });
    fireEvent.change(field(row), { target: { value: "typed" } });
    fireEvent.blur(field(row));
    // A reload with the note unchanged (the save failed) keeps the copy, so the next blur tries again.
    rerender({ expanded: true, detail: detail({ note: "old" }) });
    expect(field(row).value).toBe("typed");
    fireEvent.blur(field(row));
    expect(props.onNote).toHaveBeenCalledTimes(2);
    rerender({ expanded: true, detail: detail({ note: "stored" }) });
    expect(field(row).value).toBe("stored");
  });
});
