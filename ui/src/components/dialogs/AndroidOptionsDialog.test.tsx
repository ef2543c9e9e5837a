import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { AndroidOptionsDialog, type AndroidOptionsDialogProps } from "./AndroidOptionsDialog";
import { TRACK_OPTIONS, submitPreview } from "./androidChoices";
import { deferred, installFakeShell } from "../../test/fakeShell";
import { settle } from "../../test/pageShell";
import type { AndroidOpts } from "../../types";

type Handler = (args: Record<string, unknown>) => unknown;

const STORED: AndroidOpts = {
  buildApk: true,
  buildAab: true,
  submit: false,
  track: "internal",
  releaseStatus: "draft",
  lastSubmittedCode: 0,
};

async function open(stored: Partial<AndroidOpts> = {}, handlers: Record<string, Handler> = {}, over: Partial<AndroidOptionsDialogProps> = {}) {
  const shell = installFakeShell({ get_android_options: () => ({ ...STORED, ...stored }), set_android_options: (a) => a.options, ...handlers });
  const props: AndroidOptionsDialogProps = {
    project: "Pelk Remote",
    hasToken: false,
    onClose: vi.fn(),
    onSaved: vi.fn(),
    onError: vi.fn(),
    ...over,
  };
  const view = render(<AndroidOptionsDialog {...props} />);
  await settle();
  return { shell, props, view };
}

const box = (caption: string) => screen.getByText(caption).closest("label")!.querySelector("input") as HTMLInputElement;
const list = (caption: string) => screen.getByText(caption).closest("label")!.querySelector("select") as HTMLSelectElement;
const APK = "Build APK (profile preview)";
const AAB = "Build AAB (profile production)";
const SEND = "Send the AAB to Google Play after it builds";
const saveButton = () => screen.getByText("Save") as HTMLButtonElement;
const preview = () => screen.queryByText(/^Each build will log: /)?.textContent ?? null;
const sentOptions = async (shell: ReturnType<typeof installFakeShell>) => {
  fireEvent.click(saveButton());
  await settle();
  return shell.calls.filter((c) => c.command === "set_android_options").at(-1)!.args;
};

describe("AndroidOptionsDialog reading", () => {
  it("reads the project's options and shows nothing until they arrive", async () => {
    const read = deferred<AndroidOpts>();
    const { shell } = await open({}, { get_android_options: () => read.promise });
    expect(shell.calls).toEqual([{ command: "get_android_options", args: { project: "Pelk Remote" } }]);
    expect(document.body.textContent).toBe("");
    read.resolve({ ...STORED, buildApk: false, lastSubmittedCode: 12 });
    await settle();
    expect(screen.getByText("Android options: Pelk Remote").className).toBe("label");
    expect(box(APK).checked).toBe(false);
    expect(box(AAB).checked).toBe(true);
    expect(screen.getByText("12").tagName).toBe("B");
  });

  it("reports a failed read and closes without ever showing", async () => {
    const order: string[] = [];
    await open(
      {},
      { get_android_options: () => Promise.reject("Project 'Pelk Remote' not found") },
      { onError: (m) => order.push(`error: ${m}`), onClose: () => order.push("close") },
    );
    expect(order).toEqual(["error: Project 'Pelk Remote' not found", "close"]);
    expect(document.querySelector(".scrim")).toBeNull();
  });

  it("reads again for another project and drops the answer for the one before", async () => {
    const answers = new Map([
      ["A", deferred<AndroidOpts>()],
      ["B", deferred<AndroidOpts>()],
    ]);
    const { shell, props, view } = await open({}, { get_android_options: (a) => answers.get(a.project as string)!.promise }, { project: "A" });
    view.rerender(<AndroidOptionsDialog {...props} project="B" />);
    await settle();
    expect(shell.calls.map((c) => c.args.project)).toEqual(["A", "B"]);
    answers.get("B")!.resolve({ ...STORED, lastSubmittedCode: 7 });
    await settle();
    answers.get("A")!.resolve({ ...STORED, buildApk: false, lastSubmittedCode: 99 });
    await settle();
    expect(screen.getByText("Android options: B")).toBeTruthy();
    expect(screen.getByText("7")).toBeTruthy();
    expect(box(APK).checked).toBe(true);
    expect(await sentOptions(shell)).toEqual({ project: "B", options: { ...STORED, lastSubmittedCode: 7 } });
  });

  it("drops a failed read for a project it no longer shows", async () => {
    const first = deferred<AndroidOpts>();
    const { props, view } = await open({}, { get_android_options: (a) => (a.project === "A" ? first.promise : STORED) }, { project: "A" });
    view.rerender(<AndroidOptionsDialog {...props} project="B" />);
    await settle();
    first.reject("Project 'A' not found");
    await settle();
    expect(props.onError).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    expect(screen.getByText("Android options: B")).toBeTruthy();
  });
});

