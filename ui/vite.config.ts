import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";

// The application's version has one source, the project version in CMakeLists.txt.
const cmakeLists = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
const appVersion = /project\(PelkBuilder VERSION ([0-9.]+)/.exec(cmakeLists)?.[1];
if (!appVersion) throw new Error("CMakeLists.txt names no project version");

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  define: { __APP_VERSION__: JSON.stringify(appVersion) },
  // The shell's development runs load the page from this port.
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The shell embeds exactly the files of the build: keep every font a file of its own.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    // The end-to-end tests run in a real browser through e2e/run.mjs.
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    // One jsdom per worker instead of one per file: the set-up file resets the
    // page between tests, and this keeps the run short on small machines.
    pool: "threads",
    isolate: false,
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
  },
});
