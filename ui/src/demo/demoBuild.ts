import type { EventBus } from "./eventBus";

const TICK_MS = 250;
const STEP = 1.6;

// What a desktop build prints as it passes each mark.
const MARKS: { at: number; stage: string; lines: string[] }[] = [
  { at: 0, stage: "Extracting", lines: ["===== Extracting =====", "Unpacked 214 files", "Project kind: desktop application (Tauri)"] },
  { at: 6, stage: "npm install", lines: ["===== npm install =====", "> npm install", "added 312 packages, and audited 313 packages in 14s", "found 0 vulnerabilities"] },
  {
    at: 24,
    stage: "npm run tauri build",
    lines: ["===== npm run tauri build =====", "> npm run tauri build", "vite v5.4.8 building for production...", "✓ 48 modules transformed."],
  },
  { at: 40, stage: "Compiling", lines: ["   Compiling serde v1.0.210", "   Compiling tokio v1.40.0", "   Compiling tauri v2.0.2"] },
  { at: 70, stage: "Compiling", lines: ["   Compiling app v0.0.78", "    Finished `release` profile [optimized] target(s) in 2m 41s"] },
  { at: 80, stage: "Bundling", lines: ["    Bundling app_0.0.78_x64-setup.exe", "    Bundling app_0.0.78_x64_en-US.msi"] },
  { at: 92, stage: "Collecting files", lines: ["===== Collecting files =====", "Collected 2 files into output"] },
  { at: 97, stage: "Cleaning up", lines: ["Removing the working folder"] },
];

export interface DemoBuildRun {
  cancel(): void;
}

/**
 * A pretend desktop build: the percentage rises by 1.6 every 250 ms (sent as
 * progress, at most 99) with the stages and log lines of a real one. At 100 it
 * ends with onEnd("success") after a last progress of 100; cancel() ends it with
 * onEnd("cancelled").
 */
export function startDemoBuild(
  bus: EventBus,
  project: string,
  id: string,
  onEnd: (status: "success" | "cancelled") => void,
): DemoBuildRun {
  let ticks = 0;
  let nextMark = 0;
  const log = (line: string) => bus.emit("build-log", { project, id, line });

  const timer = setInterval(() => {
    ticks += 1;
    // From the tick count, so rounding never piles up.
    const pct = Math.round(ticks * STEP * 10) / 10;
    while (nextMark < MARKS.length && MARKS[nextMark].at <= pct) {
      const mark = MARKS[nextMark++];
      bus.emit("build-stage", { project, id, stage: mark.stage });
      mark.lines.forEach(log);
    }
    if (pct >= 100) {
      clearInterval(timer);
      bus.emit("build-stage", { project, id, stage: "Done" });
      bus.emit("build-progress", { project, id, pct: 100 });
      log("===== BUILD OK =====");
      onEnd("success");
      return;
    }
    bus.emit("build-progress", { project, id, pct: Math.min(pct, 99) });
  }, TICK_MS);

  return {
    cancel() {
      clearInterval(timer);
      log("===== CANCELLED =====");
      onEnd("cancelled");
    },
  };
}