describe("AndroidOptionsDialog choices", () => {
  it("switches Send off with Build AAB, and leaves it off when Build AAB comes back", async () => {
    await open({ submit: true });
    expect(box(SEND).disabled).toBe(false);
    fireEvent.click(box(AAB));
    expect(box(SEND).checked).toBe(false);
    expect(box(SEND).disabled).toBe(true);
    fireEvent.click(box(AAB));
    expect(box(SEND).checked).toBe(false);
    expect(box(SEND).disabled).toBe(false);
  });

  it("fades the caption and hint of Send with its box while Build AAB is off, as the lists under it", async () => {
    await open({ buildAab: false });
    // The caption's element holds the hint too.
    const words = (caption: string) => screen.getByText(caption, { exact: false, selector: "label > span" });
    expect(words(SEND).textContent).toContain("Off until you switch it on.");
    expect(words(SEND).style.opacity).toBe("0.55");
    for (const caption of [APK, AAB]) expect(words(caption).style.opacity).toBe("");
    fireEvent.click(box(AAB));
    expect(words(SEND).style.opacity).toBe("");
  });

  it.each([
    [true, true, false],
    [true, false, false],
    [false, true, false],
    [false, false, true],
  ])("APK %s and AAB %s: Save disabled %s", async (buildApk, buildAab, disabled) => {
    await open({ buildApk: !buildApk, buildAab: !buildAab });
    fireEvent.click(box(APK));
    fireEvent.click(box(AAB));
    expect(saveButton().disabled).toBe(disabled);
  });

  it.each([
    [false, 0.55, true],
    [true, 1, false],
  ])("with Send %s the lists show at %s opacity, disabled %s", async (submit, opacity, disabled) => {
    await open({ submit });
    expect(list("Track").disabled).toBe(disabled);
    expect(list("Status").disabled).toBe(disabled);
    const columns = list("Track").closest("label")!.parentElement as HTMLElement;
    expect(columns.style.opacity).toBe(String(opacity));
    expect(columns.style.gridTemplateColumns).toBe("1fr 1fr");
    expect(columns.style.gap).toBe("10px");
    expect(preview() !== null).toBe(submit);
  });

  it.each([
    ["internal", "draft", "Internal testing, Draft"],
    ["alpha", "completed", "Closed testing (alpha), Completed"],
    ["beta", "halted", "Open testing (beta), Completed"],
    ["production", "inProgress", "Production, Completed"],
  ] as const)("previews track %s with status %s as %s", (track, releaseStatus, words) => {
    expect(submitPreview({ track, releaseStatus })).toBe(
      `Each build will log: "Send <app> <version> (<versionCode>) to Google Play: ${words}" before it uploads.`,
    );
  });

  it("offers the tracks and statuses in order, edits the preview, and saves the whole copy", async () => {
    const { shell } = await open({ submit: true, lastSubmittedCode: 41 });
    expect([...list("Track").options].map((o) => [o.value, o.text])).toEqual(TRACK_OPTIONS.map((t) => [t.value, t.label]));
    expect([...list("Status").options].map((o) => [o.value, o.text])).toEqual([
      ["draft", "Draft"],
      ["completed", "Completed (roll out)"],
    ]);
    fireEvent.change(list("Track"), { target: { value: "alpha" } });
    fireEvent.change(list("Status"), { target: { value: "completed" } });
    expect(preview()).toContain("Google Play: Closed testing (alpha), Completed");
    fireEvent.click(box(APK));
    expect(await sentOptions(shell)).toEqual({
      project: "Pelk Remote",
      options: { buildApk: false, buildAab: true, submit: true, track: "alpha", releaseStatus: "completed", lastSubmittedCode: 41 },
    });
  });

  it("shows a status the list does not offer as one more entry, and saves it unchanged", async () => {
    const { shell } = await open({ submit: true, releaseStatus: "halted" });
    expect(list("Status").value).toBe("halted");
    expect([...list("Status").options].map((o) => o.value)).toEqual(["draft", "completed", "halted"]);
    expect(preview()).toContain(", Completed\"");
    expect((await sentOptions(shell)).options).toMatchObject({ releaseStatus: "halted" });
    fireEvent.change(list("Status"), { target: { value: "draft" } });
    expect([...list("Status").options].map((o) => o.value)).toEqual(["draft", "completed"]);
  });

  it.each([
    [true, 0, "access token set in Settings", "none yet"],
    [false, 1234, "no token in Settings (uses the Expo login on this PC)", "1234"],
  ])("hasToken %s, last code %s", async (hasToken, lastSubmittedCode, login, code) => {
    await open({ lastSubmittedCode }, {}, { hasToken });
    const info = screen.getByText(/^Expo login:/).parentElement as HTMLElement;
    expect(info.className).toBe("dim");
    expect(info.style.lineHeight).toBe("1.5");
    expect([...info.querySelectorAll("b")].map((b) => b.textContent)).toEqual([
      login,
      "held by Expo, so it cannot be checked from here.",
      code,
    ]);
    expect(info.querySelector("code")!.textContent).toBe("npx eas-cli credentials --platform android");
  });
});

