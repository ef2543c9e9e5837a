import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToolsDialog } from "./ToolsDialog";
import { TOOL_STATUS_BADGES, updateList } from "./toolRows";
import { deferred, installFakeShell, type FakeShell } from "../../test/fakeShell";
import { settle } from "../../test/pageShell";
import type { ToolInfo, ToolUpdateResult } from "../../types";

type Handler = (args: Record<string, unknown>) => unknown;

const row = (id: string, status: ToolInfo["status"], over: Partial<ToolInfo> = {}): ToolInfo => ({
  id,
  name: `${id} tool`,
  installed: "1.0.0",
  latest: "1.0.0",
  status,
  note: `What ${id} is for`,
  ...over,
});

const ROWS: ToolInfo[] = [
  row("node", "update", { name: "Node.js (LTS)", installed: "20.11.1", latest: "22.12.0" }),
  row("npm", "ok", { name: "npm" }),
  row("rust", "update", { name: "Rust (stable)", installed: "1.75.0", latest: "1.76.0" }),
  row("python", "info", { name: "Python", latest: null }),
];
const UP_TO_DATE = ROWS.map((r) => ({ ...r, status: r.status === "update" ? "ok" : r.status })) as ToolInfo[];
const result = (id: string, ok: boolean, message = ok ? "Updated" : "winget stopped with code 1"): ToolUpdateResult => ({
  id,
  name: ROWS.find((r) => r.id === id)?.name ?? id,
  ok,
  message,
});

async function open(handlers: Record<string, Handler> = {}) {
  const shell = installFakeShell({ tools_check: () => ROWS, tools_update: () => [], ...handlers });
  const onClose = vi.fn();
  const view = render(<ToolsDialog onClose={onClose} />);
  await settle();
  return { shell, onClose, view };
}

const button = (label: string) => screen.getByText(label, { selector: "button" }) as HTMLButtonElement;
const updateButton = () => document.querySelector(".btn-primary") as HTMLButtonElement;
const logBox = () => document.querySelector("pre.log") as HTMLPreElement | null;
const rowTexts = () => [...document.querySelectorAll(".outcard > div")].map((r) => [...r.children].map((c) => c.textContent));
const text = () => document.querySelector(".modal")!.textContent!;
const emitLines = (shell: FakeShell, from: number, to: number) =>
  act(() => {
    for (let i = from; i <= to; i++) shell.emit("tools-log", `line ${i}`);
  });

/** Runs an update whose answer the test gives; the re-check after it answers as `recheck` says. */
async function updating(handlers: Record<string, Handler> = {}) {
  const answer = deferred<ToolUpdateResult[]>();
  const opened = await open({ tools_update: () => answer.promise, ...handlers });
  fireEvent.click(updateButton());
  await settle();
  return { ...opened, answer };
}

describe("tool badges and the update list", () => {
  it.each([
    ["ok", "Up to date", "var(--green)"],
    ["update", "Update available", "var(--amber)"],
    ["missing", "Not found", "var(--red)"],
    ["info", "Not changed here", "var(--text-dim)"],
    ["unknown", "Could not check", "var(--text-dim)"],
  ] as const)("%s reads %s", async (status, label, colour) => {
    expect(TOOL_STATUS_BADGES[status]).toEqual({ text: label, colour });
    await open({ tools_check: () => [row("npm", status)] });
    const badge = screen.getByText(label);
    expect(badge.style.color).toBe(colour);
    expect(badge.style.fontWeight).toBe("700");
  });

  it.each([
    ["updates in row order", [row("rust", "update"), row("npm", "ok"), row("node", "update")], ["rust", "node"]],
    ["a missing Node.js", [row("node", "missing"), row("apt", "update")], ["node", "apt"]],
    ["no other missing tool", [row("npm", "missing"), row("rust", "missing"), row("docker", "missing")], []],
    ["nothing for ok, info and unknown", [row("node", "ok"), row("java", "info"), row("apt", "unknown")], []],
  ])("%s", (_, rows, ids) => {
    expect(updateList(rows).map((r) => r.id)).toEqual(ids);
  });
});

