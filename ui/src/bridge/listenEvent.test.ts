import { describe, expect, it, vi } from "vitest";
import { listenEvent } from "./listenEvent";
import { installFakeShell } from "../test/fakeShell";
import { demoBus } from "../demo/demoBus";

describe("listenEvent", () => {
  it("inside the shell hands the handler the event's payload", async () => {
    const shell = installFakeShell();
    const handler = vi.fn();
    const unlisten = await listenEvent("build-log", handler);
    shell.emit("build-log", { project: "P", id: "1", line: "hello" });
    expect(handler).toHaveBeenCalledWith({ project: "P", id: "1", line: "hello" });

    unlisten();
    unlisten();
    shell.emit("build-log", { project: "P", id: "1", line: "after" });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(shell.listenerCount("build-log")).toBe(0);
  });

  it("passes the drag-and-drop payload as the shell sends it", async () => {
    const shell = installFakeShell();
    const handler = vi.fn();
    await listenEvent("window:drag-drop", handler);
    const drop = { type: "drop", paths: ["C:\\a.zip"], position: { x: 150, y: 300 } };
    shell.emit("window:drag-drop", drop);
    expect(handler).toHaveBeenCalledWith(drop);
  });

  it("outside the shell listens to the demo backend's bus", async () => {
    const handler = vi.fn();
    const unlisten = await listenEvent("tools-log", handler);
    demoBus.emit("tools-log", "Updating node...");
    unlisten();
    demoBus.emit("tools-log", "ignored");
    expect(handler.mock.calls).toEqual([["Updating node..."]]);
  });
});
