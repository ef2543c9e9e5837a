import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { toastStore } from "../toasts/showToast";

// Dates in tests read the same on every machine.
process.env.TZ = "UTC";

afterEach(() => {
  toastStore.clear();
  // The build test runs without a DOM.
  if (typeof window === "undefined") return;
  cleanup();
  delete window.__PELK__;
  window.localStorage.clear();
  document.documentElement.setAttribute("data-theme", "dark");
});
