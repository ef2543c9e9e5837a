import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { PiSetupDialog, type PiSetupDialogProps } from "./PiSetupDialog";
import { deferred, installFakeShell, type FakeShell } from "../../test/fakeShell";
import { settle } from "../../test/pageShell";
import type { PiEnvStatus, PiInstallResult } from "../../types";

type Handler = (args: Record<string, unknown>) => unknown;

const NOT_READY: PiEnvStatus = {
  distroName: "Ubuntu-24.04",
  wsl: true,
  distro: true,
  docker: "down",
  missingTools: ["go"],
  missing: ["go (a build tool inside Linux)", "Docker is installed but not running"],
  ready: false,
  unreachable: false,
};
const READY: PiEnvStatus = { ...NOT_READY, docker: "ok", missingTools: [], missing: [], ready: true };
// What the core answers when WSL did not answer the list of distributions.
const UNREACHABLE: PiEnvStatus = { ...NOT_READY, distro: false, docker: "unknown", missingTools: [], missing: [], unreachable: true };
// What the core answers when its check had to wait for another of its own tasks in Linux.
const BUSY: PiEnvStatus = { ...NOT_READY, docker: "unknown", missingTools: [], missing: [], unreachable: undefined, busy: true };
const DONE_OK: PiInstallResult = { ok: true, restartNeeded: false, message: "Everything is installed. You can build Pi images now.", env: READY };

async function open(over: Partial<PiSetupDialogProps> = {}, handlers: Record<string, Handler> = {}) {
  const shell = installFakeShell({ pi_install: () => DONE_OK, ...handlers });
  const props: PiSetupDialogProps = { env: NOT_READY, fromDrop: false, onBuildNow: vi.fn(), onClose: vi.fn(), ...over };
  const view = render(<PiSetupDialog {...props} />);
  await settle();
  return { shell, props, view };
}

const logBox = () => document.querySelector("pre.log") as HTMLPreElement | null;
const logLines = () => logBox()!.textContent!.split("\n");
const lines = (shell: FakeShell, from: number, to: number) => {
  act(() => {
    for (let i = from; i <= to; i++) shell.emit("pi-setup-log", `line ${i}`);
  });
};
const buttons = () => [...document.querySelectorAll(".modal button")].map((b) => b.textContent);
const focused = () => document.activeElement?.textContent;
const checkLines = () =>
  [...document.querySelectorAll(".outcard > div")].map((line) => {
    const [mark, label] = line.children as unknown as HTMLElement[];
    return [mark.textContent, label.textContent, label.className || "-"];
  });

/** Installs with an answer the test gives later. */
async function installing(over: Partial<PiSetupDialogProps> = {}) {
  const answer = deferred<PiInstallResult>();
  const opened = await open(over, { pi_install: () => answer.promise });
  fireEvent.click(screen.getByText("Install automatically"));
  await settle();
  return { ...opened, answer };
}

