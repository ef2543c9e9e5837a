import { createToastStore, type ToastKind } from "./toastStore";
import { errorText } from "../bridge/errorText";

/** The page's one list of toasts. */
export const toastStore = createToastStore();

export function showToast(msg: string, kind: ToastKind = "info"): void {
  toastStore.show(msg, kind);
}

/** The error toast: a failed command's text, unchanged. */
export function showError(failure: unknown): void {
  toastStore.show(errorText(failure), "error");
}
