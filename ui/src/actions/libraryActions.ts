import type { BuildDetail, ProjectSummary, Settings } from "../types";
import type { Library } from "../state/useLibrary";
import { api } from "../bridge/api";
import { showError, showToast } from "../toasts/showToast";
import { readLastProject } from "../storage/lastProject";
import { initialProject } from "../state/startup";

// The main view's actions on projects, builds and settings. None of them
// rejects: a failed command is shown as an error toast and changes nothing more.

export async function createProject(library: Library, name: string, closeBox: () => void) {
  try {
    const created = await api.createProject(name);
    closeBox();
    await library.reloadProjects();
    library.selectProject(created.name);
  } catch (e) {
    showError(e);
  }
}

export async function renameProject(library: Library, oldName: string, value: string) {
  if (value.trim() === oldName) return;
  try {
    const renamed = await api.renameProject(oldName, value);
    await library.reloadProjects();
    if (library.selectedRef.current === oldName) library.selectProject(renamed.name);
    showToast(`Renamed to ${renamed.name}`);
  } catch (e) {
    showError(e);
  }
}

export async function deleteProject(library: Library, project: ProjectSummary) {
  try {
    await api.deleteProject(project.name);
  } catch (e) {
    // A removal that stopped part-way took some builds with it: show what is left.
    showError(e);
    await library.reloadProjects();
    if (library.selectedRef.current === project.name) await library.reloadBuilds(project.name);
    return;
  }
  try {
    const projects = await api.listProjects();
    library.setProjects(projects);
    if (library.selectedRef.current === project.name) library.selectProject(projects[0]?.name ?? null);
    showToast(`Deleted project ${project.name}`);
  } catch (e) {
    showError(e);
  }
}

export async function createEmptyBuild(library: Library, project: string) {
  try {
    const meta = await api.createManualBuild(project);
    await library.reloadBuilds(project);
    await library.reloadProjects();
    library.expandBuild(meta.id);
  } catch (e) {
    showError(e);
  }
}

export async function deleteBuild(library: Library, project: string, detail: BuildDetail) {
  const { id } = detail.meta;
  try {
    await api.deleteBuild(project, id);
  } catch (e) {
    // A removal that stopped part-way left only some of the build: show what is left.
    showError(e);
    await library.reloadBuilds(project);
    await library.reloadProjects();
    return;
  }
  if (library.selectedRef.current === project) {
    library.setSelectedItem((item) => (item?.id === id ? null : item));
    library.collapseBuild(id);
    library.setSavedLog((log) => (log?.id === id ? null : log));
  }
  await library.reloadBuilds(project);
  await library.reloadProjects();
  showToast(`Deleted build ${id}`);
}

/** After a new library or new settings: the project list of that library, nothing selected yet. */
async function reloadLibrary(library: Library): Promise<ProjectSummary[] | null> {
  library.selectProject(null);
  try {
    const projects = await api.listProjects();
    library.setProjects(projects);
    return projects;
  } catch (e) {
    showError(e);
    return null;
  }
}

/** The first run's choice of library folder; the Welcome dialog stays open when it fails. */
export async function chooseLibrary(
  library: Library,
  settings: Settings,
  folder: string,
  done: (saved: Settings) => void,
) {
  let saved: Settings;
  try {
    saved = await api.setSettings({ ...settings, libraryRoot: folder, setupDone: true });
  } catch (e) {
    showError(e);
    return;
  }
  done(saved);
  const projects = await reloadLibrary(library);
  if (projects) library.selectProject(initialProject(projects, readLastProject()));
}

/** Saving the Settings dialog; the dialog stays open when it fails. No project is selected afterwards. */
export async function saveSettings(library: Library, edited: Settings, done: (saved: Settings) => void) {
  let saved: Settings;
  try {
    saved = await api.setSettings(edited);
  } catch (e) {
    showError(e);
    return;
  }
  done(saved);
  await reloadLibrary(library);
  showToast("Settings saved");
}
