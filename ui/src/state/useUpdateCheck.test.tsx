import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { UPDATE_CHECK_MS, useUpdateCheck } from "./useUpdateCheck";
import { installFakeShell } from "../test/fakeShell";
import { settle } from "../test/pageShell";
import { toastStore } from "../toasts/showToast";

const info = (latest: string | null, available: boolean) => ({ current: "0.0.23", latest, available, url: "https://example.com/" });

describe("update check", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("checks at start and every 360 minutes, following each answer", async () => {
    const answers: (() => unknown)[] = [
      () => {
        throw "Could not reach the update server";
      },
      () => info("0.0.24", true),
      () => info("0.0.23", false),
      () => info(null, false),
    ];
    const shell = installFakeShell({ check_update: () => answers.shift()!() });
    const { result } = renderHook(() => useUpdateCheck());
    await settle();
    expect(result.current).toBeNull();
    expect(toastStore.list()).toEqual([]);

    act(() => vi.advanceTimersByTime(UPDATE_CHECK_MS - 1));
    expect(shell.calls).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect(result.current).toBe("0.0.24");

    act(() => vi.advanceTimersByTime(UPDATE_CHECK_MS));
    await settle();
    expect(result.current).toBeNull();
    expect(shell.calls).toHaveLength(3);
  });

  it("keeps the offered version when a later check fails", async () => {
    let fail = false;
    installFakeShell({
      check_update: () => {
        if (fail) throw "offline";
        return info("0.1.0", true);
      },
    });
    const { result } = renderHook(() => useUpdateCheck());
    await settle();
    fail = true;
    act(() => vi.advanceTimersByTime(UPDATE_CHECK_MS));
    await settle();
    expect(result.current).toBe("0.1.0");
    expect(toastStore.list()).toEqual([]);
  });

  it("stops checking when the page goes", async () => {
    const shell = installFakeShell({ check_update: () => info(null, false) });
    const { unmount } = renderHook(() => useUpdateCheck());
    unmount();
    act(() => vi.advanceTimersByTime(3 * UPDATE_CHECK_MS));
    expect(shell.calls).toHaveLength(1);
  });
});