describe("ToolsDialog rows", () => {
  it("checks on opening, then lists each tool with its versions, badge and note", async () => {
    const check = deferred<ToolInfo[]>();
    const { shell } = await open({
      tools_check: () => check.promise,
    });
    expect(shell.commands()).toEqual(["tools_check"]);
    expect(screen.getByText("Checking what is installed and what is newest...")).toBeTruthy();
    expect(document.querySelector(".outcard")).toBeNull();
    check.resolve([
      row("node", "missing", { name: "Node.js (LTS)", installed: null, latest: "22.12.0" }),
      row("python", "info", { name: "Python", installed: "3.12.4", latest: null }),
      row("apt", "ok", { name: "Linux packages (Ubuntu-24.04)", installed: "up to date", latest: "" }),
    ]);
    await settle();
    expect(screen.queryByText("Checking what is installed and what is newest...")).toBeNull();
    expect(rowTexts()).toEqual([
      ["Node.js (LTS)", "not found", "newest 22.12.0", "Not found"],
      ["Python", "3.12.4", "", "Not changed here"],
      ["Linux packages (Ubuntu-24.04)", "up to date", "", "Up to date"],
    ]);
    const first = document.querySelector(".outcard > div") as HTMLElement;
    expect(first.dataset.tip).toBe("What node is for");
    expect(first.style.gridTemplateColumns).toBe("minmax(0, 1.5fr) minmax(0, 1fr) minmax(0, 1fr) minmax(0, 1.1fr)");
    expect(first.style.alignItems).toBe("baseline");
    expect([...first.children].map((c) => c.className)).toEqual(["", "dim", "dim", ""]);
  });

  it("tells a tool that did not answer from one not found, and says on the Linux row that Linux was not reached", async () => {
    // As the core answers them: a version command past its limit, a tool not there, a Linux
    // that did not answer, and a tool that answered but whose newest version is unknown.
    await open({
      tools_check: () => [
        row("node", "unknown", { name: "Node.js (LTS)", installed: null, latest: "22.12.0" }),
        row("docker", "missing", { name: "Docker", installed: null, latest: null }),
        row("apt", "unknown", { name: "Linux packages (Ubuntu-24.04)", installed: null, latest: null, note: "Could not reach Linux" }),
        row("rust", "unknown", { name: "Rust (stable)", installed: "1.76.0", latest: null }),
      ],
    });
    expect(rowTexts()).toEqual([
      ["Node.js (LTS)", "did not answer", "newest 22.12.0", "Could not check"],
      ["Docker", "not found", "", "Not found"],
      ["Linux packages (Ubuntu-24.04)", "Could not reach Linux", "", "Could not check"],
      ["Rust (stable)", "1.76.0", "", "Could not check"],
    ]);
  });

  it.each([
    // rows, error -> "Update will run" text, "Everything is up to date."
    ["an update to run", ROWS, false, true, false],
    ["nothing to update", UP_TO_DATE, false, false, true],
    // Nothing can be done here about these, and nothing is up to date either: neither text.
    ["only missing tools that cannot be installed here", [row("npm", "missing"), row("rust", "missing")], false, false, false],
    // Not found, or not checked (offline): not up to date, and nothing this dialog can update.
    ["an up-to-date tool beside missing ones", [row("node", "ok"), row("npm", "missing")], false, false, false],
    [
      "tools not found and tools that could not be checked",
      [row("node", "unknown"), row("npm", "unknown"), row("rust", "missing"), row("docker", "missing"), row("java", "info")],
      false,
      false,
      false,
    ],
    ["an up-to-date tool beside one that could not be checked", [row("apt", "ok"), row("npm", "unknown")], false, false, false],
    ["only tools not changed here", [row("java", "info"), row("python", "info")], false, false, true],
    ["no rows", [], false, false, false],
    ["a failed check after one with nothing to update", UP_TO_DATE, true, false, false],
  ])("%s", async (_, rows, fail, willRun, upToDate) => {
    const { shell } = await open({ tools_check: () => rows });
    if (fail) {
      shell.answer("tools_check", () => {
        throw "The check stopped";
      });
      fireEvent.click(button("Check again"));
      await settle();
    }
    const runText = screen.queryByText(/^Update will run: /);
    expect(runText !== null).toBe(willRun);
    if (willRun) {
      expect(runText!.textContent).toBe(
        "Update will run: Node.js (LTS), Rust (stable). Windows may ask for administrator approval (click Yes) and the update needs internet. Updating Node.js can take a minute and Pelk Builder may need restarting afterwards. Nothing runs while a build is in progress.",
      );
      expect(runText!.className).toBe("dim");
    }
    expect(screen.queryByText("Everything is up to date.") !== null).toBe(upToDate);
    expect(updateButton().disabled).toBe(!willRun);
    expect(document.querySelector(".outcard") !== null).toBe(rows.length > 0);
  });

  it("keeps the rows of the last good check when a check fails, and the next check clears the error", async () => {
    const { shell } = await open();
    shell.answer("tools_check", () => {
      throw "could not reach Linux";
    });
    fireEvent.click(button("Check again"));
    await settle();
    expect(screen.getByText("could not reach Linux").style.color).toBe("var(--red)");
    expect(rowTexts()).toHaveLength(ROWS.length);

    const next = deferred<ToolInfo[]>();
    shell.answer("tools_check", () => next.promise);
    fireEvent.click(button("Check again"));
    await settle();
    expect(screen.queryByText("could not reach Linux")).toBeNull();
    expect(button("Check again").disabled).toBe(true);
    expect(updateButton().disabled).toBe(true);
  });
});