describe("PiSetupDialog asking", () => {
  it.each([
    [true, NOT_READY.missing, "This zip builds a Raspberry Pi image, but this PC is missing some things:"],
    [false, NOT_READY.missing, "To build Raspberry Pi images, this PC is missing some things:"],
    // No Docker state was read: nothing to list, yet the set-up is offered.
    [false, [], "To build Raspberry Pi images, this PC is missing some things:"],
  ])("fromDrop %s with %j missing", async (fromDrop, missing, lead) => {
    await open({ fromDrop, env: { ...NOT_READY, missing } });
    expect(screen.getByText(lead, { exact: false }).textContent).toBe(lead);
    expect(document.querySelector(".outcard")).not.toBeNull();
    expect(checkLines()).toEqual(missing.map((m) => ["✗", m, "-"]));
    expect(buttons()).toEqual(["Not now", "Install automatically"]);
    expect(focused()).toBe("Install automatically");
    expect(screen.getByText(/Windows will ask for administrator approval once \(click Yes\)/).className).toBe("dim");
  });

  it.each([
    [true, "Build now", "onBuildNow"],
    [false, "Close", "onClose"],
  ] as const)("on a ready PC (fromDrop %s) offers only %s", async (fromDrop, label, action) => {
    const { props } = await open({ fromDrop, env: { ...READY, distroName: "Debian" } });
    expect(checkLines()).toEqual([
      ["✓", "Linux (Debian) on WSL", "dim"],
      ["✓", "git, go and unzip", "dim"],
      ["✓", "Docker is running", "dim"],
    ]);
    expect((document.querySelector(".outcard > div > span") as HTMLElement).style.color).toBe("var(--green)");
    expect(screen.getByText("This PC is ready to build Raspberry Pi images.")).toBeTruthy();
    expect(buttons()).toEqual([label]);
    expect(focused()).toBe(label);
    fireEvent.click(screen.getByText(label));
    expect(props[action]).toHaveBeenCalledTimes(1);
  });

  it("marks a missing item in the second accent colour and keeps the status it was opened with", async () => {
    const { view } = await open();
    const mark = document.querySelector(".outcard > div > span") as HTMLElement;
    expect(mark.style.color).toBe("var(--accent-2)");
    expect(mark.style.width).toBe("14px");
    view.rerender(<PiSetupDialog env={READY} fromDrop={false} onBuildNow={vi.fn()} onClose={vi.fn()} />);
    expect(checkLines()[0]).toEqual(["✗", "go (a build tool inside Linux)", "-"]);
  });

  it("has no close button in its header and lies above toasts and menus", async () => {
    await open();
    expect(document.querySelector(".panel-h button")).toBeNull();
    expect((document.querySelector(".scrim") as HTMLElement).style.zIndex).toBe("85");
    expect((document.querySelector(".modal") as HTMLElement).style.width).toBe("640px");
  });
});

// The views that know nothing of this PC yet: Linux did not answer, or the check had to wait
// for another of Pelk Builder's own tasks in Linux. Only a Linux that did not answer is to be
// restarted.
describe.each([
  [
    "did not answer",
    UNREACHABLE,
    "Linux (Ubuntu-24.04) on WSL did not answer, so Pelk Builder could not check this PC.",
    "Restarting it usually helps: run wsl --shutdown in a Command Prompt, or restart the PC. Then check again.",
    "wsl --shutdown",
  ],
  [
    "was busy with another task",
    BUSY,
    "Pelk Builder is still busy with another task in Linux (Ubuntu-24.04), so it could not check this PC yet.",
    "Check again once it has ended.",
    null,
  ],
] as const)("PiSetupDialog when Linux %s", (_, opened, sentence, advice, code) => {
  it.each([
    [true, "This zip builds a Raspberry Pi image, but " + sentence],
    [false, sentence],
  ])("fromDrop %s says so and offers only to check again", async (fromDrop, lead) => {
    const { shell } = await open({ fromDrop, env: opened });
    const body = [...document.querySelectorAll(".panel-b > div")].map((d) => d.textContent);
    expect(body.slice(0, 2)).toEqual([lead, advice]);
    expect(document.querySelector(".panel-b code")?.textContent ?? null).toBe(code);
    expect(document.querySelector(".outcard")).toBeNull();
    expect(buttons()).toEqual(["Not now", "Check again"]);
    expect(focused()).toBe("Check again");
    expect(shell.commands()).toEqual([]);
  });

  it.each([
    // what the new check answers -> the buttons then shown
    ["still no answer", UNREACHABLE, ["Not now", "Check again"]],
    ["still busy", BUSY, ["Not now", "Check again"]],
    ["something missing", NOT_READY, ["Not now", "Install automatically"]],
    ["a ready PC", READY, ["Build now"]],
  ])("Check again asks anew and shows %s", async (_, answer, shown) => {
    const check = deferred<PiEnvStatus>();
    const { shell } = await open({ fromDrop: true, env: opened }, { pi_check: () => check.promise });
    fireEvent.click(screen.getByText("Check again"));
    await settle();
    expect(shell.commands()).toEqual(["pi_check"]);
    expect((screen.getByText("Checking...") as HTMLButtonElement).disabled).toBe(true);
    check.resolve(answer);
    await settle();
    expect(buttons()).toEqual(shown);
  });

  it("keeps the form and says why when the check itself fails", async () => {
    await open({ env: opened }, { pi_check: () => Promise.reject("wsl.exe was not found") });
    fireEvent.click(screen.getByText("Check again"));
    await settle();
    expect(screen.getByText("wsl.exe was not found").style.color).toBe("var(--red)");
    expect(buttons()).toEqual(["Not now", "Check again"]);
  });
});

