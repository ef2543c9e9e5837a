import type { BuildDetail } from "../../types";
import { uploadSet } from "../build/fileGroups";
import { SEPARATOR, type MenuItem } from "./menuItems";

// The item lists of the page's right-click menus.

export interface ProjectMenuActions {
  rename(): void;
  openFolder(): void;
  androidOptions(): void;
  remove(): void;
}

/** A project's menu; while its build runs it can only be opened in Explorer. */
export function projectMenu(running: boolean, a: ProjectMenuActions): MenuItem[] {
  return [
    { label: "Rename", onClick: a.rename, disabled: running },
    { label: "Open folder", onClick: a.openFolder },
    { label: "Android options (APK, AAB, Google Play)...", onClick: a.androidOptions, disabled: running },
    SEPARATOR,
    { label: "Delete project...", onClick: a.remove, disabled: running },
  ];
}

export interface FileMenuActions {
  open(): void;
  show(): void;
  cut(): void;
  copy(): void;
  copyPath(): void;
  paste(): void;
}

export function fileMenu(id: string, a: FileMenuActions): MenuItem[] {
  return [
    { label: "Open", onClick: a.open },
    { label: "Show in folder", onClick: a.show },
    SEPARATOR,
    { label: "Cut", onClick: a.cut },
    { label: "Copy", onClick: a.copy },
    { label: "Copy file path", onClick: a.copyPath },
    SEPARATOR,
    { label: `Paste into build ${id}`, onClick: a.paste },
  ];
}

export interface BuildMenuActions {
  openFolder(): void;
  copyPath(): void;
  copyUploadSet(rels: string[]): void;
  paste(): void;
  remove(): void;
}

export function buildMenu(detail: BuildDetail, a: BuildMenuActions): MenuItem[] {
  const upload = uploadSet(detail.files);
  return [
    { label: "Open build folder", onClick: a.openFolder },
    { label: "Copy build folder path", onClick: a.copyPath },
    SEPARATOR,
    { label: "Copy exe + docs (for uploading)", onClick: () => a.copyUploadSet(upload), disabled: upload.length === 0 },
    SEPARATOR,
    { label: `Paste into build ${detail.meta.id}`, onClick: a.paste },
    SEPARATOR,
    { label: "Delete build...", onClick: a.remove, disabled: detail.meta.status === "building" },
  ];
}

export function dropZoneMenu(pasteAsNewBuild: () => void): MenuItem[] {
  return [{ label: "Paste files as a new build", onClick: pasteAsNewBuild }];
}
