import type { ClipboardContent, PiEnvStatus } from "../types";
import { api } from "../bridge/api";
import { showError, showToast } from "../toasts/showToast";
import {
  copiedToast,
  dropToast,
  filedToast,
  NO_PROJECT,
  NOTHING_TO_PASTE,
  NOTHING_TO_PASTE_NEW,
  pastedToast,
  pathCopiedToast,
} from "./messages";

// The actions that move files into and out of the library. None of them
// rejects: a failed command is shown as an error toast.

/** A Raspberry Pi environment that is not ready, with the drop to send again once it is. */
export interface PiSetupRequest {
  env: PiEnvStatus;
  drop: { project: string; paths: string[] } | null;
}

/** What the actions change in the page. */
export interface TransferContext {
  expandBuild(id: string): void;
  reloadBuilds(project: string): Promise<void>;
  reloadProjects(): Promise<void>;
  clearLogBuffer(): void;
  /** Follows a build that a drop just started, from a clean log. */
  followNewBuild(project: string, id: string): void;
  requestPiSetup(request: PiSetupRequest): void;
}

export const BUILD_TARGET_PREFIX = "build:";

export async function handleDrop(ctx: TransferContext, project: string | null, paths: string[], target: string | null) {
  if (project === null) {
    showToast(NO_PROJECT, "warn");
    return;
  }
  if (target?.startsWith(BUILD_TARGET_PREFIX)) await addToBuild(ctx, project, target.slice(BUILD_TARGET_PREFIX.length), paths);
  else await dropIntoNewBuild(ctx, project, paths);
}

export async function dropIntoNewBuild(ctx: TransferContext, project: string, paths: string[]) {
  ctx.clearLogBuffer();
  try {
    const result = await api.dropFiles(project, paths);
    if (result.needsSetup) {
      ctx.requestPiSetup({ env: result.needsSetup, drop: { project, paths } });
      return;
    }
    const { id } = result.meta;
    ctx.expandBuild(id);
    if (result.building) ctx.followNewBuild(project, id);
    const toast = dropToast(result);
    showToast(toast.msg, toast.kind);
    await ctx.reloadBuilds(project);
    await ctx.reloadProjects();
  } catch (e) {
    showError(e);
  }
}

// The build's list is read again after every answer of add_files: one that fails may still
// have filed something (a move whose source could not be removed names what stayed).
export async function addToBuild(ctx: TransferContext, project: string, id: string, paths: string[]) {
  try {
    const names = await api.addFiles(project, id, paths, false);
    showToast(filedToast(names.length, id));
    ctx.expandBuild(id);
  } catch (e) {
    showError(e);
  }
  await ctx.reloadBuilds(project);
}

export async function copyFilesToClipboard(project: string, id: string, rels: string[], cut: boolean) {
  try {
    await api.clipboardCopy(project, id, rels, cut);
    showToast(copiedToast(rels.length, cut));
  } catch (e) {
    showError(e);
  }
}

export async function copyPathToClipboard(project: string, id: string, rel: string | null) {
  try {
    showToast(pathCopiedToast(await api.copyPath(project, id, rel)));
  } catch (e) {
    showError(e);
  }
}

export async function pasteIntoBuild(ctx: TransferContext, project: string, id: string) {
  let clip: ClipboardContent;
  try {
    clip = await api.clipboardRead();
  } catch (e) {
    showError(e);
    return;
  }
  if (clip.files.length === 0) {
    showToast(NOTHING_TO_PASTE, "warn");
    return;
  }
  try {
    // Files cut inside the library are moved, the rest copied.
    const names = await api.addFiles(project, id, clip.files, clip.cut);
    showToast(pastedToast(names.length, id));
    ctx.expandBuild(id);
  } catch (e) {
    showError(e);
  }
  await ctx.reloadBuilds(project);
}

export async function pasteAsNewBuild(ctx: TransferContext, project: string) {
  let files: string[];
  try {
    files = (await api.clipboardRead()).files;
  } catch (e) {
    showError(e);
    return;
  }
  if (files.length === 0) {
    showToast(NOTHING_TO_PASTE_NEW, "warn");
    return;
  }
  // A cut mark plays no part in a new build.
  await dropIntoNewBuild(ctx, project, files);
}
