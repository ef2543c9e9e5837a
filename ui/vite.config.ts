import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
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
