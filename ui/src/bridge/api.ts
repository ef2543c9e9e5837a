import { invokeCommand } from "./invokeCommand";
import type {
  ActiveBuild,
  AndroidOpts,
  BuildDetail,
  BuildMeta,
  ClipboardContent,
  DropResult,
  PiCacheInfo,
  PiEnvStatus,
  PiInstallResult,
  ProjectSummary,
  Settings,
  SetupInfo,
  ToolInfo,
  ToolUpdateResult,
  UpdateInfo,
} from "../types";

// One method per command. Arguments go out exactly as given: the core trims and
// validates, the page does not. Optional arguments left out travel as null.
export const api = {
  getSettings: () => invokeCommand<Settings>("get_settings"),
  setSettings: (settings: Settings) => invokeCommand<Settings>("set_settings", { settings }),
  getSetupInfo: () => invokeCommand<SetupInfo>("get_setup_info"),

  listProjects: () => invokeCommand<ProjectSummary[]>("list_projects"),
  createProject: (name: string) => invokeCommand<ProjectSummary>("create_project", { name, startBuild: null }),
  renameProject: (oldName: string, newName: string) =>
    invokeCommand<ProjectSummary>("rename_project", { oldName, newName }),
  deleteProject: (name: string) => invokeCommand<null>("delete_project", { name }),

  listBuilds: (project: string) => invokeCommand<BuildDetail[]>("list_builds", { project }),
  deleteBuild: (project: string, id: string) => invokeCommand<null>("delete_build", { project, id }),
  createManualBuild: (project: string) => invokeCommand<BuildMeta>("create_manual_build", { project }),
  readLog: (project: string, id: string) => invokeCommand<string>("read_log", { project, id }),
  setNote: (project: string, id: string, note: string) => invokeCommand<null>("set_note", { project, id, note }),

  dropFiles: (project: string, paths: string[]) => invokeCommand<DropResult>("drop_files", { project, paths }),
  addFiles: (project: string, id: string, paths: string[], moveFromLibrary: boolean = false) =>
    invokeCommand<string[]>("add_files", { project, id, paths, moveFromLibrary }),

  activeBuild: () => invokeCommand<ActiveBuild | null>("active_build"),
  cancelBuild: () => invokeCommand<null>("cancel_build"),

  openPath: (project: string | null, id: string | null, rel: string | null, reveal: boolean) =>
    invokeCommand<null>("open_path", { project: project ?? null, id: id ?? null, rel: rel ?? null, reveal }),
  copyPath: (project: string | null, id: string | null, rel: string | null) =>
    invokeCommand<string>("copy_path", { project: project ?? null, id: id ?? null, rel: rel ?? null }),
  clipboardCopy: (project: string, id: string, rels: string[], cut: boolean) =>
    invokeCommand<null>("clipboard_copy", { project, id, rels, cut }),
  clipboardRead: () => invokeCommand<ClipboardContent>("clipboard_read"),
  openText: (text: string, name: string) => invokeCommand<null>("open_text", { text, name }),

  checkUpdate: () => invokeCommand<UpdateInfo>("check_update"),
  openDownloadPage: () => invokeCommand<null>("open_download_page"),

  piCheck: () => invokeCommand<PiEnvStatus>("pi_check"),
  piInstall: () => invokeCommand<PiInstallResult>("pi_install"),
  piCacheInfo: () => invokeCommand<PiCacheInfo>("pi_cache_info"),
  piCacheClear: () => invokeCommand<null>("pi_cache_clear"),
  toolsCheck: () => invokeCommand<ToolInfo[]>("tools_check"),
  toolsUpdate: (ids: string[]) => invokeCommand<ToolUpdateResult[]>("tools_update", { ids }),

  getAndroidOptions: (project: string) => invokeCommand<AndroidOpts>("get_android_options", { project }),
  setAndroidOptions: (project: string, options: AndroidOpts) =>
    invokeCommand<AndroidOpts>("set_android_options", { project, options }),
};

export type Api = typeof api;
