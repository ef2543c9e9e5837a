import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { createToastStore } from "./toastStore";
import { showError, showToast, toastStore } from "./showToast";
import { ToastList } from "./ToastList";

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["info", 5000],
    ["warn", 5000],
    ["error", 10000],
  ] as const)("a %s toast lives %i ms", (kind, ms) => {
    const store = createToastStore();
    store.show("hello", kind);
    vi.advanceTimersByTime(ms - 1);
    expect(store.list()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.list()).toHaveLength(0);
  });

  it("is of kind info when no kind is given", () => {
    const store = createToastStore();
    store.show("Settings saved");
    expect(store.list()[0]).toMatchObject({ msg: "Settings saved", kind: "info" });
  });

  it("keeps them oldest first, without a limit, and removes each one by its own time", () => {
    const store = createToastStore();
    for (let i = 0; i < 30; i++) store.show(`info ${i}`);
    vi.advanceTimersByTime(3000);
    store.show("error", "error");
    store.show("same text", "info");
    store.show("same text", "info");
    expect(store.list()).toHaveLength(33);
    expect(store.list()[0].msg).toBe("info 0");

    vi.advanceTimersByTime(2000);
    expect(store.list().map((t) => t.msg)).toEqual(["error", "same text", "same text"]);
    vi.advanceTimersByTime(3000);
    expect(store.list().map((t) => t.msg)).toEqual(["error"]);
    vi.advanceTimersByTime(5000);
    expect(store.list()).toEqual([]);
  });

  it("gives each toast its own id", () => {
    const store = createToastStore();
    store.show("a");
    store.show("a");
    const [a, b] = store.list();
    expect(a.id).not.toBe(b.id);
  });

  it("tells subscribers of every change", () => {
    const store = createToastStore();
    const listener = vi.fn();
    const off = store.subscribe(listener);
    store.show("a");
    vi.advanceTimersByTime(5000);
    expect(listener).toHaveBeenCalledTimes(2);
    off();
    store.show("b");
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("shows the page's toasts with a class per kind, none for info", () => {
    render(<ToastList />);
    act(() => {
      showToast("Build 0.0.78 started");
      showToast("Select or create a project first", "warn");
      showError("A build is already running. Wait for it to finish before dropping another zip");
    });
    const toasts = screen.getAllByRole("status");
    expect(toasts.map((t) => [t.className, t.textContent])).toEqual([
      ["toast", "Build 0.0.78 started"],
      ["toast warn", "Select or create a project first"],
      ["toast error", "A build is already running. Wait for it to finish before dropping another zip"],
    ]);
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.getAllByRole("status")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.queryAllByRole("status")).toHaveLength(0);
    expect(toastStore.list()).toHaveLength(0);
  });

  it("shows an error toast with errorText of the failure", () => {
    showError(new Error("boom"));
    expect(toastStore.list()[0]).toMatchObject({ msg: "boom", kind: "error" });
  });
});
