export type ToastKind = "info" | "warn" | "error";

export interface Toast {
  id: number;
  msg: string;
  kind: ToastKind;
}

const LIFETIME_MS: Record<ToastKind, number> = { info: 5000, warn: 5000, error: 10000 };

export interface ToastStore {
  show(msg: string, kind?: ToastKind): void;
  list(): readonly Toast[];
  subscribe(listener: () => void): () => void;
  /** Drops every toast and its timer (a fresh page, or between tests). */
  clear(): void;
}

/** A list of notices, oldest first; each removes itself when its time is up. */
export function createToastStore(): ToastStore {
  let toasts: readonly Toast[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((l) => l());

  return {
    show(msg, kind = "info") {
      const toast: Toast = { id: Date.now() + Math.random(), msg, kind };
      toasts = [...toasts, toast];
      changed();
      const timer = setTimeout(() => {
        timers.delete(timer);
        toasts = toasts.filter((t) => t !== toast);
        changed();
      }, LIFETIME_MS[kind]);
      timers.add(timer);
    },
    list: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    clear() {
      timers.forEach(clearTimeout);
      timers.clear();
      toasts = [];
      changed();
    },
  };
}