describe("ToolsDialog update", () => {
  it("sends the update list in row order, streams the log, then shows the results and checks again", async () => {
    const { shell, answer } = await updating();
    expect(shell.calls.at(-1)).toEqual({ command: "tools_update", args: { ids: ["node", "rust"] } });
    expect(updateButton().textContent).toBe("Updating...");
    expect(updateButton().disabled).toBe(true);
    expect(button("Check again").disabled).toBe(true);
    expect(logBox()!.textContent).toBe("Starting...");
    expect(logBox()!.style.height).toBe("200px");
    expect(screen.queryByText(/^Update will run: /)).toBeNull();

    shell.answer("tools_check", () => UP_TO_DATE);
    emitLines(shell, 1, 2);
    answer.resolve([result("node", true), result("rust", false, "rustup stopped with code 1")]);
    await settle();
    expect(logBox()!.textContent).toBe("line 1\nline 2");
    expect(screen.getByText("✓ Node.js (LTS): Updated").style.color).toBe("var(--green)");
    expect(screen.getByText("✗ Rust (stable): rustup stopped with code 1").style.color).toBe("var(--red)");
    expect(screen.getByText("Node.js was updated: restart Pelk Builder so it uses the new one.").className).toBe("dim");
    expect(shell.commands().slice(-1)).toEqual(["tools_check"]);
    expect(rowTexts().map((r) => r[3])).toEqual(["Up to date", "Up to date", "Up to date", "Not changed here"]);
    // Still "done": the results stay, and the texts of "ready" do not show.
    expect(screen.queryByText("Everything is up to date.")).toBeNull();
    expect(updateButton().textContent).toBe("Update everything out of date");
  });

  it.each([
    ["Node.js updated", true, [result("node", true)]],
    ["Node.js failed", false, [result("node", false), result("rust", true)]],
    ["Node.js not updated", false, [result("rust", true)]],
  ])("when %s, the restart hint shows: %s", async (_, hint, results) => {
    const { answer } = await updating();
    answer.resolve(results);
    await settle();
    expect(screen.queryByText("Node.js was updated: restart Pelk Builder so it uses the new one.") !== null).toBe(hint);
  });

  it("shows a refused update as the error, keeps it through the re-check, and ignores a failed re-check", async () => {
    const { shell, answer } = await updating();
    shell.answer("tools_check", () => {
      throw "the re-check failed";
    });
    answer.reject("Wait for the running build to finish first");
    await settle();
    expect(screen.getByText("Wait for the running build to finish first").style.color).toBe("var(--red)");
    expect(screen.queryByText("the re-check failed")).toBeNull();
    expect(screen.queryByText(/^✓|^✗/)).toBeNull();
    expect(rowTexts()).toHaveLength(ROWS.length);
  });

  it.each([
    // lines before the refusal -> what the log box shows afterwards (null: no box)
    ["no line", [], null],
    ["two lines", ["line 1", "line 2"], "line 1\nline 2"],
  ])("after an update refused with %s, the log box shows only what came", async (_, sent, shown) => {
    const { shell, answer } = await updating();
    for (const line of sent) act(() => shell.emit("tools-log", line));
    answer.reject("Wait for the running build to finish first");
    await settle();
    expect(logBox()?.textContent ?? null).toBe(shown);
    expect(text()).not.toContain("Starting...");
  });

  it("keeps an earlier error through an update, but clears the log and results of the last one", async () => {
    const { shell } = await open({ tools_update: () => [result("node", true)] });
    fireEvent.click(updateButton());
    emitLines(shell, 1, 1);
    await settle();
    expect(screen.getByText("✓ Node.js (LTS): Updated")).toBeTruthy();

    shell.answer("tools_check", () => {
      throw "offline";
    });
    fireEvent.click(button("Check again"));
    await settle();
    shell.answer("tools_update", () => new Promise(() => {}));
    fireEvent.click(updateButton());
    await settle();
    expect(screen.getByText("offline")).toBeTruthy();
    expect(logBox()!.textContent).toBe("Starting...");
    expect(screen.queryByText("✓ Node.js (LTS): Updated")).toBeNull();
  });

  it("Check again after an update hides the log and the results", async () => {
    const { shell, answer } = await updating();
    emitLines(shell, 1, 1);
    answer.resolve([result("node", true)]);
    await settle();
    expect(logBox()).not.toBeNull();
    fireEvent.click(button("Check again"));
    await settle();
    expect(logBox()).toBeNull();
    expect(screen.queryByText("✓ Node.js (LTS): Updated")).toBeNull();
    expect(screen.queryByText(/restart Pelk Builder/)).toBeNull();
  });

  it("drops a check's answer when a newer check has started", async () => {
    const recheck = deferred<ToolInfo[]>();
    const { shell, answer } = await updating({});
    shell.answer("tools_check", () => recheck.promise);
    answer.resolve([result("node", true)]);
    await settle();
    const newer = deferred<ToolInfo[]>();
    shell.answer("tools_check", () => newer.promise);
    fireEvent.click(button("Check again"));
    newer.resolve([row("npm", "ok", { name: "npm" })]);
    await settle();
    recheck.resolve(ROWS);
    await settle();
    expect(rowTexts().map((r) => r[0])).toEqual(["npm"]);
    expect(button("Check again").disabled).toBe(false);
  });

  it("keeps the newest 501 lines, shown as text", async () => {
    const { shell } = await updating();
    emitLines(shell, 1, 502);
    const shown = logBox()!.textContent!.split("\n");
    expect(shown).toHaveLength(501);
    expect(shown[0]).toBe("line 2");
    act(() => shell.emit("tools-log", "<b>x</b>"));
    expect(logBox()!.textContent!.split("\n").at(-1)).toBe("<b>x</b>");
    expect(logBox()!.querySelector("b")).toBeNull();
  });
});

