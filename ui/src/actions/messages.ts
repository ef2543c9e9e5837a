import type { DropResult } from "../types";
import type { ToastKind } from "../toasts/toastStore";

// The notices of drops and clipboard actions.

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const withNote = (msg: string, note: string | null) => (note ? `${msg}. ${note}` : msg);

/** The notice after drop_files filed a new build. */
export function dropToast(result: DropResult): { msg: string; kind: ToastKind } {
  const { meta, building, extraZips, idNote } = result;
  if (!building) return { msg: withNote(`Filed as build ${meta.id}. No zip in the drop, so nothing to build`, idNote), kind: "info" };
  let msg = `Build ${meta.id} started`;
  if (extraZips === 1) msg += ". 1 other zip was filed but not built";
  else if (extraZips > 1) msg += `. ${extraZips} other zips were filed but not built`;
  return { msg: withNote(msg, idNote), kind: extraZips > 0 || idNote ? "warn" : "info" };
}

export const filedToast = (n: number, id: string) => `Filed ${plural(n, "item")} under build ${id}`;

export const pastedToast = (n: number, id: string) => `Pasted ${plural(n, "item")} into build ${id}`;

export const copiedToast = (n: number, cut: boolean) =>
  `${cut ? "Cut" : "Copied"} ${plural(n, "file")}. Paste in Explorer, an upload box, or into another build`;

export const pathCopiedToast = (path: string) => `Path copied: ${path}`;

export const NO_PROJECT = "Select or create a project first";
export const NOTHING_TO_PASTE = "Nothing to paste. Copy files in Explorer, or right-click a file here and choose Copy";
export const NOTHING_TO_PASTE_NEW = "Nothing to paste. Copy files in Explorer first";
