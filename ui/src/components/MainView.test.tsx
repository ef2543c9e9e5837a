import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { MainView } from "./MainView";
import { pageShell, settle } from "../test/pageShell";
import { breakStorageCalls } from "../test/failingStorage";
import { byTip } from "../test/renderMain";

describe("main view frame", () => {
  it("shows the top bar with the version, the library and the selected project", async () => {
    const shell = pageShell({ open_path: () => null });
    render(<MainView />);
    await settle();
    expect(screen.getByText("PELK")).toHaveProperty("className", "logo-tile");
    expect(screen.getByText("BUILD 0.0.23")).toHaveProperty("className", "brand-ver");
    fireEvent.click(byTip("Open the build library folder"));
    expect(shell.calls.at(-1)).toEqual({ command: "open_path", args: { project: null, id: null, rel: null, reveal: false } });
    expect(screen.getByText("A", { selector: ".proj .name" }).closest(".proj")?.className).toBe("proj sel");
    expect(screen.queryByText("⬇ Update available")).toBeNull();
  });

  it("shows the update button while a newer version is offered", async () => {
    pageShell({ check_update: () => ({ current: "0.0.23", latest: "0.0.24", available: true, url: "" }) });
    render(<MainView />);
    await settle();
    expect(screen.getByText("⬇ Update available")).toBeTruthy();
  });

  it.each(["light", "neon", "dark"])("switches to the %s theme and remembers it", async (theme) => {
    pageShell();
    render(<MainView />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: theme }));
    expect(document.documentElement.getAttribute("data-theme")).toBe(theme);
    expect(window.localStorage.getItem("pelk-builder-theme")).toBe(theme);
    const on = byTip("Colour theme").querySelectorAll('[data-on="true"]');
    expect([...on].map((b) => b.textContent)).toEqual([theme]);
  });

  it("switches themes when local storage fails", async () => {
    breakStorageCalls();
    pageShell();
    render(<MainView />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "neon" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("neon");
  });

  it("starts from the stored theme", async () => {
    window.localStorage.setItem("pelk-builder-theme", "light");
    pageShell();
    render(<MainView />);
    await settle();
    expect(screen.getByRole("button", { name: "light" }).getAttribute("data-on")).toBe("true");
  });
});