describe("ToolsDialog closing", () => {
  const ways = {
    Escape: () => fireEvent.keyDown(window, { key: "Escape" }),
    "a press on the backdrop": () => fireEvent.mouseDown(document.querySelector(".scrim")!),
    Close: () => fireEvent.click(button("Close")),
  };

  it.each([
    ["checking", "Escape", true],
    ["checking", "a press on the backdrop", true],
    ["checking", "Close", true],
    ["ready", "Escape", true],
    ["ready", "Close", true],
    ["updating", "Escape", false],
    ["updating", "a press on the backdrop", false],
    ["updating", "Close", false],
    ["done", "Escape", true],
    ["done", "a press on the backdrop", true],
    ["done", "Close", true],
  ] as const)("while %s, %s closes it: %s", async (phase, way, closes) => {
    let onClose: ReturnType<typeof vi.fn>;
    if (phase === "checking") ({ onClose } = await open({ tools_check: () => new Promise(() => {}) }));
    else if (phase === "ready") ({ onClose } = await open());
    else {
      const opened = await updating();
      onClose = opened.onClose;
      if (phase === "done") {
        opened.answer.resolve([]);
        await settle();
      }
    }
    expect(button("Close").disabled).toBe(phase === "updating");
    ways[way]();
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("lies at level 90, 720 px wide, and listens only while shown", async () => {
    const { shell, view } = await open();
    expect((document.querySelector(".scrim") as HTMLElement).style.zIndex).toBe("90");
    expect((document.querySelector(".modal") as HTMLElement).style.width).toBe("720px");
    expect(text()).toContain("These are the programs Pelk Builder uses behind the scenes.");
    expect(shell.listenerCount("tools-log")).toBe(1);
    view.unmount();
    expect(shell.listenerCount("tools-log")).toBe(0);
  });
});
