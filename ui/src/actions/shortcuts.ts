import type { BuildDetail } from "../types";
import type { SelectedItem } from "../state/useLibrary";

export type Shortcut =
  | { kind: "copy"; id: string; rel: string; cut: boolean }
  | { kind: "paste"; id: string }
  | { kind: "pasteNew" };

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

export interface ShortcutState {
  project: string | null;
  selectedItem: SelectedItem | null;
  builds: readonly BuildDetail[];
  /** A dialog covers the builds: shortcuts must not act on them unseen. */
  dialogOpen: boolean;
}

const isTextField = (target: EventTarget | null) =>
  target instanceof Element && (target.tagName === "INPUT" || target.tagName === "TEXTAREA");

/** What Ctrl/Cmd + C, X or V does now; null leaves the key to the web view. */
export function shortcutFor(e: ShortcutKey, state: ShortcutState): Shortcut | null {
  if (isTextField(e.target) || !(e.ctrlKey || e.metaKey) || state.project === null || state.dialogOpen) return null;
  const key = e.key.toLowerCase();
  const item = state.selectedItem;
  if ((key === "c" || key === "x") && item !== null && item.rel !== null) {
    return { kind: "copy", id: item.id, rel: item.rel, cut: key === "x" };
  }
  if (key === "v") {
    const id = item?.id ?? state.builds[0]?.meta.id;
    return id === undefined ? { kind: "pasteNew" } : { kind: "paste", id };
  }
  return null;
}
