import { useSyncExternalStore } from "react";
import type { ToastStore } from "./toastStore";
import { toastStore as pageToasts } from "./showToast";

/** The notices in the bottom right corner, oldest at the top. */
export function ToastList({ store = pageToasts }: { store?: ToastStore }) {
  const toasts = useSyncExternalStore(store.subscribe, store.list);
  return (
    <div className="toasts">
      {toasts.map((t) => (
        <div key={t.id} className={t.kind === "info" ? "toast" : `toast ${t.kind}`} role="status">
          {t.msg}
        </div>
      ))}
    </div>
  );
}