describe("PiSetupDialog closing", () => {
  const ways = {
    Escape: () => fireEvent.keyDown(window, { key: "Escape" }),
    "a press on the backdrop": () => fireEvent.mouseDown(document.querySelector(".scrim")!),
  };

  it.each([
    ["asking", "Escape", true],
    ["asking", "a press on the backdrop", true],
    ["installing", "Escape", false],
    ["installing", "a press on the backdrop", false],
    ["done", "Escape", true],
    ["done", "a press on the backdrop", true],
  ] as const)("while %s, %s closes it: %s", async (phase, way, closes) => {
    const { props, answer } = phase === "asking" ? { ...(await open()), answer: null } : await installing();
    if (phase === "done") {
      answer!.resolve(DONE_OK);
      await settle();
    }
    ways[way]();
    expect(props.onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("closes on Not now, and a press inside the panel does not close it", async () => {
    const { props } = await open();
    fireEvent.mouseDown(document.querySelector(".modal")!);
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Not now"));
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});

describe("PiSetupDialog set-up", () => {
  it("installs with a live log, then shows the outcome", async () => {
    const { shell, answer } = await installing();
    expect(shell.commands()).toEqual(["pi_install"]);
    expect(screen.getByText("Installing... please keep this window open.")).toBeTruthy();
    expect(logBox()!.textContent).toBe("Starting...");
    expect(logBox()!.style.height).toBe("220px");
    expect(buttons()).toEqual([]);
    lines(shell, 1, 2);
    expect(logLines()).toEqual(["line 1", "line 2"]);
    answer.resolve(DONE_OK);
    await settle();
    expect(screen.getByText("All set.")).toBeTruthy();
    // Lines that come after the answer still join the log.
    lines(shell, 3, 3);
    expect(logLines()).toEqual(["line 1", "line 2", "line 3"]);
  });

  it.each([
    // ok, restartNeeded, fromDrop -> status line, colour, buttons
    [true, false, true, "All set.", "var(--green)", ["Build now"]],
    [true, false, false, "All set.", "var(--green)", ["Close"]],
    [false, true, true, "Setup did not finish.", "var(--amber)", ["Close"]],
    [false, false, true, "Setup did not finish.", "var(--red)", ["Try again", "Close"]],
    [false, false, false, "Setup did not finish.", "var(--red)", ["Try again", "Close"]],
  ])("done with ok %s, restart %s, fromDrop %s", async (ok, restartNeeded, fromDrop, status, colour, shown) => {
    const { answer, props } = await installing({ fromDrop });
    answer.resolve({ ok, restartNeeded, message: "The core's words.", env: NOT_READY });
    await settle();
    expect(screen.getByText(status)).toBeTruthy();
    expect(screen.getByText("The core's words.").style.color).toBe(colour);
    expect(buttons()).toEqual(shown);
    const primary = shown.at(-1)!;
    expect(focused()).toBe(primary);
    fireEvent.click(screen.getByText(primary));
    expect(primary === "Build now" ? props.onBuildNow : props.onClose).toHaveBeenCalledTimes(1);
  });

  // A failed apt run ends its message with apt's last lines: they keep their own lines.
  it("shows a failed install's message with its line breaks", async () => {
    const message =
      "Installing the Linux tools failed (exit code 100). The log above shows why; most often there is no internet " +
      "connection. Last lines from apt:\nErr:1 http://archive.ubuntu.com/ubuntu noble InRelease\n" +
      "  Temporary failure resolving 'archive.ubuntu.com'\nE: Unable to locate package qemu-user-static";
    const { answer } = await installing();
    answer.resolve({ ok: false, restartNeeded: false, message, env: NOT_READY });
    await settle();
    expect(screen.getByText("Setup did not finish.")).toBeTruthy();
    const shown = [...document.querySelectorAll<HTMLElement>(".panel-b > div")].find((d) => d.textContent === message);
    expect(shown?.style.whiteSpace).toBe("pre-wrap");
    expect(shown?.style.color).toBe("var(--red)");
    expect(buttons()).toEqual(["Try again", "Close"]);
  });

  it("turns a refused set-up into a failed outcome, and Try again starts over with an empty log", async () => {
    const { shell, answer } = await installing({ fromDrop: true });
    lines(shell, 1, 2);
    answer.reject("Wait for the running build to finish first");
    await settle();
    expect(screen.getByText("Setup did not finish.")).toBeTruthy();
    expect(screen.getByText("Wait for the running build to finish first").style.color).toBe("var(--red)");
    expect(buttons()).toEqual(["Try again", "Close"]);

    shell.answer("pi_install", () => new Promise(() => {}));
    fireEvent.click(screen.getByText("Try again"));
    await settle();
    expect(shell.commands()).toEqual(["pi_install", "pi_install"]);
    expect(logBox()!.textContent).toBe("Starting...");
    expect(screen.getByText("Installing... please keep this window open.")).toBeTruthy();
  });

  it.each([
    // lines before the refusal -> what the log box shows afterwards (null: no box)
    ["no line", 0, null],
    ["two lines", 2, "line 1\nline 2"],
  ])("after a set-up refused with %s, the log box shows only what came", async (_, sent, shown) => {
    const { shell, answer } = await installing();
    lines(shell, 1, sent);
    answer.reject("Wait for the running build to finish first");
    await settle();
    expect(screen.getByText("Setup did not finish.")).toBeTruthy();
    expect(logBox()?.textContent ?? null).toBe(shown);
    expect(document.querySelector(".modal")!.textContent).not.toContain("Starting...");
  });

  it("clears lines that came before the set-up started", async () => {
    const { shell } = await open({}, { pi_install: () => new Promise(() => {}) });
    lines(shell, 1, 3);
    fireEvent.click(screen.getByText("Install automatically"));
    await settle();
    expect(logBox()!.textContent).toBe("Starting...");
  });

  it("keeps the newest 401 lines", async () => {
    const { shell } = await installing();
    lines(shell, 1, 402);
    const shown = logLines();
    expect(shown).toHaveLength(401);
    expect(shown[0]).toBe("line 2");
    expect(shown.at(-1)).toBe("line 402");
  });

  it("shows log lines and the core's message as text, never as markup", async () => {
    const { shell, answer } = await installing();
    act(() => shell.emit("pi-setup-log", "<img src=x onerror=alert(1)>"));
    answer.resolve({ ...DONE_OK, ok: false, message: "<b>bold</b>" });
    await settle();
    expect(logBox()!.textContent).toBe("<img src=x onerror=alert(1)>");
    expect(screen.getByText("<b>bold</b>")).toBeTruthy();
    expect(document.querySelector(".modal img, .modal b")).toBeNull();
  });
});

describe("PiSetupDialog subscription", () => {
  it("listens only while shown", async () => {
    const { shell, view } = await open();
    expect(shell.listenerCount("pi-setup-log")).toBe(1);
    view.unmount();
    expect(shell.listenerCount("pi-setup-log")).toBe(0);
  });

  it("releases a subscription that completes after the dialog went", async () => {
    const shell = installFakeShell();
    const gate = deferred<void>();
    const listen = shell.bridge.listen;
    shell.bridge.listen = async (event, callback) => {
      await gate.promise;
      return listen(event, callback);
    };
    const view = render(<PiSetupDialog env={NOT_READY} fromDrop={false} onBuildNow={vi.fn()} onClose={vi.fn()} />);
    view.unmount();
    gate.resolve();
    await settle();
    expect(shell.listenerCount("pi-setup-log")).toBe(0);
  });
});
