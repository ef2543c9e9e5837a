import { useRef, useSyncExternalStore } from "react";
import type { ToastStore } from "./toastStore";
import { toastStore as pageToasts } from "./showToast";
import { useToastPlace } from "./useToastPlace";

/** The notices in the bottom right corner, oldest at the top, clear of the controls there. */
export function ToastList({ store = pageToasts }: { store?: ToastStore }) {
  const toasts = useSyncExternalStore(store.subscribe, store.list);
  const ref = useRef<HTMLDivElement>(null);
  useToastPlace(ref, toasts);
  return (
    <div ref={ref} className="toasts">
      {toasts.map((t) => (
        <div key={t.id} className={t.kind === "info" ? "toast" : `toast ${t.kind}`} role="status">
          {t.msg}
        </div>
      ))}
    </div>
  );
}
