import type { ActiveBuild, ProjectSummary, Settings, SetupInfo } from "../types";
import { api } from "../bridge/api";
import { showError } from "../toasts/showToast";
import { readLastProject } from "../storage/lastProject";

export interface StartupSteps {
  onSettings(settings: Settings): void;
  onSetupInfo(info: SetupInfo): void;
  onProjects(projects: ProjectSummary[]): void;
  onActiveBuild(active: ActiveBuild): void;
  selectProject(name: string | null): void;
}

/** The project to show at start: the one used last when it still exists, else the first. */
export function initialProject(projects: readonly ProjectSummary[], last: string | null): string | null {
  return (projects.find((p) => p.name === last) ?? projects[0])?.name ?? null;
}

/**
 * Loads what the page shows first. The first failing step shows its error and
 * ends the sequence; what was set before it stays.
 */
export async function runStartup(steps: StartupSteps): Promise<void> {
  try {
    const settings = await api.getSettings();
    steps.onSettings(settings);
    // The Welcome dialog shows from here; the sequence does not wait for it.
    if (settings.setupDone === false) steps.onSetupInfo(await api.getSetupInfo());
    const projects = await api.listProjects();
    steps.onProjects(projects);
    const active = await api.activeBuild();
    if (active) {
      steps.onActiveBuild(active);
      steps.selectProject(active.project);
      return;
    }
    steps.selectProject(initialProject(projects, readLastProject()));
  } catch (e) {
    showError(e);
  }
}
