import type { PiEnvStatus, PiInstallResult, ToolInfo, ToolUpdateResult } from "../types";
import type { EventBus } from "./eventBus";
import { DEMO_TOOLS } from "./demoData";

type Args = Record<string, unknown>;
type Command = (args: Args) => unknown;

const BUSY = "Wait for the running build to finish first";
const LINE_MS = 300;

/** The updatable tools in the order the core works through them, with the names its log uses. */
const UPDATE_ORDER: { id: string; name: string; output: string[] }[] = [
  { id: "node", name: "Node.js (LTS)", output: ["Found Node.js LTS [OpenJS.NodeJS.LTS]", "Successfully installed"] },
  { id: "rust", name: "Rust (stable)", output: ["info: syncing channel updates for 'stable-x86_64-pc-windows-msvc'", "stable updated"] },
  { id: "npm", name: "npm", output: ["changed 1 package in 3s"] },
  { id: "apt", name: "Linux packages", output: ["Reading package lists...", "3 upgraded, 0 newly installed, 0 to remove", "APTDONE"] },
];

function piStatus(distroName: string, ready: boolean): PiEnvStatus {
  return ready
    ? { distroName, wsl: true, distro: true, docker: "ok", missingTools: [], missing: [], ready: true }
    : {
        distroName,
        wsl: true,
        distro: true,
        docker: "down",
        missingTools: ["go"],
        missing: ["go (a build tool inside Linux)", "Docker is installed but not running"],
        ready: false,
      };
}

/** A tool row once its update went through. */
function updatedRow(row: ToolInfo): ToolInfo {
  if (row.id === "apt") return { ...row, installed: "up to date", latest: null, status: "ok" };
  return { ...row, installed: row.latest ?? row.installed, status: "ok" };
}

/**
 * The Raspberry Pi check and set-up and the developer tools of the demo: the PC
 * is ready once a set-up went through, and updated tools read as up to date.
 * Both long commands stream their log lines and refuse to start during a build.
 */
export function demoEnvironmentCommands(bus: EventBus, distroName: () => string, building: () => boolean): Record<string, Command> {
  let piReady = false;
  let tools: ToolInfo[] = DEMO_TOOLS.map((t) => ({ ...t }));

  async function stream(event: string, lines: string[]) {
    for (const line of lines) {
      await new Promise((r) => setTimeout(r, LINE_MS));
      bus.emit(event, line);
    }
  }

  return {
    pi_check: () => piStatus(distroName(), piReady),

    pi_install: async (): Promise<PiInstallResult> => {
      if (building()) throw BUSY;
      await stream("pi-setup-log", [
        "Linux is already installed.",
        "Installing the Linux tools (Docker, qemu, pi-gen's packages)...",
        "Reading package lists...",
        "Setting up docker.io (24.0.7-0ubuntu4) ...",
        "Setting up golang-go (2:1.22~2build1) ...",
        "APT-DONE",
        "Checking everything...",
      ]);
      piReady = true;
      return { ok: true, restartNeeded: false, message: "Everything is installed. You can build Pi images now.", env: piStatus(distroName(), true) };
    },

    // The Linux row is named after the distribution the settings name.
    tools_check: () => tools.map((t) => ({ ...t, name: t.id === "apt" ? `Linux packages (${distroName()})` : t.name })),

    tools_update: async (a): Promise<ToolUpdateResult[]> => {
      if (building()) throw BUSY;
      const ids = Array.isArray(a.ids) ? (a.ids as unknown[]) : [];
      const results: ToolUpdateResult[] = [];
      for (const tool of UPDATE_ORDER.filter((t) => ids.includes(t.id))) {
        await stream("tools-log", [`===== ${tool.name} =====`, ...tool.output, `${tool.name}: done`]);
        results.push({ id: tool.id, name: tool.name, ok: true, message: "Updated" });
        tools = tools.map((row) => (row.id === tool.id ? updatedRow(row) : row));
      }
      return results;
    },
  };
}
