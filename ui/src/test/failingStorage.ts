import { vi } from "vitest";

/** Makes every local-storage read and write throw, as a locked profile does. */
export function breakStorageCalls(): void {
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
    throw new DOMException("denied", "SecurityError");
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
}

/** Makes window.localStorage itself throw when touched; returns the undo. */
export function removeStorage(): () => void {
  const original = Object.getOwnPropertyDescriptor(window, "localStorage")!;
  Object.defineProperty(window, "localStorage", {
    configurable: true,
    get() {
      throw new DOMException("denied", "SecurityError");
    },
  });
  return () => Object.defineProperty(window, "localStorage", original);
}