describe("AndroidOptionsDialog saving and closing", () => {
  it("calls onSaved after a successful save", async () => {
    const { props } = await open();
    fireEvent.click(saveButton());
    expect(props.onSaved).not.toHaveBeenCalled();
    await settle();
    expect(props.onSaved).toHaveBeenCalledTimes(1);
  });

  it("stays open with the user's choices when saving fails, and Save can be pressed again", async () => {
    const { shell, props } = await open({}, { set_android_options: () => Promise.reject("Switch at least one of APK and AAB on") });
    fireEvent.click(box(APK));
    fireEvent.click(saveButton());
    await settle();
    expect(props.onError).toHaveBeenCalledWith("Switch at least one of APK and AAB on");
    expect(props.onClose).not.toHaveBeenCalled();
    expect(box(APK).checked).toBe(false);
    shell.answer("set_android_options", (a) => a.options);
    fireEvent.click(saveButton());
    await settle();
    expect(props.onSaved).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Close", () => fireEvent.click(screen.getByText("Close")), 1],
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel")), 1],
    ["a press on the backdrop", () => fireEvent.mouseDown(document.querySelector(".scrim")!), 1],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" }), 0],
    ["a press inside the panel", () => fireEvent.mouseDown(document.querySelector(".modal")!), 0],
  ])("%s", async (_, act, closes) => {
    const { shell, props } = await open();
    fireEvent.click(box(APK));
    act();
    expect(props.onClose).toHaveBeenCalledTimes(closes);
    expect(shell.commands()).not.toContain("set_android_options");
  });

  it("sits at the usual dialog level and width and takes no focus", async () => {
    await open();
    expect((document.querySelector(".scrim") as HTMLElement).style.zIndex).toBe("");
    expect((document.querySelector(".modal") as HTMLElement).style.width).toBe("");
    expect(document.activeElement).toBe(document.body);
  });
});
